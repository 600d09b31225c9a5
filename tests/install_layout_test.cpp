// An installed Tonvask: `cmake --install` into a temporary prefix puts the
// program in a folder of its own with its OpenAL Soft settings, its
// launcher and companion command, the demo folder, the user's manual, man
// pages, a valid desktop entry with its AppStream description and the
// icons in place, and the About panel's manual is found there; the
// launcher gives the user a working folder of their own once and never
// copies over it again. The Debian package is built, checked by lintian,
// installed with apt-get, found by AppStream, started from its desktop
// entry by an ordinary user and heard, removed and purged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/program_path.hpp"
#include "shell/banner.hpp"
#include "shell/version.hpp"
#include "support/program.hpp"
#include "support/pty.hpp"
#include "support/sanitized.hpp"
#include "support/tempdir.hpp"
#include "support/wav.hpp"

namespace {

const std::string BUILD = TONVASK_BUILD_DIR;
const std::string SOURCE = TONVASK_SOURCE_DIR;
const char APP_ID[] = "org.tonvask.tonvask";  // the desktop entry's and AppStream's id
const char REGISTRATION[] = " 3\n Sine\n Strings\n Drums\n libs/sine\n libs/strings\n libs/drums\n";

bool executable(const std::string& path) {
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::vector<std::string> lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
}

// A manual for the person who installed Tonvask: nothing of a source tree.
void expectWrittenForAnInstall(const std::string& manual) {
    ASSERT_FALSE(manual.empty());
    for (const char* word : {"./run", "./check", "build/"})
        EXPECT_EQ(manual.find(word), std::string::npos) << word << " in the installed manual";
}

// AppStream's own validator, pedantic and offline, has nothing to say.
void expectValidMetainfo(const std::string& path) {
    std::string said =
        runCommand("appstreamcli validate --pedantic --no-net '" + path + "' 2>&1; echo rc=$?");
    EXPECT_EQ(said, "\u2714 Validation was successful.\nrc=0\n") << said;
}

class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix = runPath("tonvask-install-test");
        installed = shell("cmake --install '" + BUILD + "' --prefix '" + prefix + "'") == 0;
    }
    void SetUp() override { ASSERT_TRUE(installed); }
    static std::string prefix;
    static bool installed;
};
std::string Installed::prefix;
bool Installed::installed = false;

TEST_F(Installed, ProgramDemoReadmeDesktopEntryAndIcon) {
    // The program in its own folder beside its OpenAL Soft settings; bin/ links to it.
    EXPECT_TRUE(executable(prefix + "/lib/tonvask/tonvask"));
    EXPECT_EQ(std::filesystem::read_symlink(prefix + "/bin/tonvask"), "../lib/tonvask/tonvask");
    EXPECT_EQ(readFile(prefix + "/lib/tonvask/alsoft.conf"), readFile(SOURCE + "/packaging/alsoft.conf"));
    EXPECT_TRUE(executable(prefix + "/bin/tonvask-launch"));
    EXPECT_TRUE(executable(prefix + "/bin/tonvask-addlib"));
    for (const char* page : {"tonvask", "tonvask-launch", "tonvask-addlib"})
        EXPECT_TRUE(fileExists(prefix + "/share/man/man1/" + page + ".1.gz")) << page;
    // The About panel names the user's manual installed with the program,
    // written for an installed Tonvask; the developers' README stays behind.
    const std::string doc = prefix + "/share/doc/tonvask/";
    EXPECT_EQ(manualAddressFor(prefix + "/lib/tonvask"),
              "file://" + std::filesystem::canonical(doc + "manual.md").string());
    EXPECT_EQ(readFile(doc + "manual.md"), readFile(SOURCE + "/docs/manual.md"));
    expectWrittenForAnInstall(readFile(doc + "manual.md"));
    EXPECT_TRUE(fileExists(doc + "screenshot.png")) << "the manual's picture";
    EXPECT_FALSE(fileExists(doc + "README.md"));
    EXPECT_EQ(readFile(prefix + "/share/tonvask/demo/tvlibs.dll"), REGISTRATION);
    for (const char* f : {"libs/sine", "libs/strings", "libs/drums", "samples/sine/c4.wav",
                          "samples/strings/d5.wav", "samples/drums/cowbell.wav"})
        EXPECT_TRUE(fileExists(prefix + "/share/tonvask/demo/" + f)) << f;
    // The build's bookkeeping of the demo folder stays in the build.
    EXPECT_FALSE(fileExists(prefix + "/share/tonvask/demo/.tvlibs.dll.generated"));
    // The Debian package's own files stay out of any other install.
    EXPECT_FALSE(fileExists(doc + "changelog.Debian.gz"));
    EXPECT_FALSE(fileExists(prefix + "/share/lintian/overrides/tonvask"));

    // The desktop entry and its AppStream description, one id; the window
    // class the entry names is the one the program sets.
    std::string entry = prefix + "/share/applications/" + APP_ID + ".desktop";
    ASSERT_TRUE(fileExists(entry));
    EXPECT_EQ(runCommand("desktop-file-validate '" + entry + "' 2>&1; echo rc=$?"), "rc=0\n");
    EXPECT_NE(readFile(entry).find("\nExec=tonvask-launch\n"), std::string::npos);
    EXPECT_NE(readFile(entry).find("\nIcon=tonvask\n"), std::string::npos);
    EXPECT_NE(readFile(entry).find("\nStartupWMClass=Tonvask\n"), std::string::npos);
    std::string metainfo = prefix + "/share/metainfo/" + APP_ID + ".metainfo.xml";
    ASSERT_TRUE(fileExists(metainfo));
    expectValidMetainfo(metainfo);
    EXPECT_TRUE(fileExists(prefix + "/share/icons/hicolor/scalable/apps/tonvask.svg"));
    EXPECT_TRUE(fileExists(prefix + "/share/icons/hicolor/64x64/apps/tonvask.png"));
}

