// Held keys on a desktop: the program from outside under a real window
// manager (openbox), whose keyboard auto-repeats a held key about 25 times
// a second. A held note key starts one note; quick presses each start one;
// a held key in an Add Library field types one character. With no library
// loaded every note prints "Error loading data.", so the console counts
// the notes that started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/program.hpp"
#include "support/tempdir.hpp"
#include "support/window_manager.hpp"

namespace {

// One window manager for the whole run, as a desktop has.
pid_t wm = -1;

class HeldKeys : public ::testing::Test {
  protected:
    TempDir dir;
    Program p;
    static void SetUpTestSuite() {
        // Auto-repeat as a desktop has it: after 250 ms, 25 a second.
        runCommand("xset r on r rate 250 25 2>/dev/null");
        wm = startWindowManager();
    }
    static void TearDownTestSuite() {
        if (wm > 0) {
            kill(wm, SIGTERM);
            waitpid(wm, nullptr, 0);
        }
    }
    void SetUp() override {
        ASSERT_NE(runCommand("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id"),
                  std::string::npos)
            << "no window manager";
        ASSERT_TRUE(startProgram(p, dir.path));
        // Where the window manager holds the window back, what the server
        // knows of it says how.
        ASSERT_TRUE(waitForWindow(p)) << p.output << "\nits windows:\n"
                                      << runCommand(
                                             "for w in $(xdotool search --name Tonvask); do "
                                             "xwininfo -id $w | grep -E 'xwininfo|Map State'; done; "
                                             "xprop -root _NET_CLIENT_LIST 2>&1");
        runCommand("xdotool windowactivate --sync " + p.window + " 2>/dev/null");
    }
    void TearDown() override { stopProgram(p); }
    void hold(const std::string& key, double seconds) {
        runCommand("xdotool keydown " + key + " sleep " + std::to_string(seconds) + " keyup " + key +
                   " 2>/dev/null");
        settle(p);
    }
};

// Each note here says "Error loading data." (no library is loaded), so the
// notes can be counted on the console. A loaded machine may take a while
// to show them: wait for the expected count, then a little longer for any
// more.
static size_t notesShown(Program& p, size_t expected) {
    for (int i = 0; i < 100 && occurrences(p.output, "Error loading data.") < expected; ++i)
        readConsole(p, 0.05);
    readConsole(p, 0.3);
    return occurrences(p.output, "Error loading data.");
}

TEST_F(HeldKeys, AHeldNoteKeyStartsOneNote) {
    hold("a", 1.5);
    EXPECT_EQ(notesShown(p, 1), 1u) << p.output;
    // Presses in a row each start a note, however quick: only the repeats
    // are ignored.
    p.output.clear();
    runCommand("xdotool key --delay 5 a a a 2>/dev/null");
    EXPECT_EQ(notesShown(p, 3), 3u) << p.output;
}

// A fresh press plays whatever became of the release before it: one let go
// under Ctrl (which GLUT reports as ^A), or one let go in another window
// that had taken the focus meanwhile.
TEST_F(HeldKeys, APressAfterAReleaseTheWindowDidNotSeePlays) {
    runCommand("xdotool keydown a sleep 0.1 keydown ctrl sleep 0.1 keyup a sleep 0.1 keyup ctrl 2>/dev/null");
    settle(p);
    runCommand("xdotool key --delay 100 a a 2>/dev/null");
    EXPECT_EQ(notesShown(p, 3), 3u) << p.output;

    p.output.clear();
    Program other;
    ASSERT_TRUE(startProgram(other, dir.path));
    ASSERT_TRUE(waitForWindow(other, 20, p.window)) << other.output;
    runCommand("xdotool windowactivate --sync " + p.window + " keydown a sleep 0.2 windowactivate --sync " +
               other.window + " keyup a sleep 0.2 windowactivate --sync " + p.window + " key a 2>/dev/null");
    EXPECT_EQ(notesShown(p, 2), 2u) << p.output;
    stopProgram(other);
}

// Text typed at machine speed (a paste, an auto-typing tool), a key pressed
// again 5 ms after its release: every character is kept.
TEST_F(HeldKeys, QuickPressesOfOneKeyTypeEveryCharacter) {
    click(p, 250, 585);  // Add Lib.
    click(p, 400, 160);  // the Library Mask Name field takes the keys
    runCommand("xdotool type --delay 5 Aa11bb22 2>/dev/null");
    click(p, 400, 160, 3);
    click(p, 400, 210);  // the Library Filename field
    runCommand("xdotool type --delay 5 Loop333 2>/dev/null");
    click(p, 400, 210, 3);
    click(p, 460, 485);  // Save
    for (int i = 0; i < 50 && readFile("tvlibs.dll").empty(); ++i) readConsole(p, 0.1);
    EXPECT_EQ(readFile("tvlibs.dll"), " 1\n Aa11bb22\n libs/Loop333\n") << p.output;
}

TEST_F(HeldKeys, AHeldKeyTypesOneCharacterIntoAField) {
    click(p, 250, 585);  // Add Lib.
    click(p, 400, 160);  // the Library Mask Name field takes the keys
    hold("x", 1.2);
    click(p, 400, 160, 3);  // and lets them go
    click(p, 400, 210);     // the Library Filename field
    runCommand("xdotool key y 2>/dev/null");
    click(p, 400, 210, 3);
    click(p, 460, 485);  // Save
    readConsole(p, 0.5);
    EXPECT_EQ(readFile("tvlibs.dll"), " 1\n x\n libs/y\n") << p.output;
}

// Letters beyond ASCII typed into the fields (GLUT hands each over as its
// Latin-1 byte) are stored as the desktop writes names, in UTF-8: the name
// comes back on the console as typed, and a typed path opens the file the
// user sees by that name.
TEST_F(HeldKeys, TypedLettersAreKeptInUtf8AndNameTheirFile) {
    writeFile("libs/fl\xc3\xb6jt/lib", "a.wav\n");
    click(p, 250, 585);  // Add Lib.
    click(p, 400, 160);  // the Library Mask Name field
    runCommand("xdotool type --delay 50 'Bl\xc3\xa5sa' 2>/dev/null");
    click(p, 400, 160, 3);
    click(p, 400, 210);  // the Library Filename field: Save puts libs/ in front
    runCommand("xdotool type --delay 50 'fl\xc3\xb6jt/lib' 2>/dev/null");
    click(p, 400, 210, 3);
    click(p, 460, 485);  // Save
    for (int i = 0; i < 50 && readFile("tvlibs.dll").empty(); ++i) readConsole(p, 0.1);
    EXPECT_EQ(readFile("tvlibs.dll"), " 1\n Bl\xc3\xa5sa\n libs/fl\xc3\xb6jt/lib\n") << p.output;
    click(p, 550, 485);  // Leave
    click(p, 50, 585);   // Library
    click(p, 400, 135);  // its row
    EXPECT_TRUE(waitConsole(
        p, "Loading Library: Bl\xc3\xa5sa|Reading File|Loading Information|Loading Complete|", 30))
        << p.output;
}

}  // namespace
