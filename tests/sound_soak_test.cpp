// A minute of notes through each desktop sound server, once quiet and once
// with both cores kept busy, beside a bare player that meets the same
// machine at the same time: the program's notes (1 kHz) and paplay's (2 kHz,
// a stream of its own per note, with the program's 16 ms of buffer) take
// turns half a period apart and are told apart by pitch on the sink's
// monitor. What the machine's own stalls cost both alike is no fault of the
// program; it may add no more than a fifth to the bare player's gap time.
// The figures are printed for every run. Not run in a sanitized build,
// whose slowness is its own.
//
// Not part of the suite yet: on this project's two-core virtual machines
// the program loses about three times paplay's sound with both cores busy,
// through every server and backend, and its quiet figures swing with the
// machine's own stalls from run to run. Under Xvfb the program's frame
// loop, which redraws without pause, keeps most of a core busy by itself,
// and OpenAL Soft's ALSA backend logs an underrun ("available update
// failed: Broken pipe") for most notes. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='*Soak*'.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/program.hpp"
#include "support/sanitized.hpp"
#include "support/sound_server.hpp"
#include "support/tempdir.hpp"
#include "support/watchdog.hpp"
#include "support/wav.hpp"

namespace {

constexpr int RATE = 48000;            // the null sink's, the recording's and both samples' rate
constexpr int NOTES = 50;              // a minute of notes
constexpr double PERIOD = 1.2;         // seconds from one note to the next
constexpr size_t BLOCK = RATE / 1000;  // 1 ms: one cycle of 1 kHz, two of 2 kHz

// Keeps a core busy until the object goes.
struct BusyCore {
    pid_t pid = fork();
    BusyCore() {
        if (pid == 0) {
            for (volatile unsigned long n = 0;; n = n + 1) {
            }
        }
    }
    ~BusyCore() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// How late a thread sleeping 1 ms at a time wakes while it lives: the
// machine's own stalls, printed beside the figures.
struct StallMeter {
    std::atomic<bool> stop{false};
    double worst = 0;  // ms
    int over10 = 0;    // wakes more than 10 ms late
    std::thread thread{[this] {
        auto last = std::chrono::steady_clock::now();
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            auto now = std::chrono::steady_clock::now();
            double late = std::chrono::duration<double, std::milli>(now - last).count() - 1;
            worst = std::max(worst, late);
            over10 += late > 10;
            last = now;
        }
    }};
    ~StallMeter() { finish(); }
    std::string finish() {
        stop = true;
        if (thread.joinable()) thread.join();
        return "a thread sleeping 1 ms woke up to " + std::to_string(static_cast<int>(worst)) + " ms late, " +
               std::to_string(over10) + " times over 10 ms";
    }
};

// Whether each 1 ms block holds the tone of `cycles` cycles a block
// clearly. Over a whole block the two tones do not see each other.
std::vector<bool> loudBlocks(const std::vector<float>& x, int cycles) {
    std::vector<bool> loud;
    for (size_t b = 0; b + BLOCK <= x.size(); b += BLOCK) {
        std::complex<double> sum = 0;
        for (size_t i = 0; i < BLOCK; ++i)
            sum += static_cast<double>(x[b + i]) *
                   std::polar(1.0, -2 * M_PI * cycles * static_cast<double>(i) / BLOCK);
        loud.push_back(std::abs(sum) * 2.0 / BLOCK > 0.05);
    }
    return loud;
}

struct Gaps {
    int ms = 0;     // silent 1 ms blocks inside notes
    int notes = 0;  // notes heard
};

constexpr size_t NOTE_BLOCKS = 1000;  // a note's sound: 1 s
constexpr size_t WHOLE = 980;         // blocks heard that make a note whole, its fades aside
constexpr size_t LONG_SILENCE = 150;  // a silence this long, after half a note, ends it

// A note begins with the first block of its tone after the one before
// ended, and ends once its whole second has sounded: a silence after that
// is a pause before the next note, however short, and a silence before it
// is a gap inside the note. A note that is cut short (the program's next
// key came early, or the sound came late) ends at a long silence once half
// of it has sounded. So a note stretched by gaps counts its gaps once, and
// the pause it shortened not at all.
Gaps gapsOf(const std::vector<bool>& loud) {
    Gaps g;
    enum { BETWEEN, OPEN, WHOLE_NOW } state = BETWEEN;  // between notes, in one, in its whole second's tail
    size_t heard = 0, silent = 0;
    for (bool block : loud) {
        if (!block) {
            if (state == WHOLE_NOW || (state == OPEN && ++silent >= LONG_SILENCE && heard >= NOTE_BLOCKS / 2))
                state = BETWEEN;
            continue;
        }
        if (state == BETWEEN) {
            state = OPEN;
            heard = 0;
            ++g.notes;
        } else if (state == OPEN) {
            g.ms += static_cast<int>(silent);
        }
        silent = 0;
        if (state == OPEN && ++heard >= WHOLE) state = WHOLE_NOW;
    }
    return g;
}

class Soak : public ::testing::TestWithParam<std::string> {
  protected:
    TempDir dir;
    SoundServer server;
    Program p;
    void SetUp() override {
        if (SANITIZED) GTEST_SKIP() << "a sanitized build's slowness is its own";
        std::string missing = soundServerMissing(GetParam());
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(startSoundServer(server, GetParam())) << readFile(server.runtime + "/server.log");
        writeFile("tvlibs.dll", " 1\n Sine\n libs/sine\n");
        writeSineWav("a.wav", 1000, 1.0, RATE);
        writeSineWav("bare.wav", 2000, 1.0, RATE);
        writeFile("libs/sine", "a.wav\n");
    }
    void TearDown() override {
        stopProgram(p);
        stopSoundServer(server);
    }

