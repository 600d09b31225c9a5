// The order of what a writer of the registration file does, watched from
// inside: this test program puts its own fsync, rename, unlink and flock
// in front of the C library's, records each call on the catalogue's files,
// and passes it on. So an order that matters (the new file on disk before
// it is renamed into place, the rewrite done before the writers' lock is
// let go, a lock taken on a lock file that was removed meanwhile) is
// checked every run, with no race to win.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "catalogue/format.hpp"
#include "catalogue_fixture.hpp"
#include "platform/files.hpp"
#include "support/pty.hpp"

namespace {

std::vector<std::string> calls;  // "fsync NAME", "rename NAME", "unlink NAME", "flock NAME"
bool recording = false;
// Called once right after a successful flock, then forgotten: what another
// process might do at that moment.
void (*afterFlock)() = nullptr;

// The last part of the path that `fd` or `path` names.
std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }
std::string nameOf(int fd) {
    char target[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return n > 0 ? nameOf(std::string(target, static_cast<size_t>(n))) : "?";
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    if (recording) calls.push_back("fsync " + nameOf(fd));
    return real<int (*)(int)>("fsync")(fd);
}

extern "C" int rename(const char* from, const char* to) {
    if (recording) calls.push_back("rename " + nameOf(to));
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int unlink(const char* path) {
    if (recording) calls.push_back("unlink " + nameOf(path));
    return real<int (*)(const char*)>("unlink")(path);
}

extern "C" int flock(int fd, int operation) {
    if (recording) calls.push_back("flock " + nameOf(fd));
    int result = real<int (*)(int, int)>("flock")(fd, operation);
    if (result == 0 && (operation & LOCK_EX) && afterFlock) {
        void (*hook)() = afterFlock;
        afterFlock = nullptr;
        hook();
    }
    return result;
}

namespace {

class WriterOrder : public CatalogueTest {
  protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        writeFile("tvlibs.dll", layout({"One", "Two"}, {"libs/one", "libs/two"}));
        calls.clear();
    }
    void TearDown() override { recording = false; }

    size_t indexOf(const std::string& call) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call) return i;
        return std::string::npos;
    }
    std::string trace() {
        std::string all;
        for (const std::string& c : calls) all += c + "\n";
        return all;
    }
};

// Adding and removing from the window: the new file is forced to disk
// before it is renamed over tvlibs.dll, the folder after, and the lock file
// is removed (which lets the next writer in) only once the rename is done.
TEST_F(WriterOrder, TheRewriteIsOnDiskAndInPlaceBeforeTheLockGoes) {
    for (const char* step : {"add", "remove"}) {
        SCOPED_TRACE(step);
        calls.clear();
        recording = true;
        if (std::string(step) == "add")
            add_Lib("Three", "three");
        else
            findGLUT(), rev_lib(0);  // the rows the Rmv. Lib. panel shows, then a click on the first
        recording = false;
        const size_t renamed = indexOf("rename tvlibs.dll");
        ASSERT_NE(renamed, std::string::npos) << trace();
        ASSERT_GT(renamed, 0u) << trace();
        // The file renamed is the one forced to disk just before.
        EXPECT_EQ(calls[renamed - 1].rfind("fsync ", 0), 0u) << trace();
        EXPECT_NE(calls[renamed - 1], "fsync tvlibs.dll") << "the old file, not the new one: " << trace();
        const size_t unlocked = indexOf(std::string("unlink ") + REGISTRATION_LOCK);
        ASSERT_NE(unlocked, std::string::npos) << trace();
        EXPECT_GT(unlocked, renamed) << "the lock went before the rewrite was in place: " << trace();
    }
    EXPECT_EQ(readFile("tvlibs.dll"), layout({"Two", "Three"}, {"libs/two", "libs/three"}));
}

// A writer that waited for the lock and gets it just as its holder removes
// the lock file (the holder's unlink lands between our open and our flock)
// holds a lock on a file no other writer will ever open: it must let go
// and lock the file that is there now.
TEST_F(WriterOrder, ALockOnALockFileRemovedMeanwhileIsNotKept) {
    afterFlock = +[] { real<int (*)(const char*)>("unlink")(REGISTRATION_LOCK); };
    int fd = lockFile(REGISTRATION_LOCK, 5);
    ASSERT_GE(fd, 0);
    struct stat held = {};
    struct stat named = {};
    ASSERT_EQ(fstat(fd, &held), 0);
    ASSERT_EQ(lstat(REGISTRATION_LOCK, &named), 0)
        << "no lock file is there: the lock held is on a removed one";
    EXPECT_EQ(held.st_ino, named.st_ino) << "the lock held is not on the lock file that is there";
    // And another writer cannot take it now.
    EXPECT_EQ(lockFile(REGISTRATION_LOCK, 0.05), -1);
    unlockFile(REGISTRATION_LOCK, fd);
}

}  // namespace
