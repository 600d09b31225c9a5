// Writers of one registration file at once: two tonvask-addlib runs, a
// tonvask-addlib beside the catalogue's own add_Lib and rev_lib in another
// process, and two windows, one removing from a Remove Library list the
// other changed. Every writer that says it registered or removed a library
// did, every one that refused changed nothing, and no library folder is
// left without its registration.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "shell/state.hpp"
#include "support/program.hpp"
#include "support/tempdir.hpp"
#include "support/wav.hpp"

namespace fs = std::filesystem;

namespace {

const char BEFORE[] = " 1\n Old\n libs/old\n";  // a library registered before the writers start

// The names the registration file holds now.
std::set<std::string> registered(const std::string& folder) {
    std::istringstream in(readFile(folder + "/tvlibs.dll"));
    int count = 0;
    in >> count;
    std::set<std::string> names;
    for (std::string name; count-- > 0 && in >> name;) names.insert(name);
    return names;
}

// Everything in libs/ (hidden staging folders included) that no registered
// library accounts for; and whether the writers' lock file was left.
std::vector<std::string> leftovers(const std::string& folder) {
    std::set<std::string> names = registered(folder);
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder + "/libs", error)) {
        std::string name = entry.path().filename().string();
        if (name == "old") continue;
        bool claimed = false;
        for (const std::string& n : names) {
            std::string slug = n;
            for (char& c : slug) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            claimed = claimed || slug == name;
        }
        if (!claimed) left.push_back("libs/" + name);
    }
    if (fileExists(folder + "/.tvlibs.lock")) left.push_back(".tvlibs.lock");
    return left;
}

class Writers : public ::testing::Test {
  protected:
    TempDir dir;
    const std::string pack = dir.path + "/pack";
    void SetUp() override {
        fs::create_directories(pack);
        writeSineWav(pack + "/1.wav", 440, 0.05);
        writeSineWav(pack + "/2.wav", 550, 0.05);
    }
    // A fresh working folder for one round.
    std::string round(int r) {
        std::string folder = dir.path + "/round" + std::to_string(r);
        writeFile(folder + "/tvlibs.dll", BEFORE);
        writeFile(folder + "/libs/old", "");
        return folder;
    }
    // tonvask-addlib for each name at once in `folder`; their exit statuses
    // and what they printed, in the order of the names.
    // Each run may start under `wrapper` (a command that runs the rest).
    std::vector<std::pair<int, std::string>> addAtOnce(const std::string& folder,
                                                       const std::vector<std::string>& names,
                                                       const std::string& wrapper = "") {
        std::string command;
        for (size_t i = 0; i < names.size(); ++i)
            command += "(" + wrapper + "'" TONVASK_ADDLIB "' -C '" + folder + "' " + names[i] + " '" + pack +
                       "' >'" + folder + "/out" + std::to_string(i) + "' 2>&1; echo $? >'" + folder + "/rc" +
                       std::to_string(i) + "') & ";
        runCommand(command + "wait");
        std::vector<std::pair<int, std::string>> results;
        for (size_t i = 0; i < names.size(); ++i) {
            std::string rc = readFile(folder + "/rc" + std::to_string(i));
            results.push_back(
                {rc.empty() ? -1 : std::stoi(rc), readFile(folder + "/out" + std::to_string(i))});
        }
        return results;
    }
};

TEST_F(Writers, TwoAddlibsWithDifferentNamesBothRegister) {
    for (int r = 0; r < 25; ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        std::string folder = round(r);
        auto results = addAtOnce(folder, {"Alpha", "Beta"});
        for (const auto& [status, output] : results) EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(registered(folder), (std::set<std::string>{"Old", "Alpha", "Beta"}));
        EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
        EXPECT_TRUE(fileExists(folder + "/libs/alpha/lib") && fileExists(folder + "/libs/beta/lib"));
    }
}

// Every run registers: four in PID namespaces of their own, as sandboxes
// and containers run them, each its process number 1 there; and eight
// first additions at once into a folder that has no libs/ yet, each
// making libs/ or finding it made.
TEST_F(Writers, RunsInPidNamespacesAndFirstAdditionsAtOnceAllRegister) {
    struct Case {
        const char* label;
        const char* wrapper;
        int runs;
        bool fresh;  // a folder with no libs/ and nothing registered
    };
    const bool namespaces = geteuid() == 0 && runCommand("unshare --pid --fork true 2>&1; echo $?") == "0\n";
    for (const Case& c : {Case{"PID namespaces of their own", "unshare --pid --fork ", 4, false},
                          Case{"first additions", "", 8, true}}) {
        SCOPED_TRACE(c.label);
        if (c.wrapper[0] && !namespaces) continue;  // PID namespaces need root
        std::string folder = round(c.fresh ? 1 : 0);
        if (c.fresh) {
            fs::remove_all(folder + "/libs");
            writeFile(folder + "/tvlibs.dll", " 0\n");
        }
        std::vector<std::string> names;
        std::set<std::string> expected = c.fresh ? std::set<std::string>{} : std::set<std::string>{"Old"};
        for (int i = 0; i < c.runs; ++i) {
            names.push_back("R" + std::to_string(i));
            expected.insert(names.back());
        }
        for (const auto& [status, output] : addAtOnce(folder, names, c.wrapper))
            EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(registered(folder), expected);
        EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
    }
}

