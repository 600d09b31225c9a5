// Writers of one registration file at once: two tonvask-addlib runs, a
// tonvask-addlib beside the catalogue's own add_Lib and rev_lib in another
// process, and two windows, one removing from a Remove Library list the
// other changed. Every writer that says it registered or removed a library
// did, every one that refused changed nothing, and no library folder is
// left without its registration.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "platform/console.hpp"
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
    std::vector<std::pair<int, std::string>> addAtOnce(const std::string& folder,
                                                       const std::vector<std::string>& names) {
        std::string command;
        for (size_t i = 0; i < names.size(); ++i)
            command += "('" TONVASK_ADDLIB "' -C '" + folder + "' " + names[i] + " '" + pack + "' >'" +
                       folder + "/out" + std::to_string(i) + "' 2>&1; echo $? >'" + folder + "/rc" +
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

// Window A lists Sine, Strings, Drums; window B removes Sine; in A the user
// clicks the row that shows Strings. Strings goes, or nothing does: never
// Drums, which moved into that row's place in the file.
TEST(TwoWindows, AStaleRemoveRowRemovesWhatItShowedOrNothing) {
    TempDir dir;
    writeFile("tvlibs.dll", " 3\n Sine\n Strings\n Drums\n libs/sine\n libs/strings\n libs/drums\n");
    Program a, b;
    ASSERT_TRUE(startProgram(a, dir.path));
    ASSERT_TRUE(waitForWindow(a)) << a.output;
    ASSERT_TRUE(startProgram(b, dir.path));
    ASSERT_TRUE(waitForWindow(b, 20, a.window)) << b.output;
    const int rmvLib[] = {350, 585}, rows[] = {135, 160};  // the menu button; rows 0 and 1
    click(a, rmvLib[0], rmvLib[1]);
    click(b, rmvLib[0], rmvLib[1]);
    b.output.clear();
    click(b, 400, rows[0]);  // B removes Sine
    // The banner comes before the rewrite: wait for the file itself.
    for (int i = 0; i < 200 && registered(dir.path).size() != 2; ++i) readConsole(b, 0.1);
    ASSERT_EQ(registered(dir.path), (std::set<std::string>{"Strings", "Drums"})) << b.output;
    a.output.clear();
    click(a, 400, rows[1]);  // A's row 1 still shows Strings
    ASSERT_TRUE(waitConsole(a, "The library list has changed; nothing was removed.", 10)) << a.output;
    EXPECT_EQ(registered(dir.path), (std::set<std::string>{"Strings", "Drums"}));
    stopProgram(a);
    stopProgram(b);
}

}  // namespace
