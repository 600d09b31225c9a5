// The program from outside through a desktop's sound server, PulseAudio and
// PipeWire's pulse server alike, each started by the test in a private
// runtime folder and ended by it, heard on its null sink's monitor: notes
// at their pitch, a second note cutting the first, the beep voice; no
// client connection kept per note, none left after Exit. Each test runs
// under a watchdog that names the step it hung in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdio>
#include <mutex>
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

constexpr int RATE = 48000;  // the null sink's and the recording's rate

// Power of the tone `hz` in x[begin, end), by correlation.
double tonePower(const std::vector<float>& x, size_t begin, size_t end, double hz) {
    std::complex<double> sum = 0;
    for (size_t i = begin; i < end && i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * std::polar(1.0, -2 * M_PI * hz * static_cast<double>(i) / RATE);
    double n = static_cast<double>(end - begin);
    return std::norm(sum) / (n * n);
}

constexpr size_t BLOCK = RATE / 50;  // 20 ms
constexpr double BLOCK_SECONDS = static_cast<double>(BLOCK) / RATE;

// Whether `hz` is the loudest of the candidates in block b (20 ms) and
// clearly there.
bool leadsBlock(const std::vector<float>& x, size_t b, double hz, const std::vector<double>& candidates) {
    const size_t at = b * BLOCK;
    double mine = tonePower(x, at, at + BLOCK, hz);
    if (mine <= 0.001) return false;
    for (double other : candidates)
        if (other != hz && tonePower(x, at, at + BLOCK, other) >= mine) return false;
    return true;
}

// The 20 ms blocks of the recording that `hz` leads, by their index.
std::vector<size_t> blocksOf(const std::vector<float>& x, double hz, const std::vector<double>& candidates) {
    std::vector<size_t> found;
    for (size_t b = 0; (b + 1) * BLOCK <= x.size(); ++b)
        if (leadsBlock(x, b, hz, candidates)) found.push_back(b);
    return found;
}

// How long `hz` sounds in the given blocks, each counted by its share of
// the tone's full level, its loudest block's: a block a dropout or a note's
// edge cuts into counts for its part only. (Not the blocks' median: a tone
// that a loaded machine broke into many pieces has partial blocks for its
// median, and its whole blocks then counted for more than themselves.)
double soundingSeconds(const std::vector<float>& x, double hz, const std::vector<size_t>& blocks) {
    std::vector<double> power;
    for (size_t b : blocks) power.push_back(tonePower(x, b * BLOCK, (b + 1) * BLOCK, hz));
    if (power.empty()) return 0;
    const double full = *std::max_element(power.begin(), power.end());
    double seconds = 0;
    for (double p : power) seconds += std::min(1.0, std::sqrt(p / full)) * BLOCK_SECONDS;
    return seconds;
}

// The blocks from `from` on where `hz` is clearly there at all, loudest or not.
size_t blocksWith(const std::vector<float>& x, double hz, size_t from) {
    size_t n = 0;
    for (size_t b = from * BLOCK; b + BLOCK <= x.size(); b += BLOCK)
        n += tonePower(x, b, b + BLOCK, hz) > 0.001;
    return n;
}

class ThroughServer : public ::testing::TestWithParam<std::string> {
  protected:
    TempDir dir;
    SoundServer server;
    Program p;
    void SetUp() override {
        std::string missing = soundServerMissing(GetParam());
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(startSoundServer(server, GetParam())) << readFile(server.runtime + "/server.log");
        writeFile("tvlibs.dll", " 1\n Tones\n libs/tones\n");
        writeFile("samples/x", "");
        writeSineWav("samples/a.wav", 440, 12.0, RATE);  // long, so that its cut is plain
        writeSineWav("samples/s.wav", 660, 1.0, RATE);
        writeFile("libs/tones", "samples/a.wav samples/s.wav\n");
    }
    void TearDown() override {
        stopProgram(p);
        stopSoundServer(server);
    }
    void startAndLoad() {
        ASSERT_NO_FATAL_FAILURE(::startAndLoad(p, dir.path, server));
        click(p, 550, 485);  // Leave
    }
};

TEST_P(ThroughServer, NotesAndBeepsAreHeardAndASecondNoteCutsTheFirst) {
    Watchdog dog(180);
    dog.at("starting the program");
    startAndLoad();
    if (HasFatalFailure()) return;  // the program never came up: nothing below can be heard
    dog.at("recording");
    ASSERT_TRUE(startRecording(server, dir.path + "/heard.raw"));
    // Each key waits until its sound is on the monitor, however long a
    // loaded machine takes to start it.
    const std::vector<double> tones = {440, 660, 1500};
    // Each wait looks only at what was recorded after the last one's find,
    // so that a long recording on a slow machine costs no more each time.
    size_t scanned = 0;
    auto waitTone = [&](double hz) {
        for (int i = 0; i < 400; ++i) {
            std::vector<float> x = recordedSoFar(server);
            for (; (scanned + 1) * BLOCK <= x.size(); ++scanned)
                if (leadsBlock(x, scanned, hz, tones)) return true;
            readConsole(p, 0.05);
        }
        return false;
    };
    dog.at("playing a, then s");
    auto first = std::chrono::steady_clock::now();
    pressKey(p, "a");
    waitTone(440);
    readConsole(p, 0.3);
    double between = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    pressKey(p, "s");
    waitTone(660);
    readConsole(p, 1.2);
    dog.at("choosing the beep voice and playing d");
    click(p, 150, 585);  // Mode
    click(p, 400, 160);  // System Beep
    // 1500 Hz for 200 ms. A loaded PipeWire pulse server now and then fails
    // to make a new stream, and a beep without a device is silent: the user
    // presses the key again, and the tone generator opens its device anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        pressKey(p, "d");
        if (waitTone(1500)) break;
    }
    readConsole(p, 0.5);
    dog.at("reading the recording");
    std::vector<float> x = stopRecording(server);
    ASSERT_GT(x.size(), size_t(RATE)) << "nothing recorded";
    std::vector<size_t> a = blocksOf(x, 440, tones), s = blocksOf(x, 660, tones),
                        d = blocksOf(x, 1500, tones);
    ASSERT_FALSE(a.empty()) << "the first note was not heard";
    ASSERT_FALSE(s.empty()) << "the second note was not heard";
    ASSERT_FALSE(d.empty()) << "the beep was not heard; the server's log:\n"
                            << readFile(server.runtime + "/server.log");
    // Read in the recording itself, never against the keys' wall clock or
    // as lengths: how long a note takes to start varies from run to run,
    // and on a loaded machine the server passes over parts of a stream
    // that came late, or plays a stream's holes as silence. What does not
    // vary: the first note (12 s long, far longer than the wait between the
    // keys) is gone once the second begins, and no note sounds longer than
    // its sample lasts (a dropout's edges counted for their part only).
    ASSERT_LT(between, 11.0) << "the first note was heard only after " << between << " s";
    EXPECT_LT(a.back(), s.front()) << "the first note went on after the second began";
    EXPECT_LE(blocksWith(x, 440, s.front() + 1), 0u)
        << "the first note went on under the second: it was not cut";
    EXPECT_LE(soundingSeconds(x, 660, s), 1.0 + BLOCK_SECONDS) << "the second note, longer than its sample";
    EXPECT_LE(soundingSeconds(x, 1500, d), 0.2 + BLOCK_SECONDS) << "the beep, longer than 200 ms";
    EXPECT_EQ(p.output.find("Error loading data."), std::string::npos) << p.output;
    // The program's choice: OpenAL Soft's own PipeWire backend where it has
    // one and a PipeWire answers; pulse otherwise, and where the user chose
    // it ("pipewire").
    const std::string chosen = chosenBackend(server);
    EXPECT_EQ(openalBackend(server), chosen.empty() ? "pulse" : chosen)
        << readFile(server.runtime + "/openal.log");
}