// SIGINT while a run places and registers its library is held back until
// what was done has been said: a run that registered always says so, one
// that did not never does and leaves nothing. The test holds the writers'
// lock while the run copies, lets go, and interrupts it a moment later.
TEST_F(Writers, AnInterruptionDuringThePlacementNeverHidesARegistration) {
    for (int delayUs : {0, 500, 1000, 2000, 3000, 5000, 8000, 12000, 20000}) {
        SCOPED_TRACE(delayUs);
        std::string folder = round(10 + delayUs);
        const std::string lockPath = folder + "/.tvlibs.lock", out = folder + "/out";
        int lock = lockFile(lockPath.c_str(), 5);
        ASSERT_GE(lock, 0);
        pid_t child = fork();
        if (child == 0) {
            int said = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(said, 1);
            dup2(said, 2);
            execl(TONVASK_ADDLIB, TONVASK_ADDLIB, "-C", folder.c_str(), "Late", pack.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // The copy is whole once its library file is there; the run then
        // waits for the lock.
        bool copied = false;
        for (int i = 0; i < 20000 && !copied; ++i) {
            for (const auto& e : fs::directory_iterator(folder + "/libs"))
                copied = copied || fs::exists(e.path() / "lib");
            if (!copied) usleep(500);
        }
        EXPECT_TRUE(copied);
        unlockFile(lockPath.c_str(), lock);
        usleep(delayUs);
        kill(child, SIGINT);
        int status = 0;
        waitpid(child, &status, 0);
        const bool said = readFile(out).find("Registered Late") != std::string::npos;
        EXPECT_EQ(registered(folder).count("Late") == 1, said) << readFile(out);
        EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
    }
}

TEST_F(Writers, TwoAddlibsWithTheSameNameRegisterItOnce) {
    for (int r = 0; r < 25; ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        std::string folder = round(r);
        auto results = addAtOnce(folder, {"Same", "Same"});
        int made = 0;
        for (const auto& [status, output] : results) {
            if (status == 0) {
                ++made;
            } else {
                EXPECT_EQ(status, 1) << output;
                EXPECT_NE(output.find("nothing was changed"), std::string::npos) << output;
            }
        }
        EXPECT_EQ(made, 1) << results[0].second << results[1].second;
        EXPECT_EQ(registered(folder), (std::set<std::string>{"Old", "Same"}));
        EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
    }
}

// What a lock file of the wrong kind, or another user's, does to five
// tonvask-addlib runs at once. Either every run registers its library, or
// every run refuses with the reason, naming who made what blocks it, and
// advice the folder allows, and changes nothing; never "Registered"
// without the row.
struct LockCase {
    const char* label;
    void (*prepare)(const std::string& folder, const std::string& base);  // before the runs
    bool registers;      // every run registers (else every run refuses)
    const char* reason;  // what a refusal says, within its sentence
    const char* advice;  // and what it tells the user to do
    bool asAnotherUser;  // the runs are uid 65534's, in a folder root shares with them
};

// Another user's lock file (uid 65533) in the shared folder, which has the
// sticky bit: only its maker, the folder's owner (root) or root may remove it.
void stickyWithOthers(const std::string& f) { chmod(f.c_str(), 01777); }

const LockCase LOCK_CASES[] = {
    {"nothing there", [](const std::string&, const std::string&) {}, true, "", "", false},
    {"a folder", [](const std::string& f, const std::string&) { fs::create_directory(f + "/.tvlibs.lock"); },
     false, "(it is a folder, made by root)", "Remove it and try again", false},
    {"a link to a file elsewhere",
     [](const std::string& f, const std::string& base) {
         fs::create_symlink(base + "/elsewhere", f + "/.tvlibs.lock");
     },
     false, "(it is a link, made by root)", "Remove it and try again", false},
    {"a FIFO", [](const std::string& f, const std::string&) { mkfifo((f + "/.tvlibs.lock").c_str(), 0666); },
     false, "(it is a FIFO, made by root)", "Remove it and try again", false},
    // Made by another user, as their umask leaves it: readable, not writable.
    {"another user's",
     [](const std::string& f, const std::string&) {
         writeFile(f + "/.tvlibs.lock", "");
         ASSERT_EQ(chown((f + "/.tvlibs.lock").c_str(), 65533, 65533), 0);
         chmod((f + "/.tvlibs.lock").c_str(), 0644);
     },
     true, "", "", true},
    {"another user's that no one else may open",
     [](const std::string& f, const std::string&) {
         writeFile(f + "/.tvlibs.lock", "");
         ASSERT_EQ(chown((f + "/.tvlibs.lock").c_str(), 65533, 65533), 0);
         chmod((f + "/.tvlibs.lock").c_str(), 0);
         stickyWithOthers(f);
     },
     false, "(it belongs to user 65533 and may not be opened by you (Permission denied))",
     "Ask user 65533, who made it, or root, who owns this folder, to remove it, then try again", true},
    {"another user's link",
     [](const std::string& f, const std::string& base) {
         fs::create_symlink(base + "/elsewhere", f + "/.tvlibs.lock");
         ASSERT_EQ(lchown((f + "/.tvlibs.lock").c_str(), 65533, 65533), 0);
         stickyWithOthers(f);
     },
     false, "(it is a link, made by user 65533)",
     "Ask user 65533, who made it, or root, who owns this folder, to remove it, then try again", true},
};

class LockFiles : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockFiles, EveryRunRegistersOrEveryRunRefusesWithTheReason) {
    const LockCase& c = GetParam();
    if (c.asAnotherUser && geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    // A folder any user may pass through, unlike the test's own.
    SharedDir everyones("tonvask-locks");
    ASSERT_FALSE(everyones.path.empty());
    const std::string base = everyones.path;
    const std::string pack = base + "/pack", folder = base + "/work";
    fs::create_directories(pack);
    writeSineWav(pack + "/1.wav", 440, 0.05);
    writeFile(folder + "/tvlibs.dll", BEFORE);
    writeFile(folder + "/libs/old", "");
    // Shared as a group's folder is: every user may write in it and the file.
    chmod(folder.c_str(), 0777);
    chmod((folder + "/tvlibs.dll").c_str(), 0666);
    chmod((folder + "/libs").c_str(), 0777);
    c.prepare(folder, base);
    const std::string as = c.asAnotherUser ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    std::string command;
    for (int i = 0; i < 5; ++i)
        command += "(" + as + "'" TONVASK_ADDLIB "' -C '" + folder + "' L" + std::to_string(i) + " '" + pack +
                   "' >'" + base + "/out" + std::to_string(i) + "' 2>&1; echo $? >'" + base + "/rc" +
                   std::to_string(i) + "') & ";
    runCommand(command + "wait");
    std::set<std::string> names = registered(folder);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const std::string name = "L" + std::to_string(i), out = readFile(base + "/out" + std::to_string(i));
        const bool said = out.find("Registered " + name) != std::string::npos;
        EXPECT_EQ(said, names.count(name) == 1) << out;
        EXPECT_EQ(said, c.registers) << out;
        if (!c.registers) {
            EXPECT_NE(out.find("nothing was changed"), std::string::npos) << out;
            EXPECT_NE(out.find(c.reason), std::string::npos) << out;
            EXPECT_NE(out.find(c.advice), std::string::npos) << out;
        }
    }
    if (!c.registers) {
        EXPECT_EQ(readFile(folder + "/tvlibs.dll"), BEFORE);
    }
    EXPECT_FALSE(fs::exists(base + "/elsewhere")) << "a file made at a link's target";
    std::vector<std::string> left = leftovers(folder);
    left.erase(std::remove(left.begin(), left.end(), ".tvlibs.lock"), left.end());  // the case's own
    EXPECT_EQ(left, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Writers, LockFiles, ::testing::ValuesIn(LOCK_CASES), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.label))
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name;
});

