// Pseudo-terminal runs for console tests.
#include "support/pty.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <termios.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Collects the child's terminal output until `until` appears (an empty `until` never matches), the
// deadline passes or the child ends, and sets `ended` in the last case. Each poll waits 50 ms.
static std::string drain(int fd, pid_t pid, const std::string& until, double seconds, bool& ended) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    ended = false;
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked before each read, so text that arrived in an earlier read ends the loop at once.
        if (!until.empty() && out.find(until) != std::string::npos) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) {
                ended = true;
                break;  // EIO: the child closed its side
            }
            out.append(buf, static_cast<size_t>(n));
        } else if (waitpid(pid, nullptr, WNOHANG | WNOWAIT) == pid) {
            // Gone; read what is left without waiting.
            while (poll(&p, 1, 0) > 0 && (read(fd, buf, sizeof buf) > 0)) {
            }
            // WNOWAIT in the check above leaves the child unreaped, so the caller's own waitpid
            // still gets its status.
            ended = true;
            break;
        }
    }
    return out;
}

static termios rawTerminal() {
    termios t{};
    cfmakeraw(&t);
    return t;
}

PtyRun runOnPty(const std::vector<std::string>& argv, const std::string& cwd,
                const std::vector<std::string>& env, const std::string& until, double seconds,
                const std::string& typed) {
    int master = -1;
    termios t = rawTerminal();
    pid_t pid = forkpty(&master, nullptr, &t, nullptr);
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // putenv keeps the pointer it is given, so each entry is copied with strdup rather than
        // pointing into `env`.
        for (const auto& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv[0] must be a path to the program.
        execv(args[0], args.data());
        _exit(127);
    }
    PtyRun run;
    bool ended = false;
    // Typed ahead: the terminal keeps it until the program reads.
    if (!typed.empty() && write(master, typed.data(), typed.size()) < 0) run.output = "(typing failed)";
    run.output += drain(master, pid, until, seconds, ended);
    int status = 0;
    // A child that has already ended keeps its status. One still running is sent SIGTERM, reaped,
    // and reported as -1.
    if (waitpid(pid, &status, WNOHANG) == pid) {
        run.status = status;
    } else {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        run.status = -1;
    }
    close(master);
    return run;
}

std::string captureOnPty(void (*fn)(), std::string* errors) {
    int master = -1;
    termios t = rawTerminal();
    // Both streams are flushed before the fork, so the child does not write the parent's pending
    // output a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* apart = std::tmpfile();
    pid_t pid = forkpty(&master, nullptr, &t, nullptr);
    if (pid == 0) {
        // Standard error goes to the temporary file, so the terminal holds only standard output.
        if (apart) dup2(fileno(apart), STDERR_FILENO);
        fn();
        // _exit skips stdio's own flushing, so fn's buffered output is flushed here or it would be
        // lost.
        std::fflush(stdout);
        _exit(0);
    }
    bool ended = false;
    std::string out = drain(master, pid, "", 60.0, ended);
    waitpid(pid, nullptr, 0);
    close(master);
    if (apart) {
        if (errors) {
            errors->clear();
            // The child's writes share the file's offset and leave it at the end, so reading
            // starts again from the beginning.
            std::rewind(apart);
            char chunk[4096];
            for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, apart)) > 0;)
                errors->append(chunk, got);
        }
        std::fclose(apart);
    }
    return out;
}