TEST_P(ThroughServer, NotesKeepNoConnectionsAndExitLeavesNone) {
    Watchdog dog(400);
    dog.at("starting the program");
    startAndLoad();
    if (HasFatalFailure()) return;  // the program never came up: nothing below can be heard
    // The server drops a closed connection when it gets to it, which on a
    // loaded machine may be a moment after the client has closed it.
    const pid_t pid = p.pid;
    auto settled = [&](int want) {
        int n = clientCount(server, pid);
        for (int i = 0; i < 200 && n != want; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            n = clientCount(server, pid);
        }
        return n;
    };
    dog.at("one note");
    pressKey(p, "a");
    // A loaded machine may take a while to open the note's device.
    int afterOne = clientCount(server, pid);
    for (int i = 0; i < 200 && afterOne == 0; ++i) {
        readConsole(p, 0.1);
        afterOne = clientCount(server, pid);
    }
    EXPECT_GT(afterOne, 0) << "the note reached the server";
    // A sanitized program sets a note up several times slower: fewer notes
    // keep the queue of keys short enough to end, and a connection kept per
    // note shows in 100 as in 300.
    const int notes = SANITIZED ? 100 : 300;
    dog.at("many notes");
    std::string keys;
    for (int i = 0; i < notes; ++i) keys += i % 2 ? " s" : " a";
    runCommand("xdotool key --delay 20" + keys + " 2>/dev/null");
    readConsole(p, 1.0);
    EXPECT_EQ(settled(afterOne), afterOne) << "connections after " << notes << " notes";
    // A loaded PipeWire pulse server now and then fails to make a stream
    // (a "reply_error" in its log); the note then says "Error loading
    // data." as any note without a device does. Those are the server's;
    // any more, beyond a few it does not log, would be the program's.
    const std::string log = readFile(server.runtime + "/server.log");
    EXPECT_LE(occurrences(p.output, "Error loading data."), 3 + occurrences(log, "reply_error"))
        << p.output << "\nthe server's log:\n"
        << log;
    dog.at("Exit");
    click(p, 680, 585);
    ASSERT_TRUE(waitExit(p, 180));  // after the keys still queued
    EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0) << p.status;
    EXPECT_EQ(settled(0), 0) << "connections left after Exit";
}

