// The hidden copy a new library is made in: a folder in libs/ with a name
// of its own, filled and flushed before the writers' lock is taken, and
// renamed into place under it. Another user may rename entries in libs/
// (a shared folder, or one writable by all without the sticky bit), so
// nothing here goes through a name that could have changed: libs/ and the
// copy are opened once, without following links, every file is made in
// the copy's descriptor with O_EXCL, and libs/ is seen to hold the copy
// under its name before it is renamed. A copy belongs to the run holding
// an flock on it, so a sweep can tell a live one from a dead one in any
// PID namespace. Whatever ends the run, the copy goes: SIGINT, SIGTERM and
// SIGHUP remove it at once; after SIGKILL or a power cut, the next
// tonvask-addlib or launcher start removes it.
#include "addlib/hidden_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "catalogue/format.hpp"

static const char COPY_PREFIX[] = ".tonvask-copy.";
// In the copy until the library is registered: a placed library that still
// holds it was never registered, and the next run may take it away.
static const char UNREGISTERED_MARK[] = ".unregistered";
static const char LIBS[] = "libs";  // LIBS_FOLDER without its slash, for the calls that take a name

// What the signal handler needs, in plain arrays and descriptors: a
// handler may call unlinkat and fstatat, never anything that allocates.
constexpr int MAX_FILES = 16;
constexpr size_t MAX_NAME = 256;
static char doomedFiles[MAX_FILES][MAX_NAME];
static int doomedCount = 0;
static char copyName[MAX_NAME];  // the copy's name in libs/: hidden, then the library's
static int libsFd = -1, copyFd = -1;
static dev_t copyDev, libsDev;
static ino_t copyIno, libsIno;
static bool madeLibs = false;
static volatile sig_atomic_t armed = 0;
static const int INTERRUPTIONS[] = {SIGINT, SIGTERM, SIGHUP};

// Whether `name` in the folder `dir` is, without following a link, the
// object (dev, ino).
static bool isSame(int dir, const char* name, dev_t dev, ino_t ino) {
    struct stat st;
    return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// The copy's files, the copy if libs/ still holds it under its name, and
// libs/ if this run made it and it is empty; safe in a signal handler.
static void removeCopyNow() {
    for (int i = 0; i < doomedCount; ++i) unlinkat(copyFd, doomedFiles[i], 0);
    if (isSame(libsFd, copyName, copyDev, copyIno)) unlinkat(libsFd, copyName, AT_REMOVEDIR);
    if (madeLibs && isSame(AT_FDCWD, LIBS, libsDev, libsIno)) unlinkat(AT_FDCWD, LIBS, AT_REMOVEDIR);
}

static void removeCopyAndDie(int sig) {
    if (armed) removeCopyNow();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Removes `name` in `dir` and everything below it, never through a link
// (a link is removed as itself). False when something stays.
static bool removeTree(int dir, const char* name) {
    int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return unlinkat(dir, name, 0) == 0 || errno == ENOENT;
    bool whole = true;
    if (DIR* d = fdopendir(dup(fd))) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            whole = removeTree(fd, e->d_name) && whole;
        }
        closedir(d);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !isSame(dir, name, st.st_dev, st.st_ino)) whole = false;
    close(fd);
    return whole && unlinkat(dir, name, AT_REMOVEDIR) == 0;
}

// libs/ opened, made first where it is missing; another run may make it
// or remove it (empty) meanwhile, so a few tries.
static std::string openLibs() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        bool made = mkdir(LIBS, 0755) == 0;
        if (!made && errno != EEXIST)
            return std::string(LIBS_FOLDER) + " cannot be made (" + std::strerror(errno) + ")";
        libsFd = open(LIBS, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (libsFd >= 0) {
            struct stat st;
            fstat(libsFd, &st);
            libsDev = st.st_dev, libsIno = st.st_ino;
            madeLibs = made;
            return "";
        }
        if (errno == ELOOP || errno == ENOTDIR)
            return std::string(LIBS_FOLDER) + (errno == ELOOP ? " is a link" : " is not a folder") +
                   ", and libraries are made only in a folder of the working folder";
        if (errno != ENOENT)
            return std::string(LIBS_FOLDER) + " cannot be opened (" + std::strerror(errno) + ")";
    }
    return std::string(LIBS_FOLDER) + " keeps disappearing";
}

// A hidden folder in libs/, opened and locked by this run before anyone
// could take it for a dead run's: one a sweep took meanwhile is no longer
// under its name, and another is made.
static std::string makeLockedCopy() {
    std::random_device random;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::snprintf(copyName, sizeof copyName, "%s%08x", COPY_PREFIX, static_cast<unsigned>(random()));
        if (mkdirat(libsFd, copyName, 0777) != 0) {
            if (errno == EEXIST) continue;
            const int error = errno;
            std::string why =
                std::string("a folder cannot be made in ") + LIBS_FOLDER + " (" + std::strerror(error) + ")";
            errno = error;
            return why;
        }
        copyFd = openat(libsFd, copyName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (copyFd >= 0 && flock(copyFd, LOCK_EX | LOCK_NB) == 0 && fstat(copyFd, &st) == 0 &&
            isSame(libsFd, copyName, st.st_dev, st.st_ino)) {
            copyDev = st.st_dev, copyIno = st.st_ino;
            return "";
        }
        if (copyFd >= 0) close(copyFd);
        copyFd = -1;
    }
    errno = EAGAIN;
    return std::string("no hidden folder of its own could be kept in ") + LIBS_FOLDER;
}