// The releases software centres list are the changelog's, newest first.
TEST(Metainfo, ReleasesFollowTheChangelog) {
    std::vector<std::string> changelog;
    for (const std::string& line : lines(readFile(SOURCE + "/packaging/debian/changelog")))
        if (line.rfind("tonvask (", 0) == 0) changelog.push_back(line.substr(9, line.find('-') - 9));
    std::vector<std::string> releases;
    std::string xml = readFile(SOURCE + "/packaging/" + APP_ID + ".metainfo.xml");
    for (size_t at = xml.find("<release version=\""); at != std::string::npos;
         at = xml.find("<release version=\"", at + 1)) {
        size_t from = at + 18;
        releases.push_back(xml.substr(from, xml.find('"', from) - from));
    }
    EXPECT_EQ(releases, changelog);
    ASSERT_FALSE(changelog.empty());
    EXPECT_EQ(changelog.front(), TONVASK_VERSION_TEXT) << "the version the build makes";
}

TEST_F(Installed, LauncherCopiesTheDemoOnceAndKeepsTheUsersFolder) {
    TempDir dir;
    std::string xdg = "XDG_DATA_HOME=" + dir.path + "/data";
    std::string home = dir.path + "/data/tonvask";

    // First start: the demo is copied and the real program comes up in it.
    // It says where the folder is and waits for Enter, before the
    // program's first clear could wipe the message.
    PtyRun first = runOnPty({prefix + "/bin/tonvask-launch"}, dir.path, {xdg}, "Copyright", 20, "\n");
    EXPECT_NE(first.output.find("Copyright"), std::string::npos) << first.output;
    size_t said = first.output.find("your Tonvask folder is " + home);
    size_t asked = first.output.find("Press Enter to start Tonvask.");
    size_t cleared = first.output.find("\033[2J");
    EXPECT_NE(said, std::string::npos) << first.output;
    EXPECT_LT(said, asked) << first.output;
    EXPECT_LT(asked, cleared) << first.output;
    EXPECT_EQ(readFile(home + "/tvlibs.dll"), REGISTRATION);
    EXPECT_EQ(readFile(home + "/samples/drums/kick.wav"),
              readFile(prefix + "/share/tonvask/demo/samples/drums/kick.wav"));

    // The user adds a library and drops a demo sample.
    const std::string mine =
        " 4\n Sine\n Strings\n Drums\n Mine\n libs/sine\n libs/strings\n libs/drums\n libs/mine\n";
    writeFile(home + "/tvlibs.dll", mine);
    writeFile(home + "/libs/mine", "mine/a.wav\n");
    std::remove((home + "/samples/sine/c4.wav").c_str());

    // Second start, with a stand-in program that shows where it was started
    // and with what: nothing is copied over the user's folder.
    std::string stub = dir.path + "/bin/tonvask";
    writeFile(dir.path + "/bin/tonvask-launch", readFile(prefix + "/bin/tonvask-launch"));
    writeFile(stub, "#!/bin/sh\necho \"cwd=$(pwd) args=$*\"\n");
    ASSERT_EQ(shell("chmod +x '" + stub + "' '" + dir.path + "/bin/tonvask-launch'"), 0);
    ASSERT_EQ(shell("cp -R '" + prefix + "/share' '" + dir.path + "/share'"), 0);
    PtyRun second = runOnPty({dir.path + "/bin/tonvask-launch", "-x"}, "/", {xdg}, "args=", 20);
    EXPECT_NE(second.output.find("cwd=" + home + " args=-x"), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("your Tonvask folder"), std::string::npos);
    EXPECT_EQ(readFile(home + "/tvlibs.dll"), mine);
    EXPECT_EQ(readFile(home + "/libs/mine"), "mine/a.wav\n");
    EXPECT_FALSE(fileExists(home + "/samples/sine/c4.wav"));
}