// PulseAudio: the program leaves the backend to OpenAL Soft, which takes
// pulse. PipeWire with its ALSA plugin as ALSA's default device, as
// Debian's desktop has it: OpenAL Soft's own PipeWire backend where it has
// one, pulse otherwise, or pulse where the user has chosen it through
// ALSOFT_DRIVERS ("pipewire").
INSTANTIATE_TEST_SUITE_P(Desktop, ThroughServer, ::testing::Values("pulseaudio", "pipewire", "pipewire-alsa"),
                         [](const auto& info) { return testName(info.param); });

// Whole notes whatever quantum PipeWire runs at: the one a desktop with a
// low-latency client holds (128), and a large one that a Bluetooth sink or
// a distribution's minimum holds (1024). A note of 1 s through the backend
// the program chooses is heard at its length with no gap inside; so is one
// through ALSA where the user chose it, at the small quantum its buffer is
// made for. A loaded machine may break a note now and then, so one note
// heard whole suffices, and the notes are weighed against a bare player's
// heard in turn with them; a buffer too small for the quantum breaks every one.
struct Quantum {
    const char* label;
    int frames;
    const char* userDrivers;  // ALSOFT_DRIVERS as the user set it, or "" for the program's choice
};

class WholeNotes : public ::testing::TestWithParam<Quantum> {};

// The 5 ms blocks of `x` where the 440 Hz note sounds, by their index.
std::vector<size_t> soundingBlocks(const std::vector<float>& x) {
    const size_t block = RATE / 200;
    std::vector<double> level;
    for (size_t at = 0; at + block <= x.size(); at += block)
        level.push_back(tonePower(x, at, at + block, 440));
    std::vector<size_t> on;
    const double full = level.empty() ? 0 : *std::max_element(level.begin(), level.end());
    for (size_t b = 0; b < level.size(); ++b)
        if (full > 0.001 && level[b] > full / 16) on.push_back(b);
    return on;
}

// PipeWire with its ALSA plugin as ALSA's default, as a desktop has it,
// for a test of its own; under ASSERT_NO_FATAL_FAILURE (it skips where
// PipeWire is not here).
void startDesktopPipewire(SoundServer& server, Watchdog& dog) {
    std::string missing = soundServerMissing("pipewire-alsa");
    if (!missing.empty()) GTEST_SKIP() << missing;
    dog.at("starting the server");
    ASSERT_TRUE(startSoundServer(server, "pipewire-alsa")) << readFile(server.runtime + "/server.log");
}

