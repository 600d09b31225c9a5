// Finding, and on first use making, the user's Tonvask folder. The launcher
// installed beside this program knows how: it is the one piece of code that
// makes the folder (many at once, a link to a folder elsewhere, a first start
// cut short), and `tonvask-launch --prepare` does that alone and prints the
// folder's path. Its messages go straight to the user's terminal.
#include "addlib/user_folder.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/program_path.hpp"

// Runs the launcher with --prepare and returns what it printed, or sets
// `status` to its exit status (-1 when it could not be run).
static std::string runPrepare(const std::string& launcher, int& status) {
    status = -1;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return "";
    pid_t child = fork();
    if (child < 0) {
        close(out[0]);
        close(out[1]);
        return "";
    }
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        execl(launcher.c_str(), launcher.c_str(), "--prepare", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string printed;
    char chunk[512];
    for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) != 0;) {
        if (got > 0)
            printed.append(chunk, static_cast<size_t>(got));
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    int raw = 0;
    while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return printed;
}

bool prepareUserFolder(std::string& folder, std::string& why) {
    const std::string launcher = programFolder() + "/tonvask-launch";
    if (access(launcher.c_str(), X_OK) != 0) {
        why =
            "no tonvask-launch beside this program to find your Tonvask folder with; name the folder with -C";
        return false;
    }
    int status = 0;
    folder = runPrepare(launcher, status);
    while (!folder.empty() && folder.back() == '\n') folder.pop_back();
    if (status != 0 || folder.empty()) {
        why = "your Tonvask folder could not be had (" + launcher +
              " --prepare failed); name the folder with -C";
        return false;
    }
    return true;
}
