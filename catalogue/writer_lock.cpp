// The writers' lock on the registration file: an flock on a lock file of
// its own beside it, held from before a writer's scan until its rewrite
// has been renamed into place. Readers take no lock: the rewrite's rename
// shows them the old file or the new one, never a mix. Held again by the
// same process (tonvask-addlib around add_Lib), it only counts.
#include "catalogue/writer_lock.hpp"

#include "catalogue/format.hpp"
#include "platform/files.hpp"

// How long a writer waits for another: a rewrite takes milliseconds, so
// a lock held longer belongs to a writer that is stuck.
constexpr double WAIT_SECONDS = 5;

static int lockFd = -1;  // the descriptor holding the lock, or -1
static int depth = 0;    // holds not yet released

std::string holdRegistration() {
    if (depth > 0) {
        ++depth;
        return "";
    }
    int fd = lockFile(REGISTRATION_LOCK, WAIT_SECONDS);
    if (fd == -1) {
        return std::string("Another program is changing ") + REGISTRATION_FILE +
               "; nothing was changed. Try again in a moment";
    }
    // A folder where no lock file can be made is one where the registration
    // file cannot be replaced either: the rewrite itself then says why.
    lockFd = fd;
    depth = 1;
    return "";
}

void releaseRegistration() {
    if (depth == 0 || --depth > 0) return;
    unlockFile(REGISTRATION_LOCK, lockFd);
    lockFd = -1;
}
