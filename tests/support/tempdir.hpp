// A fresh temporary folder for one test, made the working folder for its
// duration and removed with everything in it afterwards.
#pragma once

#include <string>

struct TempDir {
    TempDir();   // creates it and changes into it
    ~TempDir();  // changes back and removes it
    std::string path;
    std::string previous;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// A folder in /tmp that every user may pass through (the run's own
// temporary folder is its user's alone), for a test that runs a command
// as another user; removed with everything in it afterwards. Empty `path`
// when it cannot be made.
struct SharedDir {
    explicit SharedDir(const std::string& prefix);  // /tmp/PREFIX.XXXXXX, mode 0755
    ~SharedDir();
    std::string path;
    SharedDir(const SharedDir&) = delete;
    SharedDir& operator=(const SharedDir&) = delete;
};

// A path in the test run's own temporary folder: the same in a re-executed
// death-test child, and removed with the run.
std::string runPath(const std::string& name);

void writeFile(const std::string& path, const std::string& content);  // parents made as needed
std::string readFile(const std::string& path);                        // "" when missing
bool fileExists(const std::string& path);
// How many times `what` stands in `text`, not overlapping.
size_t occurrences(const std::string& text, const std::string& what);
// A text as a test's name in a table of cases: anything but letters and
// digits made a '_'.
std::string testName(std::string text);