// Two working folders whose tvlibs.dll link to one file: the lock lies
// beside that file, so five runs in each at once lose nothing.
TEST_F(Writers, TwoFoldersLinkedToOneRegistrationFileShareTheLock) {
    const std::string shared = dir.path + "/shared";
    writeFile(shared + "/tvlibs.dll", BEFORE);
    std::string command;
    for (int f = 0; f < 2; ++f) {
        const std::string folder = dir.path + "/folder" + std::to_string(f);
        fs::create_directories(folder + "/libs");
        fs::create_symlink(shared + "/tvlibs.dll", folder + "/tvlibs.dll");
        for (int i = 0; i < 5; ++i)
            command += "'" TONVASK_ADDLIB "' -C '" + folder + "' F" + std::to_string(f) + "x" +
                       std::to_string(i) + " '" + pack + "' >/dev/null 2>&1 & ";
    }
    runCommand(command + "wait");
    std::set<std::string> names = registered(shared);
    EXPECT_EQ(names.size(), 11u) << readFile(shared + "/tvlibs.dll");
    EXPECT_TRUE(fs::is_symlink(dir.path + "/folder0/tvlibs.dll"));
}

// The window's own writers in a child process, adding a library and
// removing every other one through the Remove Library list, while
// tonvask-addlib adds its own. Whatever either side saw succeed is in the
// file at the end, and nothing else.
TEST_F(Writers, AddlibBesideTheWindowsAddAndRemoveLosesNothing) {
    std::string folder = round(0);
    const std::string kept = folder + "/kept-by-window";
    pid_t window = fork();
    if (window == 0) {
        if (chdir(folder.c_str()) != 0) _exit(2);
        std::string said;
        consoleCapture(&said);  // the console output is not the point here
        std::string keptNames;
        // Few enough that every library stays within the list's 13 rows.
        for (int i = 0; i < 10; ++i) {
            std::string name = "W" + std::to_string(i);
            add_Lib(name.c_str(), name.c_str());
            if (i % 2 == 0) {
                findGLUT();  // the user opens Rmv. Lib.
                for (int row = 0; row < SELECT_ROWS; ++row)
                    if (name == librarSelect[row]) rev_lib(row);
            }
            find();
            bool there = false;
            for (int k = 0; k < libs; ++k) there = there || name == lib_name[k];
            if (there) keptNames += name + "\n";
            if (there != (i % 2 == 1)) _exit(3);  // the window's own change did not hold
        }
        consoleCapture(nullptr);
        writeFile(kept, keptNames);
        _exit(0);
    }
    std::set<std::string> expected = {"Old"};
    for (int i = 0; i < 5; ++i) {
        std::string name = "A" + std::to_string(i);
        std::string out =
            runCommand("'" TONVASK_ADDLIB "' -C '" + folder + "' " + name + " '" + pack + "' 2>&1");
        if (out.find("Registered " + name) != std::string::npos) expected.insert(name);
    }
    int status = 0;
    waitpid(window, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window's writer: " << status;
    std::istringstream in(readFile(kept));
    for (std::string name; in >> name;) expected.insert(name);
    EXPECT_EQ(expected.size(), 1u + 5u + 5u) << "every addition reported as made";
    EXPECT_EQ(registered(folder), expected);
    EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
}

// Window A lists three libraries; window B removes the first; in A the
// user clicks a row that still shows a library. That library goes, or
// nothing does: never the one that moved into that row's place in the
// file, even where it has the same name.
struct StaleRow {
    const char* label;
    std::string before;            // the registration file both windows list
    int removedByB, clickedInA;    // rows
    std::set<std::string> afterB;  // the names once B has removed its row
};

class TwoWindows : public ::testing::TestWithParam<StaleRow> {};

TEST_P(TwoWindows, AStaleRemoveRowRemovesWhatItShowedOrNothing) {
    const StaleRow& c = GetParam();
    TempDir dir;
    writeFile("tvlibs.dll", c.before);
    Program a, b;
    ASSERT_TRUE(startProgram(a, dir.path));
    ASSERT_TRUE(waitForWindow(a)) << a.output;
    ASSERT_TRUE(startProgram(b, dir.path));
    ASSERT_TRUE(waitForWindow(b, 20, a.window)) << b.output;
    const int rmvLib[] = {350, 585}, rows[] = {135, 160};  // the menu button; rows 0 and 1
    click(a, rmvLib[0], rmvLib[1]);
    click(b, rmvLib[0], rmvLib[1]);
    b.output.clear();
    const std::string before = readFile("tvlibs.dll");
    click(b, 400, rows[c.removedByB]);
    // The banner comes before the rewrite: wait for the file itself.
    for (int i = 0; i < 200 && readFile("tvlibs.dll") == before; ++i) readConsole(b, 0.1);
    const std::string afterB = readFile("tvlibs.dll");
    ASSERT_EQ(registered(dir.path), c.afterB) << b.output;
    a.output.clear();
    click(a, 400, rows[c.clickedInA]);
    ASSERT_TRUE(waitConsole(a, "The library list has changed; nothing was removed.", 10)) << a.output;
    EXPECT_EQ(readFile("tvlibs.dll"), afterB);
    stopProgram(a);
    stopProgram(b);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, TwoWindows,
    ::testing::Values(
        // A's row 1 still shows Strings, and Drums has moved there.
        StaleRow{"OtherNames",
                 " 3\n Sine\n Strings\n Drums\n libs/sine\n libs/strings\n libs/drums\n",
                 0,
                 1,
                 {"Strings", "Drums"}},
        // Two of one name (a file written by hand): A's row 0 still shows
        // the first Piano, and the second has moved there.
        StaleRow{
            "SameName", " 3\n Piano\n Piano\n Drums\n libs/a\n libs/b\n libs/d\n", 0, 0, {"Piano", "Drums"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