TEST_P(WholeNotes, ANoteIsHeardWholeThroughTheBackendChosen) {
    const Quantum& q = GetParam();
    Watchdog dog(300);
    TempDir dir;
    SoundServer server;
    startDesktopPipewire(server, dog);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(forceQuantum(server, q.frames)) << "the quantum could not be held at " << q.frames;
    writeFile("tvlibs.dll", " 1\n Tones\n libs/tones\n");
    writeSineWav("a.wav", 440, 1.0, RATE);
    writeFile("libs/tones", "a.wav\n");
    std::vector<std::string> user;
    if (q.userDrivers[0]) user.push_back(std::string("ALSOFT_DRIVERS=") + q.userDrivers);
    const std::string chosen = chosenBackend(server);
    const std::string expected = q.userDrivers[0] ? q.userDrivers : chosen.empty() ? "pulse" : chosen;
    Program p;
    dog.at("starting the program");
    std::vector<std::string> env = soundServerEnv(server);
    env.insert(env.end(), user.begin(), user.end());
    ASSERT_TRUE(startProgram(p, dir.path, env));
    ASSERT_TRUE(waitForWindow(p, 60)) << p.output;
    click(p, 50, 585);   // Library
    click(p, 400, 135);  // the first row
    ASSERT_TRUE(waitConsole(p, "Loading Complete|", 60)) << p.output;
    click(p, 550, 485);  // Leave
    // Whether one note of a player was heard whole: at its length (1 s: 200
    // blocks, the two at its edges partly) with no 5 ms block of gap inside.
    std::string heard;
    auto wholeNote = [&](Program& player, const char* who) {
        dog.at(who);
        if (!startRecording(server, dir.path + "/heard.raw")) return false;
        pressKey(player, "a");
        // Until the note has been and gone: it lasts a second.
        for (int i = 0; i < 300; ++i) {
            readConsole(player, 0.1);
            std::vector<float> x = recordedSoFar(server);
            std::vector<size_t> on = soundingBlocks(x);
            if (!on.empty() && x.size() / (RATE / 200) > on.back() + 60) break;
        }
        std::vector<size_t> on = soundingBlocks(stopRecording(server));
        long gaps = on.empty() ? 0 : static_cast<long>(on.back() - on.front() + 1 - on.size());
        heard += std::string(who) + ": " + std::to_string(on.size() * 5) + " ms heard, " +
                 std::to_string(gaps * 5) + " ms of gaps inside\n";
        return on.size() >= 198 && on.size() + gaps <= 202 && gaps == 0;
    };
    // A buffer too small for the quantum breaks every note; a loaded machine
    // breaks notes now and then, of any player. So until one of the
    // program's notes is whole, its notes take turns with those of the bare
    // player (the same calls with nothing around them and OpenAL Soft's
    // default buffer), each pair under the same load, and the program fails
    // only where the bare player's notes were mostly whole and none of its own.
    const int rounds = 8;
    int bareWhole = 0;
    bool programWhole = wholeNote(p, "a note of Tonvask");
    if (!programWhole) {
        dog.at("the bare player");
        Program bare;
        writeFile("defaults.conf", "[general]\nperiod_size = 1024\nperiods = 3\n");
        std::vector<std::string> bareEnv = soundServerEnv(server);
        bareEnv.insert(bareEnv.end(),
                       {"ALSOFT_DRIVERS=" + expected, "ALSOFT_CONF=" + dir.path + "/defaults.conf"});
        ASSERT_TRUE(startCommand(bare, dir.path, {BARE_PLAYER, "bare", "whole-bare", "a.wav"}, bareEnv));
        ASSERT_TRUE(waitForWindowTitled(bare, "^whole-bare$", 60)) << bare.output;
        for (int round = 0; round < rounds && !programWhole; ++round) {
            bareWhole += wholeNote(bare, "a note of the bare player");
            programWhole = round + 1 < rounds && wholeNote(p, "a note of Tonvask");
        }
        stopProgram(bare);
    }
    EXPECT_TRUE(programWhole || 2 * bareWhole <= rounds)
        << "no note heard whole at a quantum of " << q.frames << ", though " << bareWhole
        << " of the bare player's " << rounds << " were:\n"
        << heard;
    EXPECT_EQ(openalBackend(server), expected) << readFile(server.runtime + "/openal.log");
    stopProgram(p);
    stopSoundServer(server);
}

INSTANTIATE_TEST_SUITE_P(PipeWire, WholeNotes,
                         ::testing::Values(Quantum{"Quantum128", 128, ""}, Quantum{"Quantum1024", 1024, ""},
                                           Quantum{"Quantum128UsersAlsa", 128, "alsa"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A drivers line in the user's own OpenAL Soft settings is a choice the
// program leaves alone, even on a PipeWire desktop.
TEST(BackendChoice, TheUsersOwnSettingsWin) {
    Watchdog dog(180);
    TempDir dir;
    SoundServer server;
    startDesktopPipewire(server, dog);
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    writeFile(server.runtime + "/.alsoftrc",
              "[general]\ndrivers = pulse,alsa\n");  // HOME is the runtime folder
    writeFile("tvlibs.dll", " 1\n Tones\n libs/tones\n");
    writeSineWav("a.wav", 440, 0.3, RATE);
    writeFile("libs/tones", "a.wav\n");
    Program p;
    dog.at("starting the program");
    ASSERT_NO_FATAL_FAILURE(startAndLoad(p, dir.path, server));
    dog.at("a note");
    pressKey(p, "a");
    // A sanitized build on a loaded machine may take many seconds to open
    // its first device.
    for (int i = 0; i < 1200 && openalBackend(server).empty(); ++i) readConsole(p, 0.1);
    EXPECT_EQ(openalBackend(server), "pulse") << readFile(server.runtime + "/openal.log");
    stopProgram(p);
    stopSoundServer(server);
}

}  // namespace
