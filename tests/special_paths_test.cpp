// Paths that name no regular file: a FIFO (opening it for reading would
// wait for a writer for good), a device that never ends, and a folder.
// The scan, loading and a note must each return at once with the message
// of a file that cannot be opened. Each runs in a child under an alarm, so
// a hang fails with the step that hung.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalogue_fixture.hpp"
#include "platform/sound_backend.hpp"
#include "sound/sound.hpp"
#include "support/program.hpp"
#include "support/pty.hpp"
#include "support/wav.hpp"

namespace fs = std::filesystem;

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
    // Each named for what it is.
    expectEnding(
        +[] {
            alarm(10);
            load(0);
        },
        CLEAR + BANNER + "The sample of key a, fifo, cannot be played: it is a FIFO...\n" +
            "The sample of key s, /dev/zero, cannot be played: it is a device...\n" +
            "The sample of key d, folder, cannot be played: it is a folder...\n",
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
// good and /dev/zero's into all memory, wherever it looks for them (a
// relative XDG_CONFIG_HOME from the working folder): with one of them in
// a settings file's place, the backend choice at start and a note each
// return at once, and the note says which file keeps the device shut and
// what it truly is.
TEST_F(SpecialPaths, ASettingsFileThatIsNoFileHoldsNeitherTheStartNorANote) {
    writeSineWav("real.wav", 440, 0.05);
    writeFile("libs/real", "real.wav");
    writeFile("tvlibs.dll", layout({"Real"}, {"libs/real"}));
    struct Case {
        const char* home;
        const char* configHome;  // XDG_CONFIG_HOME, or "" for none
        const char* settings;    // the file in the way, from the working folder
        const char* said;
    };
    const Case cases[] = {
        {"fifo-home", "", "fifo-home/.alsoftrc", "is a FIFO"},
        {"zero-home", "", "zero-home/.config/alsoft.conf", "is a device"},
        {"cfg-home", "cfg", "cfg/alsoft.conf", "is a FIFO"},
        {"big-home", "", "big-home/.alsoftrc", "is larger than 1 MB"},
        {"dir-home", "", "dir-home/.config/alsoft.conf", "is a folder"},
    };
    fs::create_directories("fifo-home");
    ASSERT_EQ(mkfifo("fifo-home/.alsoftrc", 0644), 0);
    fs::create_directories("zero-home/.config");
    ASSERT_EQ(symlink("/dev/zero", "zero-home/.config/alsoft.conf"), 0);
    fs::create_directories("cfg-home");
    fs::create_directories("cfg");
    ASSERT_EQ(mkfifo("cfg/alsoft.conf", 0644), 0);
    writeFile("big-home/.alsoftrc", "[general]\n" + std::string(1900000, '#') + "\n");
    fs::create_directories("dir-home/.config/alsoft.conf");
    static const Case* now;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        now = &c;
        std::string errors;
        std::string out = captureOnPty(
            +[] {
                alarm(20);
                setenv("HOME", (fs::current_path() / now->home).c_str(), 1);
                if (now->configHome[0])
                    setenv("XDG_CONFIG_HOME", now->configHome, 1);
                else
                    unsetenv("XDG_CONFIG_HOME");
                unsetenv("ALSOFT_DRIVERS");
                chooseSoundBackend();
                load(0);
                make('a');
                std::printf("|done");
            },
            &errors);
        EXPECT_EQ(out.substr(out.find("Error")), "Error loading data.|done") << out;
        const std::string file = c.configHome[0] ? std::string(c.settings) : dir.path + "/" + c.settings;
        EXPECT_NE(
            errors.find("the sound device is not opened: OpenAL Soft's settings file " + file + " " + c.said),
            std::string::npos)
            << errors;
    }
}

// A FIFO named as a sample is never opened, not even without blocking:
// a program waiting to write into it still waits after the library is
// loaded and the note tried, and both say what the path is.
TEST_F(SpecialPaths, AFifoSampleIsNeverOpened) {
    ASSERT_EQ(mkfifo("pipe.wav", 0644), 0);
    writeFile("libs/pipe", "pipe.wav");
    writeFile("tvlibs.dll", layout({"Pipe"}, {"libs/pipe"}));
    pid_t writer = fork();
    if (writer == 0) {
        int fd = open("pipe.wav", O_WRONLY);  // waits for a reader
        writeFile("released", "");
        if (fd >= 0) close(fd);
        _exit(0);
    }
    std::string errors;
    std::string out = captureOnPty(
        +[] {
            alarm(20);
            load(0);
            make('a');
            std::printf("|done");
        },
        &errors);
    usleep(200000);  // a writer released by an open would have said so by now
    EXPECT_FALSE(fileExists("released"));
    EXPECT_EQ(waitpid(writer, nullptr, WNOHANG), 0) << "the writer no longer waits";
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_NE(out.find("The sample of key a, pipe.wav, cannot be played: it is a FIFO"), std::string::npos)
        << out;
    EXPECT_NE(errors.find("pipe.wav cannot be opened (it is a FIFO)"), std::string::npos) << errors;
}

// The backend probe says a backend answers only where it saw its child
// find a device: a caller that ignores SIGCHLD has its children reaped by
// the kernel, and the probe then sees nothing, which is no answer. The
// silent backend answers where the probe can wait, and a backend that
// does not exist never does.
TEST(BackendProbe, SaysNoUnlessItSawItsChildSucceed) {
    struct Case {
        const char* backend;
        bool ignoreChildren;
        int answers;
    } cases[] = {
        {"null", false, 1}, {"null", true, 0}, {"no-such-backend", false, 0}, {"no-such-backend", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.backend) + (c.ignoreChildren ? ", SIGCHLD ignored" : ""));
        pid_t caller = fork();
        if (caller == 0) {
            if (c.ignoreChildren) signal(SIGCHLD, SIG_IGN);
            _exit(openalBackendAnswers(c.backend) ? 1 : 0);
        }
        int status = 0;
        waitpid(caller, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.answers);
    }
}

}  // namespace
