// A minute of notes through each desktop's sound server (PulseAudio, and
// PipeWire with its ALSA plugin as ALSA's default, through the backend the
// program chooses there), once quiet and once with both cores kept busy by
// work of other sessions. Three players take
// turns a third of a period apart: the program; a bare player, the same
// OpenAL and ALUT calls with the same backend and settings and nothing of
// the program around them; and paplay, a stream of its own per note with
// the same 16 ms of buffer, for comparison. (Keyed at the same moment, two
// ALSA clients of PipeWire opening together lose the first one's note now
// and then, whichever it is.) All three are recorded together from the
// sink's monitor and told apart by pitch: 1, 2 and 3 kHz. The program may
// lose no more than a fifth more of its notes' sound than the bare player,
// and have no more than a fifth more gaps inside its notes, or what the
// machine's stalls could cost a player, if that is more. The
// figures are printed for every run. Not run in a sanitized build, whose
// slowness is its own, nor on a machine already busy with other work.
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
#include <fstream>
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
constexpr size_t BLOCK = RATE / 1000;  // 1 ms: one, two and three cycles of the three tones

// Keeps a core busy until the object goes: other work of the desktop, in
// a session of its own as a job started from another terminal is, so the
// kernel's grouping of tasks by session treats it as other work and not
// as part of this test or of any player.
struct BusyCore {
    pid_t pid = fork();
    BusyCore() {
        if (pid == 0) {
            setsid();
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
// machine's own stalls, printed beside the figures. A stall of over 10 ms
// can cost a sounding player as much sound.
struct StallMeter {
    std::atomic<bool> stop{false};
    double worst = 0;    // ms
    int over10 = 0;      // wakes more than 10 ms late
    double stalled = 0;  // ms of the wakes more than 10 ms late, summed
    std::thread thread{[this] {
        auto last = std::chrono::steady_clock::now();
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            auto now = std::chrono::steady_clock::now();
            double late = std::chrono::duration<double, std::milli>(now - last).count() - 1;
            worst = std::max(worst, late);
            over10 += late > 10;
            if (late > 10) stalled += late;
            last = now;
        }
    }};
    ~StallMeter() { finish(); }
    std::string finish() {
        stop = true;
        if (thread.joinable()) thread.join();
        return "a thread sleeping 1 ms woke up to " + std::to_string(static_cast<int>(worst)) + " ms late, " +
               std::to_string(over10) + " times over 10 ms, " + std::to_string(static_cast<int>(stalled)) +
               " ms in all";
    }
};

// Whether each 1 ms block holds the tone of `cycles` cycles a block
// clearly. Over a whole block the three tones do not see each other.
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
    int lost = 0;   // of all the notes' sound, what was not heard, in ms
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
    // Gaps inside the notes heard miss the notes never heard at all, and a
    // note cut short by the next; what is missing of the whole minute's
    // sound counts both. The blocks a note's fades and edges leave under
    // the threshold, a few ms a note, count for every player alike.
    long loudBlocks = std::count(loud.begin(), loud.end(), true);
    g.lost = static_cast<int>(std::max(0L, static_cast<long>(NOTES * NOTE_BLOCKS) - loudBlocks));
    return g;
}

// The share of the machine's CPU time that was idle over `seconds`.
double idleShare(double seconds) {
    auto read = [](double& idle, double& total) {
        std::ifstream stat("/proc/stat");
        std::string cpu;
        stat >> cpu;
        idle = total = 0;
        double field;
        for (int i = 0; i < 8 && stat >> field; ++i) {
            total += field;
            if (i == 3 || i == 4) idle += field;  // idle, waiting for I/O
        }
    };
    double idle0, total0, idle1, total1;
    read(idle0, total0);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    read(idle1, total1);
    return total1 > total0 ? (idle1 - idle0) / (total1 - total0) : 0;
}

// The figures, on their own lines between the test's own.
void report(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

class Soak : public ::testing::TestWithParam<std::string> {
  protected:
    TempDir dir;
    SoundServer server;
    Program p, bare;
    void SetUp() override {
        if (SANITIZED) GTEST_SKIP() << "a sanitized build's slowness is its own";
        // The two phases are what they say only on a machine that has no
        // other work: the suite runs this test alone, but the machine may
        // be busy with work of its own.
        double idle = idleShare(2);
        if (idle < 0.75) {
            std::string why = "soak, " + GetParam() + ": not run, the machine is not quiet: " +
                              std::to_string(static_cast<int>(100 * idle)) +
                              " % of its CPU time was idle in the two seconds before\n";
            report(why);
            GTEST_SKIP() << why;
        }
        std::string missing = soundServerMissing(GetParam());
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(startSoundServer(server, GetParam())) << readFile(server.runtime + "/server.log");
        writeFile("tvlibs.dll", " 1\n Sine\n libs/sine\n");
        // A quarter of full scale each: the three together never clip,
        // which would put one tone's products on another's pitch.
        writeSineWav("a.wav", 1000, 1.0, RATE, 0.25);
        writeSineWav("bare.wav", 2000, 1.0, RATE, 0.25);
        writeSineWav("paplay.wav", 3000, 1.0, RATE, 0.25);
        writeFile("libs/sine", "a.wav\n");
    }
    void TearDown() override {
        stopProgram(p);
        stopProgram(bare);
        stopSoundServer(server);
    }

    // Keeps both consoles read until `seconds` after `start`.
    void until(std::chrono::steady_clock::time_point start, double seconds) {
        auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(seconds));
        while (std::chrono::steady_clock::now() < end) {
            readConsole(p, 0.01);
            readConsole(bare, 0.01);
        }
    }

    // A minute of notes from the three players; the recording of it.
    std::vector<float> playAMinute(const std::string& name) {
        if (!startRecording(server, dir.path + "/" + name + ".raw")) return {};
        const std::string paplay =
            "paplay --latency-msec=16 '" + dir.path + "/paplay.wav' >/dev/null 2>&1 & echo $!";
        // Keys through XTest, each to its window given the focus.
        auto key = [](const std::string& window) {
            return "xdotool windowfocus --sync " + window + " key a 2>/dev/null";
        };
        std::vector<std::string> players;
        auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < NOTES; ++n) {
            until(start, n * PERIOD);
            runCommand(key(p.window));
            until(start, n * PERIOD + PERIOD / 3);
            runCommand(key(bare.window));
            until(start, n * PERIOD + 2 * PERIOD / 3);
            players.push_back(serverCommand(server, paplay));
        }
        // All last notes heard out: the paplay players end by themselves.
        until(start, NOTES * PERIOD);
        for (int i = 0; i < 100; ++i) {
            bool playing = false;
            for (const std::string& pid : players)
                if (!pid.empty() && kill(std::stoi(pid), 0) == 0) playing = true;
            if (!playing) break;
            readConsole(p, 0.1);
        }
        until(std::chrono::steady_clock::now(), 1.5);
        return stopRecording(server);
    }
};

