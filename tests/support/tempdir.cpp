// Temporary folders and small file helpers for fixtures.
#include "support/tempdir.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Resolves under TONVASK_TEST_TMP when it is set, else under /tmp. A re-executed child inherits
// the environment, so it gets the same path: with the variable unset, "x" gives "/tmp/x".
std::string runPath(const std::string& name) {
    const char* base = std::getenv("TONVASK_TEST_TMP");
    return std::string(base ? base : "/tmp") + "/" + name;
}

TempDir::TempDir() {
    std::string pattern = runPath("case.XXXXXX");
    // mkdtemp replaces the six X's in `pattern` in place, so the buffer itself becomes the
    // folder's name.
    path = mkdtemp(pattern.data()) ? pattern : std::string();
    // Taken before the change of folder so the destructor can return to it.
    previous = fs::current_path().string();
    fs::current_path(path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overloads keep the destructor from throwing. Leaving first means the process
    // is no longer standing inside the tree it removes.
    fs::current_path(previous, ec);
    fs::remove_all(path, ec);
}

SharedDir::SharedDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
    path = mkdtemp(pattern.data()) ? pattern : std::string();
    // mkdtemp makes the folder 0700, so other users could not reach anything inside without this
    // widening.
    if (!path.empty()) fs::permissions(path, fs::perms(0755));
}

SharedDir::~SharedDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
}

void writeFile(const std::string& path, const std::string& content) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path) { return fs::exists(path); }

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Each search resumes past the whole match, so matches never overlap: "aaaa" holds "aa" twice,
    // not three times.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string testName(std::string text) {
    // The cast is needed because std::isalnum on a negative char, as a byte of UTF-8 gives, is
    // undefined behaviour.
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return text;
}
