// The writers' lock on the registration file: an flock on a lock file of
// its own beside the file a rewrite replaces (tvlibs.dll, or the file it
// links to), held from before a writer's scan until its rewrite has been
// renamed into place. Readers take no lock: the rewrite's rename shows
// them the old file or the new one, never a mix. A writer that cannot take
// the lock writes nothing. Held again by the same process (tonvask-addlib
// around addLibrary), it only counts.
#include "catalogue/writer_lock.hpp"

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
    if (fd < 0) {
        const int error = errno;
        std::string why = error == 0       ? "it is not a regular file"
                          : error == ELOOP ? "it is a link"
                                           : std::strerror(error);
        return "The writers' lock " + visible(path.c_str()) + " cannot be used (" + why +
               "); nothing was changed. " +
               (error == 0 || error == ELOOP ? "Remove it and try again"
                                             : "Check that this folder may be written, then try again");
    }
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