TEST_P(Soak, TheProgramLosesNoMoreOfItsNotesThanABarePlayer) {
    Watchdog dog(600);
    dog.at("starting the bare player");
    std::vector<std::string> env = soundServerEnv(server);
    // The program's choice of backend on this server, which the bare
    // player is given: OpenAL Soft's PipeWire backend where it has one.
    const std::string chosen = chosenBackend(server);
    env.push_back("ALSOFT_DRIVERS=" + (chosen.empty() ? std::string("pulse") : chosen));
    ASSERT_TRUE(startCommand(bare, dir.path, {BARE_PLAYER, "bare", "soak-bare", "bare.wav"}, env));
    ASSERT_TRUE(waitForWindowTitled(bare, "^soak-bare$", 60)) << bare.output;
    dog.at("starting the program");
    ASSERT_NO_FATAL_FAILURE(startAndLoad(p, dir.path, server));
    click(p, 550, 485);  // Leave
    for (bool busy : {false, true}) {
        const char* phase = busy ? "both cores busy" : "quiet";
        dog.at(busy ? "a minute with both cores busy" : "a quiet minute");
        std::string machine;
        double stalls = 0;  // ms the machine stalled
        std::vector<float> x;
        {
            StallMeter meter;
            std::vector<BusyCore> cores(busy ? 2 : 0);
            x = playAMinute(busy ? "busy" : "quiet");
            machine = meter.finish();
            stalls = meter.stalled;
        }
        ASSERT_GT(x.size(), size_t(RATE)) << phase << ": nothing recorded";
        Gaps program = gapsOf(loudBlocks(x, 1)), reference = gapsOf(loudBlocks(x, 2)),
             stream = gapsOf(loudBlocks(x, 3));
        auto figures = [](const char* name, const Gaps& g) {
            return std::string(name) + " " + std::to_string(g.lost) + " lost, " + std::to_string(g.ms) +
                   " in gaps, " + std::to_string(g.notes) + " notes heard";
        };
        char line[1024];
        std::snprintf(line, sizeof line, "soak, %s, %s, in ms of %d notes' %d: %s; %s; %s; %s\n",
                      GetParam().c_str(), phase, NOTES, static_cast<int>(NOTES * NOTE_BLOCKS),
                      figures("program", program).c_str(), figures("bare player", reference).c_str(),
                      figures("paplay", stream).c_str(), machine.c_str());
        report(line);
        // Both ways of losing sound count: a dropout the server waits out
        // delays the rest of the note (a gap, nothing lost), one it plays
        // through loses tone, and a note may never sound at all. Where both
        // players lose next to nothing, the stalls of the machine that fell
        // on one player's notes and between the other's are no proportion,
        // nor are the few ms a note's edges leave under the threshold,
        // which differ from player to player: both are allowed beside the
        // fifth.
        const double allowed = stalls + 2.0 * NOTES;
        EXPECT_LE(program.lost, std::max(1.2 * reference.lost, reference.lost + allowed))
            << phase << ": sound lost; " << machine;
        EXPECT_LE(program.ms, std::max(1.2 * reference.ms, reference.ms + allowed))
            << phase << ": gaps inside notes; " << machine;
        EXPECT_GE(program.notes, NOTES / 2) << phase << ": the program's notes were not heard";
        EXPECT_GE(reference.notes, NOTES / 2) << phase << ": the bare player's notes were not heard";
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, Soak, ::testing::Values("pulseaudio", "pipewire-alsa"),
                         [](const auto& info) { return testName(info.param); });

}  // namespace
