// Opening files that may not be what their path promised, locking, and
// making what was written last through a power cut.
#pragma once

#include <string>

// Opens a regular file for reading, links followed, and returns its
// descriptor (close-on-exec), or -1. Anything else (a FIFO, which could
// block for good, or whose writer an open would release; a device, which
// could never end; a folder) is not opened at all; the path is opened once,
// without blocking, and checked again on the open descriptor, so no path
// can turn into one between the check and the reading. On -1, errno says
// why: open's own error, or 0 for something other than a regular file.
int openRegularFile(const char* path);
// What stands at `path` when it is no regular file, as a reason says it
// ("it is a FIFO", "it is a folder", "it is a device", ...); "" for a
// regular file or nothing at all.
std::string notRegularText(const char* path);
// A name that opens the file already open as `fd` again, for a reader
// that takes only names: /proc/self/fd/N.
std::string descriptorPath(int fd);

// Takes an exclusive advisory lock (flock) on the regular file at `path`,
// made if missing, waiting up to `seconds` for another holder to let go.
// Returns the descriptor that holds it, -1 when another process held it
// all that time, or -2 when it cannot be opened or made (errno says why:
// ELOOP for a link, 0 for something other than a regular file).
int lockFile(const char* path, double seconds);
// Lets go of a lock that lockFile took, removing its file.
void unlockFile(const char* path, int fd);

// Forces a file's or a folder's content (for a folder, its entries) to
// disk. False, with errno, when it cannot.
bool syncPath(const char* path);
