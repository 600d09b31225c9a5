// The real program started from outside under the private X server: its
// console on a pseudo-terminal, its window, and that start-up touches no
// file in the working folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/banner.hpp"
#include "shell/version.hpp"
#include "support/program.hpp"
#include "support/tempdir.hpp"

namespace {

const std::string CLEAR = "\033[H\033[2J\033[3J";
const std::string TITLE = "\033]0;" TONVASK_TITLE "\007";

TEST(ShellProgram, ConsoleShowsClearBannerAndTitleInThatOrder) {
    TempDir dir;
    Program p;
    ASSERT_TRUE(startProgram(p, dir.path));
    ASSERT_TRUE(waitConsole(p, TITLE, 20)) << p.output;
    EXPECT_EQ(p.output.substr(0, CLEAR.size() + std::string(BANNER).size() + TITLE.size()),
              CLEAR + BANNER + TITLE);
    ASSERT_TRUE(waitForWindow(p));
    stopProgram(p);
}

TEST(ShellProgram, WindowHasItsTitleAndSize) {
    TempDir dir;
    Program p;
    ASSERT_TRUE(startProgram(p, dir.path));
    ASSERT_TRUE(waitForWindow(p)) << p.output;
    EXPECT_EQ(windowName(p), TONVASK_TITLE);
    int w = 0, h = 0;
    ASSERT_TRUE(windowSize(p, w, h));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    stopProgram(p);
}

// A dock matches the window to the desktop entry by its class
// (StartupWMClass=Tonvask), and shows the icon the window carries.
TEST(ShellProgram, WindowCarriesItsClassAndIcon) {
    TempDir dir;
    Program p;
    ASSERT_TRUE(startProgram(p, dir.path));
    ASSERT_TRUE(waitForWindow(p)) << p.output;
    EXPECT_EQ(runCommand("xprop -id " + p.window + " WM_CLASS"),
              "WM_CLASS(STRING) = \"tonvask\", \"Tonvask\"\n");
    // xprop draws the icon it finds as text, under its size.
    std::string icon = runCommand("xprop -id " + p.window + " _NET_WM_ICON | head -c 100");
    EXPECT_NE(icon.find("Icon (64 x 64):"), std::string::npos) << icon;
    stopProgram(p);
}

TEST(ShellProgram, StartUpReadsAndCreatesNothing) {
    TempDir dir;
    writeFile("tvlibs.dll", " 1\n Lib\n libs/lib\n");
    writeFile("libs/lib", "a.wav\n");
    int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    inotify_add_watch(watch, dir.path.c_str(), IN_ALL_EVENTS);
    inotify_add_watch(watch, (dir.path + "/libs").c_str(), IN_ALL_EVENTS);

    Program p;
    ASSERT_TRUE(startProgram(p, dir.path));
    ASSERT_TRUE(waitForWindow(p)) << p.output;
    readConsole(p, 1.0);  // many frames drawn meanwhile
    EXPECT_TRUE(running(p));

    alignas(inotify_event) char buf[4096];
    ssize_t n = read(watch, buf, sizeof buf);
    std::string touched;
    for (ssize_t at = 0; at < n;) {
        auto* e = reinterpret_cast<inotify_event*>(buf + at);
        touched += std::string(e->len ? e->name : "(folder)") + " ";
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    close(watch);
    EXPECT_EQ(touched, "");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 2);  // tvlibs.dll and libs/, as the fixture left them
    stopProgram(p);
}

TEST(ShellProgram, PlainOutputWhenNotATerminal) {
    TempDir dir;
    std::string cmd = "{ cd '" + dir.path + "' && timeout 3 '" + TONVASK_BINARY +
                      "' 2>/dev/null; } 2>/dev/null | head -c 200";
    std::string out = runCommand(cmd);
    EXPECT_EQ(out, "\n" + std::string(BANNER)) << "the start-up clear is a line break in a log";
}

TEST(ShellProgram, ExitButtonEndsWithStatusZero) {
    TempDir dir;
    Program p;
    ASSERT_TRUE(startProgram(p, dir.path));
    ASSERT_TRUE(waitForWindow(p)) << p.output;
    click(p, 680, 585);
    ASSERT_TRUE(waitExit(p, 10));
    ASSERT_TRUE(WIFEXITED(p.status)) << p.status;
    EXPECT_EQ(WEXITSTATUS(p.status), 0);
    stopProgram(p);
}

// How many times a process's main thread has given up the CPU of itself,
// to sleep or to wait for something.
long voluntarySwitches(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

// Between frames the program sleeps until an event comes, or for a second;
// it must not go round its loop without pause, which keeps a core busy for
// good and takes it from its own sound and everything else on the machine.
// Seen most plainly with the window unmapped, as an iconified one is: then
// nothing is drawn at all, and a loop that never sleeps never gives up the
// CPU of itself (no switch at all in 3 s). A loaded machine only makes
// each sleep longer; it still sleeps, and in 3 s begins at least two.
TEST(ShellProgram, AHiddenWindowLetsTheProgramSleep) {
    TempDir dir;
    Program p;
    ASSERT_TRUE(startProgram(p, dir.path));
    ASSERT_TRUE(waitForWindow(p)) << p.output;
    runCommand("xdotool windowunmap --sync " + p.window);
    readConsole(p, 0.5);
    long before = voluntarySwitches(p.pid);
    readConsole(p, 3);
    long slept = voluntarySwitches(p.pid) - before;
    EXPECT_GE(slept, 2) << "the main thread gave up the CPU " << slept << " times in 3 s";
    stopProgram(p);
}

// Frames follow what can change the picture, and a second besides: the
// pointer moving over the window changes nothing, and draws no more
// frames than the window left alone for as long (counted through the
// buffer swap), however busy the machine.
TEST(ShellProgram, APointerMovingOverTheWindowDrawsNoMoreFrames) {
    TempDir dir;
    Program p;
    const std::string count = dir.path + "/swaps";
    const char* preloaded = std::getenv("LD_PRELOAD");
    const std::string preload =
        std::string(preloaded ? preloaded : "") + (preloaded ? ":" : "") + SWAP_COUNTER;
    ASSERT_TRUE(startProgram(p, dir.path, {"LD_PRELOAD=" + preload, "TONVASK_SWAP_COUNT=" + count}));
    ASSERT_TRUE(waitForWindow(p)) << p.output;
    auto frames = [&] {
        std::string text = readFile(count);
        return text.empty() ? 0L : std::stol(text);
    };
    // Frames and seconds of a spell, the frames per second then.
    auto spell = [&](const std::string& meanwhile) {
        const long before = frames();
        const auto start = std::chrono::steady_clock::now();
        runCommand(meanwhile);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return std::make_pair(frames() - before, seconds);
    };
    readConsole(p, 1.0);
    const auto alone = spell("sleep 3");
    const auto moving = spell("for i in $(seq 1 60); do xdotool mousemove --window " + p.window +
                              " $((100 + i * 5)) $((100 + i * 3)); sleep 0.05; done");
    EXPECT_LE(moving.first, alone.first * moving.second / alone.second + 2)
        << alone.first << " frames in " << alone.second << " s left alone, " << moving.first << " in "
        << moving.second << " s with the pointer moving";
    stopProgram(p);
}

}  // namespace
