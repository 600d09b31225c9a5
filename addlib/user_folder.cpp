// Finding, and on first use making, the user's Tonvask folder. The launcher
// installed beside this program knows how: it is the one piece of code that
// makes the folder (many at once, a link to a folder elsewhere, a first start
// cut short), and `tonvask-launch --prepare` does that alone and prints the
// folder's path. What it says of a failure is taken into this command's
// own one line.
#include "addlib/user_folder.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/program_path.hpp"

// Runs the launcher with --prepare and returns what it printed, sets
// `status` to its exit status (-1 when it could not be run) and `said` to
// what it printed on standard error.
static std::string runPrepare(const std::string& launcher, int& status, std::string& said) {
    status = -1;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return "";
    FILE* errors = std::tmpfile();
    pid_t child = fork();
    if (child < 0) {
        close(out[0]);
        close(out[1]);
        return "";
    }
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (errors) dup2(fileno(errors), STDERR_FILENO);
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
    said.clear();
    if (errors) {
        std::rewind(errors);
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, errors)) > 0;) said.append(chunk, got);
        std::fclose(errors);
    }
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
    std::string said;
    folder = runPrepare(launcher, status, said);
    while (!folder.empty() && folder.back() == '\n') folder.pop_back();
    // The launcher's messages of a folder made are for the user too.
    const std::string prefix = "tonvask-launch: ";
    if (status == 0 && !folder.empty()) {
        std::fputs(said.c_str(), stderr);
        return true;
    }
    // Its reason, in this command's one line.
    std::string reason = said.substr(0, said.find('\n'));
    if (reason.rfind(prefix, 0) == 0) reason = reason.substr(prefix.size());
    if (reason.empty()) reason = launcher + " --prepare failed";
    why = "your Tonvask folder cannot be made: " + reason + " (or name a folder with -C)";
    return false;
}
