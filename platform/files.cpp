// Files through their descriptors: a path is opened once and everything
// else is asked of what was opened, so nothing can change between a check
// and a read. Locks are flock's: held by an open file, let go when it is
// closed, even by a process that dies.
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

// The descriptor if it is a regular file's; else it is closed, and -1 with
// errno 0 says "not a regular file".
static int keepIfRegular(int fd) {
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
    close(fd);
    errno = 0;
    return -1;
}

int openRegularFile(const char* path) {
    if (!path) return -1;
    // Something else is never opened at all: opening a FIFO, even without
    // blocking, lets a program waiting to write into it go on.
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        errno = 0;
        return -1;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || keepIfRegular(fd) < 0) return -1;
    // A regular file never blocks; readers get an ordinary descriptor.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string notRegularText(const char* path) {
    struct stat info;
    if (!path || stat(path, &info) != 0 || S_ISREG(info.st_mode)) return "";
    if (S_ISFIFO(info.st_mode)) return "it is a FIFO";
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "it is a device";
    if (S_ISSOCK(info.st_mode)) return "it is a socket";
    return "it is no regular file";
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The lock file is removed as the lock is let go, so a folder keeps no
// trace of it; a waiter that then wins the lock on the removed file sees
// that the path no longer names what it holds, and tries again.
//
// The file is opened without following a link (none is ever made at a
// link's target), without blocking (a FIFO would), and only made where
// nothing is: in a folder two users share, the kernel refuses to open
// another user's file with O_CREAT there, and a read-only descriptor of it
// locks just as well, since flock asks for no write permission.
static int openLock(const char* path) {
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (;;) {
        int fd = open(path, O_RDWR | flags);
        if (fd < 0 && errno == EACCES) fd = open(path, O_RDONLY | flags);
        if (fd < 0 && errno == ENOENT) {
            fd = open(path, O_RDWR | O_CREAT | O_EXCL | flags, 0666);
            if (fd < 0 && errno == EEXIST) continue;  // made by another writer meanwhile
        }
        return fd < 0 ? -1 : keepIfRegular(fd);
    }
}

int lockFile(const char* path, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int fd = openLock(path);
        if (fd < 0) return -2;
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= end) {
                close(fd);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        struct stat held, named;
        if (fstat(fd, &held) == 0 && lstat(path, &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return fd;
        close(fd);
        if (std::chrono::steady_clock::now() >= end) return -1;
    }
}

void unlockFile(const char* path, int fd) {
    if (fd < 0) return;
    // Another user's lock file in a shared folder cannot be removed; it
    // stays, and serves the next writer just as well.
    unlink(path);
    close(fd);
}

bool syncPath(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    bool synced = fsync(fd) == 0;
    int error = errno;
    close(fd);
    errno = error;
    return synced;
}