// Hidden copies of first starts left beside the user's folder.
std::vector<std::string> hiddenCopies(const std::string& parent) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error))
        if (entry.path().filename().string().rfind(".tonvask-copy.", 0) == 0) found.push_back(entry.path());
    return found;
}

// The menu entry clicked twice on a fresh account: both windows open on one
// folder holding one copy of the demo. And a first tonvask-addlib beside a
// first start, many times: both get the folder, the library is in it.
TEST_F(Installed, FirstStartsAtOnceShareOneFolder) {
    TempDir dir;
    const std::string data = dir.path + "/data", home = data + "/tonvask";
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + data};
    Program a, b;
    ASSERT_TRUE(startCommand(a, dir.path, {prefix + "/bin/tonvask-launch"}, env));
    ASSERT_TRUE(startCommand(b, dir.path, {prefix + "/bin/tonvask-launch"}, env));
    // The first start that made the folder asks for Enter; the other goes
    // on. Both programs are up once each has set its console's title.
    const std::string up = "\033]0;" TONVASK_TITLE;
    bool answered[2] = {false, false};
    for (int i = 0; i < 400; ++i) {
        for (int k = 0; k < 2; ++k) {
            Program& p = k ? b : a;
            readConsole(p, 0.05);
            if (!answered[k] && p.output.find("Press Enter") != std::string::npos)
                answered[k] = write(p.pty, "\n", 1) == 1;
        }
        if (a.output.find(up) != std::string::npos && b.output.find(up) != std::string::npos) break;
    }
    ASSERT_TRUE(waitForWindow(a)) << a.output;
    ASSERT_TRUE(waitForWindow(b, 20, a.window)) << b.output;
    EXPECT_EQ(occurrences(a.output + b.output, "your Tonvask folder is " + home), 1u) << a.output << b.output;
    EXPECT_EQ(readFile(home + "/tvlibs.dll"), REGISTRATION);
    EXPECT_TRUE(fileExists(home + "/samples/drums/kick.wav"));
    EXPECT_EQ(hiddenCopies(data), std::vector<std::string>{});
    stopProgram(a);
    stopProgram(b);

    std::filesystem::create_directories(dir.path + "/pack");
    writeSineWav(dir.path + "/pack/1.wav", 440, 0.05);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string fresh = dir.path + "/fresh" + std::to_string(round);
        std::string out = runCommand("export XDG_DATA_HOME='" + fresh + "'; ('" + prefix +
                                     "/bin/tonvask-launch' --prepare >/dev/null 2>&1; echo launch=$?) & ('" +
                                     prefix + "/bin/tonvask-addlib' Mine '" + dir.path +
                                     "/pack' >/dev/null 2>&1; echo addlib=$?) & wait");
        EXPECT_NE(out.find("launch=0"), std::string::npos) << out;
        EXPECT_NE(out.find("addlib=0"), std::string::npos) << out;
        std::string registration = readFile(fresh + "/tonvask/tvlibs.dll");
        EXPECT_EQ(registration.substr(0, 3), " 4\n") << registration;
        EXPECT_NE(registration.find(" Mine\n"), std::string::npos) << registration;
        EXPECT_EQ(hiddenCopies(fresh), std::vector<std::string>{});
    }
}