void sweepHiddenCopies() {
    int libs = open(LIBS, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (libs < 0) return;
    DIR* d = fdopendir(dup(libs));
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (std::strncmp(e->d_name, COPY_PREFIX, sizeof COPY_PREFIX - 1) != 0) continue;
        int copy = openat(libs, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        // Another user's copy is theirs to remove; a locked one is in use.
        if (copy < 0 || fstat(copy, &st) != 0 || st.st_uid != geteuid() ||
            flock(copy, LOCK_EX | LOCK_NB) != 0) {
            if (copy >= 0) close(copy);
            continue;
        }
        if (!removeTree(libs, e->d_name))
            std::fprintf(stderr,
                         "tonvask-addlib: %s%s, left by a run that was stopped, could not be removed (%s)\n",
                         LIBS_FOLDER, e->d_name, std::strerror(errno));
        close(copy);
    }
    if (d) closedir(d);
    close(libs);
}

std::string beginHiddenCopy(const std::vector<std::string>& names) {
    if (names.size() + 1 > MAX_FILES) return "too many files for one library";
    doomedCount = 0;
    for (const std::string& n : names) std::snprintf(doomedFiles[doomedCount++], MAX_NAME, "%s", n.c_str());
    std::snprintf(doomedFiles[doomedCount++], MAX_NAME, "%s", UNREGISTERED_MARK);
    std::string why = openLibs();
    if (!why.empty()) return why;
    // The handler is set before the copy exists, and removes only what
    // this run made.
    struct sigaction action = {};
    action.sa_handler = removeCopyAndDie;
    sigemptyset(&action.sa_mask);
    holdInterruptions(true);
    for (int sig : INTERRUPTIONS) sigaction(sig, &action, nullptr);
    // libs/ removed by a run that made it and was refused meanwhile: made anew.
    for (int attempt = 0; attempt < 20; ++attempt) {
        why = makeLockedCopy();
        if (why.empty() || errno != ENOENT) break;
        close(libsFd);
        libsFd = -1;
        if (!(why = openLibs()).empty()) break;
    }
    armed = why.empty();
    holdInterruptions(false);
    if (why.empty()) {
        int mark = createInCopy(UNREGISTERED_MARK);
        if (mark < 0) why = std::string("the hidden copy cannot be written (") + std::strerror(errno) + ")";
        if (mark >= 0) close(mark);
    }
    if (!why.empty()) endHiddenCopy(false);
    return why;
}

int createInCopy(const char* name) {
    return openat(copyFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
}

bool syncCopy() { return fsync(copyFd) == 0; }

std::string placeCopy(const std::string& folder) {
    if (!isSame(libsFd, copyName, copyDev, copyIno))
        return std::string("its hidden copy ") + LIBS_FOLDER + copyName +
               " was moved or replaced by someone else";
    const std::string placed = LIBS_FOLDER + folder;
    if (renameat2(libsFd, copyName, libsFd, folder.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return placed + " exists already";
        return "cannot make " + placed + " (" + std::strerror(errno) + ")";
    }
    std::snprintf(copyName, sizeof copyName, "%s", folder.c_str());
    if (!isSame(libsFd, copyName, copyDev, copyIno))
        return "its hidden copy was replaced by someone else before it became " + placed;
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = fsync(libsFd) == 0 && here >= 0 && fsync(here) == 0;
    int error = errno;
    if (here >= 0) close(here);
    if (!synced) return "cannot flush " + placed + " to disk (" + std::strerror(error) + ")";
    return "";
}

void markRegistered() {
    unlinkat(copyFd, UNREGISTERED_MARK, 0);
    fsync(copyFd);
}

bool removeUnregistered(const std::string& folder) {
    int libs = open(LIBS, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (libs < 0) return false;
    int placed = openat(libs, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st, mark;
    bool removed = placed >= 0 && fstat(placed, &st) == 0 && st.st_uid == geteuid() &&
                   fstatat(placed, UNREGISTERED_MARK, &mark, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(mark.st_mode) && flock(placed, LOCK_EX | LOCK_NB) == 0 &&
                   removeTree(libs, folder.c_str());
    if (placed >= 0) close(placed);
    close(libs);
    return removed;
}

void holdInterruptions(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : INTERRUPTIONS) sigaddset(&set, sig);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

bool endHiddenCopy(bool registered) {
    bool whole = true;
    if (armed && !registered) {
        removeCopyNow();
        whole = !isSame(libsFd, copyName, copyDev, copyIno);
    }
    armed = 0;
    if (copyFd >= 0) close(copyFd);
    if (libsFd >= 0) close(libsFd);
    copyFd = libsFd = -1;
    return whole;
}