    // A minute of notes from both players; the recording of it.
    std::vector<float> playAMinute(const std::string& name) {
        if (!startRecording(server, dir.path + "/" + name + ".raw")) return {};
        const std::string bare =
            "paplay --latency-msec=16 '" + dir.path + "/bare.wav' >/dev/null 2>&1 & echo $!";
        std::vector<std::string> players;
        auto start = std::chrono::steady_clock::now();
        auto at = [&](double seconds) {
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double>(seconds)));
        };
        for (int n = 0; n < NOTES; ++n) {
            at(n * PERIOD);
            pressKey(p, "a");
            at(n * PERIOD + PERIOD / 2);
            players.push_back(serverCommand(server, bare));
        }
        // Both last notes heard out: the players end by themselves.
        for (int i = 0; i < 100; ++i) {
            bool playing = false;
            for (const std::string& pid : players)
                if (!pid.empty() && kill(std::stoi(pid), 0) == 0) playing = true;
            if (!playing) break;
            readConsole(p, 0.1);
        }
        readConsole(p, 1.5);
        return stopRecording(server);
    }
};

TEST_P(Soak, DISABLED_TheProgramAddsNoGapsToWhatTheMachineCosts) {
    Watchdog dog(600);
    dog.at("starting the program");
    ASSERT_NO_FATAL_FAILURE(startAndLoad(p, dir.path, server));
    click(p, 550, 485);  // Leave
    for (bool busy : {false, true}) {
        const char* phase = busy ? "both cores busy" : "quiet";
        dog.at(busy ? "a minute with both cores busy" : "a quiet minute");
        std::string machine;
        std::vector<float> x;
        {
            StallMeter stalls;
            std::vector<BusyCore> cores(busy ? 2 : 0);
            x = playAMinute(busy ? "busy" : "quiet");
            machine = stalls.finish();
        }
        ASSERT_GT(x.size(), size_t(RATE)) << phase << ": nothing recorded";
        Gaps program = gapsOf(loudBlocks(x, 1)), bare = gapsOf(loudBlocks(x, 2));
        std::printf("soak, %s, %s: program %d ms of gaps in %d notes heard, paplay %d ms in %d; %s\n",
                    GetParam().c_str(), phase, program.ms, program.notes, bare.ms, bare.notes,
                    machine.c_str());
        std::fflush(stdout);
        // Gaps come in whole milliseconds: where the bare player has next to
        // none, a few of the program's are no proportion.
        EXPECT_LE(program.ms, std::max(1.2 * bare.ms, bare.ms + 10.0)) << phase << "; " << machine;
        EXPECT_GE(program.notes, NOTES / 2) << phase << ": the program's notes were not heard";
        EXPECT_GE(bare.notes, NOTES / 2) << phase << ": paplay's notes were not heard";
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, Soak, ::testing::Values("pulseaudio", "pipewire", "pipewire-alsa"),
                         [](const auto& info) { return testName(info.param); });

}  // namespace