// A user folder that is a link: to a folder, it is that folder, filled and
// kept a link; leading nowhere, or a plain file in its place, is refused
// with its name, and left as it is.
TEST_F(Installed, AUserFolderThatIsALinkOrAFile) {
    TempDir dir;
    const std::string data = dir.path + "/data", home = data + "/tonvask", elsewhere = dir.path + "/music";
    auto prepare = [&] {
        return runCommand("XDG_DATA_HOME='" + data + "' '" + prefix +
                          "/bin/tonvask-launch' --prepare 2>&1; echo rc=$?");
    };
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(data);
    std::filesystem::create_directory_symlink(elsewhere, home);
    std::string first = prepare();
    EXPECT_NE(first.find(elsewhere + "\nrc=0\n"), std::string::npos) << first;
    EXPECT_TRUE(std::filesystem::is_symlink(home));
    EXPECT_EQ(readFile(elsewhere + "/tvlibs.dll"), REGISTRATION);
    // Used as it is from then on.
    writeFile(elsewhere + "/tvlibs.dll", " 0\n");
    std::string again = prepare();
    EXPECT_NE(again.find(elsewhere + "\nrc=0\n"), std::string::npos) << again;
    EXPECT_EQ(readFile(elsewhere + "/tvlibs.dll"), " 0\n");

    std::filesystem::remove(home);
    std::filesystem::create_symlink(dir.path + "/gone", home);
    std::string refused = prepare();
    EXPECT_NE(refused.find(home + " is a link that leads nowhere"), std::string::npos) << refused;
    EXPECT_NE(refused.find("rc=1"), std::string::npos) << refused;
    EXPECT_EQ(std::filesystem::read_symlink(home), dir.path + "/gone");
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/gone"));

    std::filesystem::remove(home);
    writeFile(home, "mine\n");
    refused = prepare();
    EXPECT_NE(refused.find(home + " is not a folder"), std::string::npos) << refused;
    EXPECT_EQ(readFile(home), "mine\n");
}

