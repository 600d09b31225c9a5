// The writers' lock on the registration file: an flock on a lock file of
// its own beside the file a rewrite replaces (tvlibs.dll, or the file it
// links to), held from before a writer's scan until its rewrite has been
// renamed into place. Readers take no lock: the rewrite's rename shows
// them the old file or the new one, never a mix. A writer that cannot take
// the lock writes nothing. Held again by the same process (tonvask-addlib
// around addLibrary), it only counts.
#include "catalogue/writer_lock.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalogue/format.hpp"
#include "catalogue/save.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

// How long a writer waits for another: a rewrite takes milliseconds, so
// a lock held longer belongs to a writer that is stuck.
constexpr double WAIT_SECONDS = 5;

static int lockFd = -1;       // the descriptor holding the lock, or -1
static int depth = 0;         // holds not yet released
static std::string lockPath;  // the lock file held

// Who a file or folder belongs to, by name where the system knows one.
static std::string ownerName(uid_t uid) {
    if (const passwd* user = getpwuid(uid)) return user->pw_name;
    return "user " + std::to_string(uid);
}

// Why the lock file at `path` cannot be used (open's `error`, or 0 for
// something that is no regular file), and what this user can do about
// it: in a shared folder with the sticky bit only its owner, the folder's
// owner or root may remove another's file, so the advice names them.
static std::string blockedBecause(const std::string& path, int error) {
    struct stat found, folder;
    const std::string where = folderOf(path);
    if (lstat(path.c_str(), &found) != 0 || stat(where.c_str(), &folder) != 0) {
        return std::string("(") + std::strerror(error) + "); nothing was changed. " +
               "Check that this folder may be written, then try again";
    }
    const std::string maker = ownerName(found.st_uid);
    std::string what =
        S_ISLNK(found.st_mode)    ? "it is a link, made by " + maker
        : S_ISDIR(found.st_mode)  ? "it is a folder, made by " + maker
        : S_ISFIFO(found.st_mode) ? "it is a FIFO, made by " + maker
        : !S_ISREG(found.st_mode)
            ? "it is not a regular file, made by " + maker
            : "it belongs to " + maker + " and may not be opened by you (" + std::strerror(error) + ")";
    const uid_t me = geteuid();
    const bool removable =
        access(where.c_str(), W_OK | X_OK) == 0 &&
        (!(folder.st_mode & S_ISVTX) || me == 0 || found.st_uid == me || folder.st_uid == me);
    const std::string owner = ownerName(folder.st_uid);
    std::string advice =
        removable        ? "Remove it and try again"
        : owner == maker ? "Ask " + maker + ", who made it and owns this folder, to remove it, then try again"
                         : "Ask " + maker + ", who made it, or " + owner +
                               ", who owns this folder, to remove it, then try again";
    return "(" + what + "); nothing was changed. " + advice;
}

std::string holdRegistration() {
    if (depth > 0) {
        ++depth;
        return "";
    }
    std::string path = besideRegistration(REGISTRATION_LOCK);
    int fd = lockFile(path.c_str(), WAIT_SECONDS);
    if (fd == -1) {
        return std::string("Another program is changing ") + REGISTRATION_FILE +
               "; nothing was changed. Try again in a moment";
    }
    if (fd < 0)
        return "The writers' lock " + visible(path.c_str()) + " cannot be used " +
               blockedBecause(path, errno);
    lockFd = fd;
    lockPath = path;
    depth = 1;
    return "";
}

void releaseRegistration() {
    if (depth == 0 || --depth > 0) return;
    unlockFile(lockPath.c_str(), lockFd);
    lockFd = -1;
}
