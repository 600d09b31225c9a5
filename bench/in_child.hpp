// What the note benches share: a measurement run in a fresh process of its
// own (so each note starts from the same memory and OpenAL state), and the
// process's memory as the kernel counts it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

// A field of /proc/self/status in MB: "VmRSS:" now, "VmHWM:" the peak.
inline double residentMB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024;
    return 0;
}

// Runs `measure(figures)` in a fresh child, which sets two figures (a
// negative first one when the measurement failed), and hands them back.
// False when it failed or the child never said.
template <typename Measure>
bool inChild(Measure measure, double& first, double& second) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        double figures[2] = {-1, 0};
        measure(figures);
        _exit(write(out[1], figures, sizeof figures) == sizeof figures ? 0 : 1);
    }
    close(out[1]);
    double figures[2] = {-1, 0};
    bool got = read(out[0], figures, sizeof figures) == sizeof figures;
    close(out[0]);
    waitpid(child, nullptr, 0);
    first = figures[0];
    second = figures[1];
    return got && first >= 0;
}