// Hidden copies beside a user folder linked into a folder users share
// (with the sticky bit): a copy belongs to the run holding its lock, and is
// its owner's. Root's start removes only its own copy whose lock is free,
// never a live one and never another user's; another user's start leaves
// root's and starts all the same. And a user folder linked to an empty
// folder whose parent the user may not write is filled where it is.
TEST_F(Installed, CopiesOfOtherRunsAndUsersBesideALinkedFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    SharedDir everyones("tonvask-launch");
    ASSERT_FALSE(everyones.path.empty());
    const std::string base = everyones.path;
    // The launcher and demo where the other user can read them.
    ASSERT_EQ(shell("mkdir -p '" + base + "/share/tonvask' && cp -R '" + prefix + "/bin' '" + base +
                    "/' && cp -R '" + prefix + "/share/tonvask/demo' '" + base + "/share/tonvask/'"),
              0);
    const std::string launcher = base + "/bin/tonvask-launch", shared = base + "/shared";
    const std::string other = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    std::filesystem::create_directories(shared);
    chmod(shared.c_str(), 01777);
    // Each user's folder in the shared one, linked from their data folder.
    for (const char* who : {"root", "nobody"}) {
        const std::string mine = shared + "/" + who, data = base + "/" + who + "-data";
        std::filesystem::create_directories(mine);
        std::filesystem::create_directories(data);
        writeFile(mine + "/tvlibs.dll", " 0\n");
        std::filesystem::create_directory_symlink(mine, data + "/tonvask");
        if (std::string(who) == "nobody") {
            ASSERT_EQ(shell("chown -R 65534:65534 '" + mine + "' '" + data + "'"), 0);
        }
    }
    // Copies of both users, live (their lock held by a process of theirs) and left.
    std::string holders;
    for (const char* who : {"root", "nobody"}) {
        for (const char* state : {"live", "left"}) {
            const std::string copy = shared + "/.tonvask-copy." + who + "-" + state;
            std::filesystem::create_directory(copy);
            writeFile(copy + "/tvlibs.dll", " 0\n");
            const std::string as = std::string(who) == "nobody" ? other : "";
            if (!as.empty()) {
                ASSERT_EQ(shell("chown -R 65534:65534 '" + copy + "'"), 0);
            }
            // Each holder in a session of its own, to be ended whole.
            if (std::string(state) == "live")
                holders += "setsid " + as + "flock '" + copy + "' sleep 600 >/dev/null 2>&1 & echo $! ; ";
        }
    }
    const std::string holderPids = runCommand(holders + "true");
    const std::string live = shared + "/.tonvask-copy.";
    for (int i = 0; i < 400 && shell("flock -n '" + live + "root-live' true && flock -n '" + live +
                                     "nobody-live' true") == 0;
         ++i)
        usleep(5000);
    std::string rootStart =
        runCommand("XDG_DATA_HOME='" + base + "/root-data' '" + launcher + "' --prepare 2>&1; echo rc=$?");
    EXPECT_EQ(rootStart, shared + "/root\nrc=0\n");
    EXPECT_FALSE(std::filesystem::exists(live + "root-left")) << "root's own copy, whose run is gone";
    for (const char* kept : {"root-live", "nobody-live", "nobody-left"})
        EXPECT_TRUE(std::filesystem::exists(live + kept)) << kept;
    std::string otherStart = runCommand(other + "env XDG_DATA_HOME='" + base + "/nobody-data' '" + launcher +
                                        "' --prepare 2>&1; echo rc=$?");
    EXPECT_EQ(otherStart, shared + "/nobody\nrc=0\n");
    EXPECT_TRUE(std::filesystem::exists(live + "root-live"));
    EXPECT_TRUE(std::filesystem::exists(live + "nobody-live"));
    EXPECT_FALSE(std::filesystem::exists(live + "nobody-left"));
    for (const std::string& pid : lines(holderPids)) kill(-std::stoi(pid), SIGKILL);

    // An empty folder of the other user's, in a folder only root may write.
    const std::string locked = base + "/locked", empty = locked + "/empty", data = base + "/empty-data";
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(data);
    std::filesystem::create_directory_symlink(empty, data + "/tonvask");
    ASSERT_EQ(shell("chown 65534:65534 '" + empty + "' && chown -R 65534:65534 '" + data + "'"), 0);
    std::string filled = runCommand(other + "env XDG_DATA_HOME='" + data + "' '" + launcher +
                                    "' --prepare 2>/dev/null; echo rc=$?");
    EXPECT_EQ(filled, empty + "\nrc=0\n");
    EXPECT_EQ(readFile(empty + "/tvlibs.dll"), REGISTRATION);
    EXPECT_EQ(hiddenCopies(empty), std::vector<std::string>{});
}

// A first start cut short, by a signal it can catch or one it cannot,
// leaves no folder that passes for the user's, and no hidden copy once
// the next start has run.
TEST_F(Installed, AFirstStartCutShortLeavesNothingBehind) {
    TempDir dir;
    for (int signal : {SIGTERM, SIGHUP, SIGKILL}) {
        for (int delayMs : {2, 10, 30}) {
            SCOPED_TRACE(std::to_string(signal) + " after " + std::to_string(delayMs) + " ms");
            const std::string data = dir.path + "/d" + std::to_string(signal) + "-" + std::to_string(delayMs);
            pid_t child = fork();
            if (child == 0) {
                setenv("XDG_DATA_HOME", data.c_str(), 1);
                int null = open("/dev/null", O_WRONLY);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                std::string launcher = prefix + "/bin/tonvask-launch";
                execl(launcher.c_str(), launcher.c_str(), "--prepare", static_cast<char*>(nullptr));
                _exit(127);
            }
            usleep(delayMs * 1000);
            kill(child, signal);
            waitpid(child, nullptr, 0);
            std::string home = data + "/tonvask";
            // Either the whole folder or none.
            if (std::filesystem::exists(home)) {
                EXPECT_EQ(readFile(home + "/tvlibs.dll"), REGISTRATION);
            }
            if (signal != SIGKILL) {
                EXPECT_EQ(hiddenCopies(data), std::vector<std::string>{});
            }
            std::string next = runCommand("XDG_DATA_HOME='" + data + "' '" + prefix +
                                          "/bin/tonvask-launch' --prepare 2>/dev/null; echo rc=$?");
            EXPECT_EQ(next, home + "\nrc=0\n");
            EXPECT_EQ(readFile(home + "/tvlibs.dll"), REGISTRATION);
            EXPECT_EQ(hiddenCopies(data), std::vector<std::string>{});
        }
    }
}

