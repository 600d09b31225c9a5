// The safe rewrite of the registration file. The new content goes to a
// fresh file beside tvlibs.dll (the same folder, so the rename cannot cross
// file systems), is forced to disk, and only then takes the old one's
// place: a full disk or a crash midway leaves the previous file intact.
#include "catalogue/save.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue.hpp"
#include "catalogue/format.hpp"
#include "platform/console.hpp"
#include "shell/state.hpp"

// The sentence that says why the file was left as it was; error 0: the
// reason needs no system error beside it.
static std::string leftAsItWas(const char* why, int error) {
    std::string because = error ? std::string(why) + " (" + std::strerror(error) + ")" : visible(why);
    return std::string("Cannot save ") + REGISTRATION_FILE + ": " + because + "; it is left as it was";
}

std::string registrationTarget() {
    struct stat link;
    if (lstat(REGISTRATION_FILE, &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        return realpath(REGISTRATION_FILE, resolved) ? resolved : "";
    }
    return REGISTRATION_FILE;
}

std::string folderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string besideRegistration(const char* name) {
    std::string target = registrationTarget();
    std::string folder = folderOf(target.empty() ? REGISTRATION_FILE : target);
    return folder == "." ? name : folder + "/" + name;
}

// The mode a plain fopen("w") would have given: the old file's, or the
// default for a new file under the current umask.
static mode_t modeFor(const std::string& target) {
    struct stat old;
    if (stat(target.c_str(), &old) == 0) return old.st_mode & 07777;
    mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

std::string saveRegistration(int n, int skip, const char* addName, const char* addFile) {
    // Written from the catalogue, the file would lose what the scan could
    // not hold; the user's words outweigh the change.
    if (const char* loss = registrationLoss()) return leftAsItWas(loss, 0);
    std::string target = registrationTarget();
    if (target.empty()) return leftAsItWas("it is a link to a file that does not exist", 0);
    // A rename would replace even a file we may not write; honour it.
    if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0) {
        return leftAsItWas("it may not be written", errno);
    }
    std::string temporary = target + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return leftAsItWas("a new file cannot be created beside it", errno);
    F = fdopen(fd, "w");
    if (!F) {
        int error = errno;
        close(fd);
        unlink(temporary.c_str());
        return leftAsItWas("a new file cannot be created beside it", error);
    }

    int error = 0;
    const char* step = nullptr;
    errno = 0;
    if (fchmod(fd, modeFor(target)) != 0) {
        error = errno, step = "the new file's permissions cannot be set";
    } else if (!writeLayout(F, n, skip, addName, addFile) || std::fflush(F) != 0) {
        error = errno ? errno : EIO, step = "the new file cannot be written";
    } else if (fsync(fd) != 0) {
        error = errno, step = "the new file cannot be flushed to disk";
    }
    if (std::fclose(F) != 0 && !step) error = errno, step = "the new file cannot be closed";
    F = nullptr;
    if (!step && std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno, step = "the new file cannot replace it";
    }
    if (step) {
        unlink(temporary.c_str());
        return leftAsItWas(step, error);
    }
    // The rename itself lasts only once the folder's entry is on disk.
    int folder = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return "";
}
