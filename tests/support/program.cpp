// Starting and driving the real program for end-to-end tests. Clicks and
// keys go through the X server's XTest extension, as a user's would.
#include "support/program.hpp"

#include "shell/version.hpp"
#include "support/wav.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

using Clock = std::chrono::steady_clock;

std::string runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
}

// TONVASK_BINARY is passed as the whole argv, so the program starts with no arguments.
// startCommand resolves it through PATH only if it has no slash.
bool startProgram(Program& p, const std::string& cwd, const std::vector<std::string>& env) {
    return startCommand(p, cwd, {TONVASK_BINARY}, env);
}

void applyEnv(const std::vector<std::string>& env) {
    for (const auto& e : env) {
        auto eq = e.find('=');
        if (eq == std::string::npos)
            unsetenv(e.c_str());
        else
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
}

bool startCommand(Program& p, const std::string& cwd, const std::vector<std::string>& argv,
                  const std::vector<std::string>& env, int uid) {
    // The terminal starts raw, so the program's output arrives byte for byte, with no newline
    // translation or echo of what is typed.
    termios t{};
    cfmakeraw(&t);
    // Buffered stdio output is flushed before the fork. Otherwise parent and child would each
    // write the same pending bytes.
    std::fflush(nullptr);
    p.pid = forkpty(&p.pty, nullptr, &t, nullptr);
    if (p.pid < 0) return false;
    if (p.pid == 0) {
        // The group is changed first: once the user id is given up, setgid would no longer be
        // allowed. The exit codes 125, 126 and 127 tell identity, folder and exec failures apart
        // in the status.
        if (uid >= 0 && (setgid(static_cast<gid_t>(uid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0))
            _exit(125);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // The environment is changed only in the child, after the fork, so the test process keeps
        // its own.
        applyEnv(env);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return true;
}

// Does at most one read of up to 4096 bytes after waiting up to timeoutMs. A closed pty (-1 after
// stopProgram) and read errors such as EIO, once the program has ended, add nothing.
static void drainOnce(Program& p, int timeoutMs) {
    if (p.pty < 0) return;
    pollfd fd{p.pty, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return;
    char buf[4096];
    ssize_t n = read(p.pty, buf, sizeof buf);
    if (n > 0) p.output.append(buf, static_cast<size_t>(n));
}

// Keeps reading in 20 ms polls until the time is up, even when nothing more comes.
void readConsole(Program& p, double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) drainOnce(p, 20);
}

bool waitConsole(Program& p, const std::string& text, double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (p.output.find(text) == std::string::npos) {
        if (Clock::now() >= end || !running(p)) {
            // One last read without waiting, so text already in the terminal when time runs out or
            // the program ends still counts.
            drainOnce(p, 0);
            return p.output.find(text) != std::string::npos;
        }
        drainOnce(p, 20);
    }
    return true;
}

// Dots are escaped and the title is anchored at both ends for an exact match: a title "A.B" gives
// "^A\.B$".
std::string titlePattern() {
    std::string pattern = "^";
    for (const char* c = TONVASK_TITLE; *c; ++c) {
        if (*c == '.') pattern += '\\';
        pattern += *c;
    }
    return pattern + "$";
}

bool waitForWindow(Program& p, double seconds, const std::string& besides) {
    return waitForWindowTitled(p, titlePattern(), seconds, besides);
}

bool waitForWindowTitled(Program& p, const std::string& pattern, double seconds, const std::string& besides) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end && running(p)) {
        drainOnce(p, 0);
        std::istringstream ids(
            runCommand("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null"));
        std::string id;
        while (ids >> id && id == besides) id.clear();
        if (!id.empty()) {
            p.window = id;
            // Keys go to the window with the focus; there is no window
            // manager in the private server to give it.
            runCommand("xdotool windowfocus --sync " + p.window + " 2>/dev/null");
            settle(p);
            return true;
        }
        // Waits while still collecting the console, so output is not left unread between searches.
        drainOnce(p, 100);
    }
    return false;
}

void settle(Program& p) {
    // A round trip through the server, then a little time for the event
    // loop: the program redraws without pause, so events are handled fast.
    runCommand("xdotool sleep 0.05 2>/dev/null");
    // Also gathers whatever the program printed in response.
    readConsole(p, 0.15);
}

void click(Program& p, int x, int y, int button) {
    // Raised first: where two windows overlap, the click is this one's.
    runCommand("xdotool windowraise " + p.window + " mousemove --window " + p.window + " " +
               std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button) +
               " 2>/dev/null");
    settle(p);
}

// No window is named: the key goes to the window that has the focus, which waitForWindowTitled
// set.
void pressKey(Program& p, const std::string& keysym) {
    runCommand("xdotool key " + keysym + " 2>/dev/null");
    settle(p);
}

bool playAndHear(Program& p, const std::string& keysym, const std::string& recording) {
    std::remove(recording.c_str());
    pressKey(p, keysym);
    return waitHeard(recording);
}

void typeText(Program& p, const std::string& text) {
    // Each character is its own xdotool command, typed with a 10 ms delay, and the program settles
    // only once at the end.
    for (char c : text) {
        std::string ch(1, c);
        runCommand("xdotool type --delay 10 -- '" + ch + "' 2>/dev/null");
    }
    settle(p);
}

// Once a waitpid reaps the child, its status is kept. Later calls return false without calling
// waitpid again, since the pid may belong to another process by then.
bool running(Program& p) {
    if (p.pid <= 0) return false;
    if (p.status != -1) return false;
    int status = 0;
    if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
        p.status = status;
        return false;
    }
    return true;
}

bool waitExit(Program& p, double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (running(p)) {
        if (Clock::now() >= end) return false;
        drainOnce(p, 20);
    }
    // Reads what the program wrote last before it ended.
    drainOnce(p, 0);
    return true;
}

void stopProgram(Program& p) {
    if (running(p)) {
        kill(p.pid, SIGTERM);
        // SIGTERM first, then SIGKILL if it has not ended within 5 seconds. Each stage waits up to
        // 5 seconds.
        if (!waitExit(p, 5)) {
            kill(p.pid, SIGKILL);
            waitExit(p, 5);
        }
    }
    if (p.pty >= 0) {
        close(p.pty);
        // Set to -1 so later reads return at once and a second stopProgram does nothing.
        p.pty = -1;
    }
}

std::string windowName(const Program& p) {
    std::string name = runCommand("xdotool getwindowname " + p.window + " 2>/dev/null");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

bool windowSize(const Program& p, int& width, int& height) {
    std::string geo = runCommand("xdotool getwindowgeometry " + p.window + " 2>/dev/null");
    auto at = geo.find("Geometry: ");
    // Reads the size from xdotool's "Geometry: WxH" line: "Geometry: 800x600" gives 800 and 600.
    // It returns false when that line or either number is missing.
    return at != std::string::npos && std::sscanf(geo.c_str() + at, "Geometry: %dx%d", &width, &height) == 2;
}