// A first start that cannot make the user's folder says so in one line of
// the launcher's own, with the system's reason and the folder, and leaves
// nothing behind; tonvask-addlib, which makes the folder through the
// launcher, says nothing of another command's either.
TEST_F(Installed, AFirstStartThatCannotMakeTheFolderSaysWhyInOneLine) {
    if (geteuid() != 0 || runCommand("unshare --mount true 2>&1; echo $?") != "0\n")
        GTEST_SKIP() << "a small or read-only home of its own needs root and mount namespaces";
    struct Case {
        const char* label;
        const char* mount;  // how the home is mounted, in a namespace of the run's own
        const char* home;   // HOME, relative to the case's folder when not absolute
        const char* said;   // the one line, after "tonvask-launch: "
    } cases[] = {
        {"a full disk", "-o size=64k", "",
         "cannot copy the demo into HOME/.local/share (No space left on device)"},
        {"a read-only home", "-o ro", "", "cannot make HOME/.local/share (Read-only file system)"},
        {"a relative home", "", "-odd", "HOME (-odd) is not an absolute path; set it to your home folder"},
    };
    TempDir dir;
    const std::string launcher = prefix + "/bin/tonvask-launch", addlib = prefix + "/bin/tonvask-addlib";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string home = dir.path + "/home";
        std::filesystem::create_directories(home);
        const std::string mount =
            c.mount[0] ? std::string("mount -t tmpfs ") + c.mount + " tmpfs '" + home + "' && " : "";
        const std::string homeVariable = c.home[0] ? c.home : home;
        std::string expected = c.said;
        for (size_t at; (at = expected.find("HOME/")) != std::string::npos;) expected.replace(at, 4, home);
        struct Run {
            std::string command, line;
        } runs[] = {{launcher + " --prepare", "tonvask-launch: " + expected},
                    {addlib + " Mine /nowhere", "tonvask-addlib: your Tonvask folder cannot be made: " +
                                                    expected + " (or name a folder with -C)"}};
        for (const Run& run : runs) {
            SCOPED_TRACE(run.command);
            std::string out = runCommand("cd '" + dir.path + "' && unshare --mount sh -c \"" + mount +
                                         "env -u XDG_DATA_HOME HOME='" + homeVariable + "' " + run.command +
                                         " 2>&1 >/dev/null; echo status=\\$?; find '" + home +
                                         "' -name tonvask -o -name '.tonvask-copy.*'\"");
            // One line, and nothing is left: no folder half made, no hidden copy.
            EXPECT_EQ(out, run.line + "\nstatus=1\n");
        }
        std::filesystem::remove_all(home);
    }
}

// Under ./run the program lies in the build folder: its manual is the one
// in the sources it was built from.
TEST(Manual, TheBuildsProgramNamesTheSourceManual) {
    EXPECT_EQ(manualAddressFor(BUILD),
              "file://" + std::filesystem::canonical(SOURCE + "/docs/manual.md").string());
}

// The package as a user meets it: built and checked here, then installed,
// started, removed and purged by the test below inside a disposable copy of
// the system (tests/disposable-root), so the host's /usr and package
// database never change. It runs once, in the plain build.
const char DEB_VARIABLE[] = "TONVASK_TEST_DEB";

