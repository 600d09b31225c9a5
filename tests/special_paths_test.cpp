// Paths that name no regular file: a FIFO (opening it for reading would
// wait for a writer for good), a device that never ends, and a folder.
// The scan, loading and a note must each return at once with the message
// of a file that cannot be opened. Each runs in a child under an alarm, so
// a hang fails with the step that hung.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "catalogue_fixture.hpp"
#include "platform/sound_backend.hpp"
#include "sound/sound.hpp"
#include "support/pty.hpp"
#include "support/wav.hpp"

namespace {

class SpecialPaths : public CatalogueTest {
  protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        ASSERT_EQ(mkfifo("fifo", 0644), 0);
        ASSERT_EQ(mkdir("folder", 0755), 0);
        writeFile("tvlibs.dll", layout({"Fifo", "Zero", "Folder"}, {"fifo", "/dev/zero", "folder"}));
    }
};

// Runs fn on a terminal with an alarm; the output must end with `end`.
void expectEnding(void (*fn)(), const std::string& end, const char* step) {
    SCOPED_TRACE(step);
    std::string out = captureOnPty(fn);
    ASSERT_GE(out.size(), end.size()) << step << " did not finish: " << out;
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

TEST_F(SpecialPaths, ScanAndLoadTreatThemAsFilesThatDoNotOpen) {
    expectEnding(
        +[] {
            alarm(10);
            find();
        },
        "Validating Libraries:Error...\n\nThe library: Fifo cannot be found...\n\n"
        "Error...\n\nThe library: Zero cannot be found...\n\n"
        "Error...\n\nThe library: Folder cannot be found...\n\n OK\n\n" +
            CLEAR + BANNER,
        "find");
    static int row;
    const char* names[] = {"Fifo", "Zero", "Folder"};
    for (row = 0; row < 3; ++row) {
        expectEnding(
            +[] {
                alarm(10);
                load(row);
            },
            CLEAR + BANNER + "Error...\n\nThe library: " + names[row] + " could not be opened...\n\n",
            "load");
    }
}

TEST_F(SpecialPaths, SamplesThatAreNoFilesAreReportedAndDoNotPlay) {
    writeFile("libs/odd", "fifo /dev/zero folder");
    writeFile("tvlibs.dll", layout({"Odd"}, {"libs/odd"}));
    const std::string reason = ", cannot be played: the file does not exist or cannot be read...\n";
    expectEnding(
        +[] {
            alarm(10);
            load(0);
        },
        CLEAR + BANNER + "The sample of key a, fifo" + reason + "The sample of key s, /dev/zero" + reason +
            "The sample of key d, folder" + reason,
        "load's sample check");
    // A note on each: the usual message, at once, and nothing plays.
    expectEnding(
        +[] {
            alarm(10);
            load(0);
            make('a');
            make('s');
            make('d');
            std::printf("|played");
        },
        "Error loading data.Error loading data.Error loading data.|played", "notes");
}

// A sample path that turns into a FIFO while it is played and checked, again
// and again: the path is opened once and what was opened is read, so no
// note and no check ever waits on the FIFO.
TEST_F(SpecialPaths, ASamplePathSwappedForAFifoNeverBlocks) {
    writeSineWav("real.wav", 440, 0.05);
    writeFile("libs/swap", "swap.wav");
    writeFile("tvlibs.dll", layout({"Swap"}, {"libs/swap"}));
    expectEnding(
        +[] {
            alarm(120);
            // Another process puts the FIFO and the sample in the path's place, in turn.
            pid_t swapper = fork();
            if (swapper == 0) {
                for (;;) {
                    if (link("real.wav", "swap.new") == 0) rename("swap.new", "swap.wav");
                    mkfifo("swap.new", 0644);
                    rename("swap.new", "swap.wav");
                }
            }
            // 300 rounds, or as many as 15 s allow on a slow or sanitized
            // build: a note that waits on the FIFO never comes back at all.
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            for (int i = 0; i < 300 && std::chrono::steady_clock::now() < end; ++i) {
                load(0);
                make('a');
            }
            kill(swapper, SIGKILL);
            waitpid(swapper, nullptr, 0);
            std::printf("|done");
        },
        "|done", "notes and checks while the path changes");
}

// OpenAL Soft reads its settings files at its first call, a FIFO's for
// good and /dev/zero's into all memory: with one of them in a settings
// file's place, the backend choice at start and a note each return at
// once, and the note says which file keeps the device shut.
TEST_F(SpecialPaths, ASettingsFileThatIsNoFileHoldsNeitherTheStartNorANote) {
    writeSineWav("real.wav", 440, 0.05);
    writeFile("libs/real", "real.wav");
    writeFile("tvlibs.dll", layout({"Real"}, {"libs/real"}));
    ASSERT_EQ(mkdir("fifo-home", 0755), 0);
    ASSERT_EQ(mkfifo("fifo-home/.alsoftrc", 0644), 0);
    ASSERT_EQ(mkdir("zero-home", 0755), 0);
    ASSERT_EQ(mkdir("zero-home/.config", 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", "zero-home/.config/alsoft.conf"), 0);
    static std::string home;
    for (const char* settings : {"fifo-home/.alsoftrc", "zero-home/.config/alsoft.conf"}) {
        home = dir.path + "/" + std::string(settings).substr(0, 9);
        std::string errors;
        std::string out = captureOnPty(
            +[] {
                alarm(20);
                setenv("HOME", home.c_str(), 1);
                unsetenv("XDG_CONFIG_HOME");
                unsetenv("ALSOFT_DRIVERS");
                chooseSoundBackend();
                load(0);
                make('a');
                std::printf("|done");
            },
            &errors);
        EXPECT_EQ(out.substr(out.find("Error")), "Error loading data.|done") << settings << ": " << out;
        EXPECT_NE(errors.find("the sound device is not opened: OpenAL Soft's settings file " + dir.path +
                              "/" + settings + " is no regular file of at most 1 MB"),
                  std::string::npos)
            << errors;
    }
}

}  // namespace
