// The hidden copy a new library is made in: a folder in libs/ named for
// this process, filled and flushed before the writers' lock is taken, and
// renamed into place under it. Whatever ends the process, the copy goes:
// SIGINT, SIGTERM and SIGHUP remove it at once; after SIGKILL or a power
// cut, the next tonvask-addlib or launcher start removes every copy whose
// process is gone. The launcher names its own copies the same way.
#include "addlib/hidden_copy.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "catalogue/format.hpp"

namespace fs = std::filesystem;

static const char COPY_PREFIX[] = ".tonvask-copy.";

// What the signal handler removes, in plain arrays: a handler may call
// unlink and rmdir, never anything that allocates.
constexpr int MAX_FILES = 16;
constexpr size_t MAX_PATH = 4096;
static char doomedFiles[MAX_FILES][MAX_PATH];
static int doomedCount = 0;
static char doomedFolder[MAX_PATH];
static volatile sig_atomic_t armed = 0;
static bool madeLibsFolder = false;
static const int INTERRUPTIONS[] = {SIGINT, SIGTERM, SIGHUP};

static void removeCopyAndDie(int sig) {
    if (armed) {
        for (int i = 0; i < doomedCount; ++i) unlink(doomedFiles[i]);
        rmdir(doomedFolder);
        if (madeLibsFolder) rmdir(LIBS_FOLDER);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// A number no process has now, or this process's own: a dead one's.
void sweepHiddenCopies() {
    DIR* d = opendir(LIBS_FOLDER);
    if (!d) return;
    const size_t prefix = sizeof COPY_PREFIX - 1;
    std::vector<std::string> gone;
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, COPY_PREFIX, prefix) != 0) continue;
        char* end = nullptr;
        long pid = std::strtol(e->d_name + prefix, &end, 10);
        if (pid <= 0 || end == e->d_name + prefix || *end != '\0') continue;
        // One under this process's own number is a dead process's.
        if (pid == getpid() || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            gone.push_back(std::string(LIBS_FOLDER) + e->d_name);
    }
    closedir(d);
    std::error_code ignored;
    for (const std::string& path : gone) fs::remove_all(path, ignored);
}

std::string beginHiddenCopy(const std::vector<std::string>& names, std::string& folder) {
    struct stat existing;
    bool madeLibs = false;
    if (lstat(LIBS_FOLDER, &existing) != 0) {
        if (mkdir(LIBS_FOLDER, 0755) != 0)
            return std::string(LIBS_FOLDER) + " cannot be made (" + std::strerror(errno) + ")";
        madeLibs = true;
    }
    folder = std::string(LIBS_FOLDER) + COPY_PREFIX + std::to_string(getpid());
    if (folder.size() + 1 + 255 >= MAX_PATH || names.size() > MAX_FILES)
        return "too many files for one library";
    // The paths the handler needs, set before the handler and the folder exist.
    std::strcpy(doomedFolder, folder.c_str());
    doomedCount = 0;
    for (const std::string& n : names)
        std::snprintf(doomedFiles[doomedCount++], MAX_PATH, "%s/%s", folder.c_str(), n.c_str());
    madeLibsFolder = madeLibs;
    armed = 1;
    struct sigaction action = {};
    action.sa_handler = removeCopyAndDie;
    sigemptyset(&action.sa_mask);
    for (int sig : INTERRUPTIONS) sigaction(sig, &action, nullptr);
    // Private while it is filled; the library's folder is an ordinary one.
    mode_t mask = umask(022);
    umask(mask);
    if (mkdir(folder.c_str(), 0777 & ~mask) != 0) {
        std::string why = std::string("a folder cannot be made in libs/ (") + std::strerror(errno) + ")";
        endHiddenCopy(false);
        return why;
    }
    return "";
}

void holdInterruptions(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : INTERRUPTIONS) sigaddset(&set, sig);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void endHiddenCopy(bool placed) {
    if (!placed && armed) {
        std::error_code ignored;
        fs::remove_all(doomedFolder, ignored);
        if (madeLibsFolder) rmdir(LIBS_FOLDER);
    }
    armed = 0;
}