TEST(Package, InstallsUnderUsrPlaysAndLeavesNothingBehind) {
    if (std::getenv(DEB_VARIABLE)) GTEST_SKIP() << "this is the copy inside the disposable root";
    if (SANITIZED) GTEST_SKIP() << "the package is built from the plain build";
    const std::string root = SOURCE + "/tests/disposable-root";
    const char* missing = geteuid() != 0 ? "installing a package, even in a disposable root, needs root"
                          : shell("'" + root + "' --probe") != 0
                              ? "no disposable root here (it needs mount namespaces and overlays)"
                              : nullptr;
    // Where the package must be proven (a release stage of ./check), what
    // would skip it elsewhere fails it.
    if (missing && std::getenv("TONVASK_PROVE_PACKAGE")) FAIL() << missing;
    if (missing) GTEST_SKIP() << missing;
    TempDir dir;
    ASSERT_EQ(shell("cpack -G DEB --config '" + BUILD + "/CPackConfig.cmake' -B '" + dir.path + "'"), 0);
    std::string deb = runCommand("ls '" + dir.path + "'/*.deb");
    ASSERT_FALSE(deb.empty());
    deb = deb.substr(0, deb.find('\n'));

    // lintian's scratch files go to the test's folder, not the machine's /tmp.
    std::string lint = runCommand("TMPDIR='" + dir.path + "' lintian --fail-on error,warning '" + deb +
                                  "' 2>&1; echo status=$?");
    EXPECT_EQ(lint.substr(lint.rfind("status=")), "status=0\n") << lint;
    for (const std::string& line : lines(lint))
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;

    // The version names the release it was built on (testing and unstable:
    // the coming release's number, then the suite) and sorts after every
    // package of the release before and before every one of the release after.
    std::string version = runCommand("dpkg-deb -f '" + deb + "' Version");
    std::smatch release;
    ASSERT_TRUE(std::regex_match(
        version, release,
        std::regex(std::string("^") + TONVASK_VERSION_TEXT + "-1\\+deb([0-9]+)(~[a-z]+)?\n$")))
        << version;
    version.pop_back();
    const int number = std::stoi(release[1]);
    const std::string before = std::string(TONVASK_VERSION_TEXT) + "-1+deb" + std::to_string(number - 1);
    const std::string after = std::string(TONVASK_VERSION_TEXT) + "-1+deb" + std::to_string(number + 1);
    EXPECT_EQ(shell("dpkg --compare-versions '" + version + "' gt '" + before +
                    "' && dpkg --compare-versions '" + version + "' lt '" + after + "'"),
              0)
        << version << " between " << before << " and " << after;

    std::string depends = runCommand("dpkg-deb -f '" + deb + "' Depends");
    for (const char* lib : {"libopenal", "libalut", "libglut", "libglu", "libsndfile"})
        EXPECT_NE(depends.find(lib), std::string::npos) << lib << " in " << depends;
    EXPECT_EQ(runCommand("dpkg-deb -f '" + deb + "' Maintainer").find("localhost"), std::string::npos);
    // Every file under /usr; what it installs, to look for after the purge.
    std::vector<std::string> files;
    for (const std::string& line : lines(runCommand("dpkg-deb -c '" + deb + "'"))) {
        std::string path = line.substr(line.find("./") + 1);
        path = path.substr(0, path.find(" -> "));
        if (path == "/") continue;
        EXPECT_EQ(path.rfind("/usr/", 0), 0u) << path;
        if (path.back() != '/') files.push_back(path);
    }
    for (const char* f : {"/usr/share/doc/tonvask/copyright", "/usr/share/doc/tonvask/changelog.Debian.gz",
                          "/usr/share/man/man1/tonvask.1.gz", "/usr/share/man/man1/tonvask-launch.1.gz",
                          "/usr/share/man/man1/tonvask-addlib.1.gz", "/usr/lib/tonvask/alsoft.conf"})
        EXPECT_NE(std::find(files.begin(), files.end(), f), files.end()) << f;

    // Files the package installs, for the test inside to look for after the purge.
    std::string list;
    for (const std::string& f : files) list += f + "\n";
    writeFile(dir.path + "/files", list);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string inside = "'" + root + "' '" + dir.path + "/root' env " + DEB_VARIABLE + "='" + deb + "' '" +
                         self + "' --gtest_filter='PackageInDisposableRoot.*' 2>&1";
    std::string output = runCommand(inside + "; echo status=$?");
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.substr(output.rfind("status=")), "status=0\n") << output;
}

// Inside the disposable root, with the package built above: installed with
// apt-get, started from its desktop entry by an ordinary user and heard,
// removed and purged, leaving nothing of its own.
TEST(PackageInDisposableRoot, InstallStartRemovePurge) {
    const char* variable = std::getenv(DEB_VARIABLE);
    if (!variable) GTEST_SKIP() << "run by the package test, inside a disposable root";
    const std::string deb = variable;
    std::vector<std::string> files =
        lines(readFile(std::filesystem::path(deb).parent_path().string() + "/files"));
    ASSERT_EQ(shell("DEBIAN_FRONTEND=noninteractive apt-get install -y '" + deb + "'"), 0);
    for (const char* page : {"tonvask", "tonvask-launch", "tonvask-addlib"})
        EXPECT_NE(runCommand(std::string("man -w ") + page + " 2>&1"), "") << page;
    EXPECT_NE(runCommand("MANWIDTH=80 man tonvask-addlib 2>/dev/null").find("natural name"),
              std::string::npos);
    EXPECT_EQ(manualAddressFor("/usr/lib/tonvask"), "file:///usr/share/doc/tonvask/manual.md");
    expectWrittenForAnInstall(readFile("/usr/share/doc/tonvask/manual.md"));
    // Software centres find it.
    expectValidMetainfo(std::string("/usr/share/metainfo/") + APP_ID + ".metainfo.xml");
    shell("appstreamcli refresh-cache --force");
    EXPECT_NE(runCommand(std::string("appstreamcli get ") + APP_ID + " 2>&1").find("Tonvask"),
              std::string::npos);

    // An ordinary user starts it as the desktop entry does and hears a demo note.
    std::string entry = readFile(std::string("/usr/share/applications/") + APP_ID + ".desktop");
    std::string exec = entry.substr(entry.find("\nExec=") + 6);
    exec = exec.substr(0, exec.find('\n'));
    // Its home lies where any user may reach it, not in this run's private folder.
    const int nobody = 65534;
    char pattern[] = "/tmp/tonvask-user.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string home = pattern;
    struct RemoveHome {
        std::string path;
        ~RemoveHome() { std::filesystem::remove_all(path); }
    } removeHome{home};
    ASSERT_EQ(chown(home.c_str(), nobody, nobody), 0);
    std::string heard = home + "/heard.wav";
    std::string conf = waveBackendConf(home, heard);
    ASSERT_EQ(chown(conf.c_str(), nobody, nobody), 0);
    Program p;
    ASSERT_TRUE(startCommand(
        p, home, {exec}, {"HOME=" + home, "XDG_DATA_HOME", "ALSOFT_DRIVERS", "ALSOFT_CONF=" + conf}, nobody));
    ASSERT_TRUE(waitConsole(p, "Press Enter", 20)) << exec << ": " << p.output;
    ASSERT_EQ(write(p.pty, "\n", 1), 1);
    ASSERT_TRUE(waitForWindow(p)) << p.output;
    click(p, 50, 585);   // Library
    click(p, 400, 135);  // Sine
    ASSERT_TRUE(waitConsole(p, "Loading Complete|", 10)) << p.output;
    ASSERT_TRUE(playAndHear(p, "h", heard)) << "no demo note heard";  // A4
    Pcm pcm;
    ASSERT_TRUE(readWav(heard, pcm));
    std::vector<float> x = mono(pcm);
    auto spans = soundSpans(x, pcm.rate, 0.02);
    ASSERT_FALSE(spans.empty());
    EXPECT_NEAR(dominantFrequency(x, pcm.rate, spans[0].first, spans[0].first + pcm.rate / 4), 440.0, 3.0);
    click(p, 680, 585);  // Exit
    EXPECT_TRUE(waitExit(p, 20));
    const std::string user = home + "/.local/share/tonvask";
    std::string registration = readFile(user + "/tvlibs.dll");
    EXPECT_EQ(registration, REGISTRATION);

    // Removed, and (installed again) purged: nothing of it is left, and
    // the user's folder is theirs, untouched.
    for (const char* how : {"remove", "purge"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "purge") {
            ASSERT_EQ(shell("DEBIAN_FRONTEND=noninteractive apt-get install -y '" + deb + "'"), 0);
        }
        ASSERT_EQ(shell(std::string("DEBIAN_FRONTEND=noninteractive apt-get ") + how + " -y tonvask"), 0);
        EXPECT_EQ(runCommand("dpkg-query -W -f='${Status}' tonvask 2>/dev/null"), "");
        for (const std::string& f : files)
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(f))) << f;
        EXPECT_FALSE(std::filesystem::exists("/usr/lib/tonvask"));
        EXPECT_FALSE(std::filesystem::exists("/usr/share/tonvask"));
        EXPECT_FALSE(std::filesystem::exists("/usr/share/doc/tonvask"));
        EXPECT_EQ(readFile(user + "/tvlibs.dll"), registration);
        EXPECT_TRUE(fileExists(user + "/samples/sine/a4.wav"));
    }
}

}  // namespace
