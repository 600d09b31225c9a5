// The backend choice, by what the loaded OpenAL Soft offers, never by the
// release it came with, and measured from outside with the quantum of the
// PipeWire graph held at 128, 1024 and 2048 frames (bench/key-latency):
//
// - OpenAL Soft 1.24 (Debian 13) has a PipeWire backend of its own: a note
//   through it opens one stream on the server directly, whole at every
//   quantum and the fastest start a per-note device has there (about 50 ms
//   at a quantum of 128, against 79 through ALSA and 117 through pulse).
//   It is taken wherever a PipeWire server answers it.
// - Elsewhere OpenAL Soft's own choice stands: pulse, on PulseAudio and on
//   a PipeWire desktop of OpenAL Soft 1.19 (Debian 12). There the ALSA
//   backend through PipeWire's ALSA plugin starts sooner (44 ms against 55
//   at 128), but its buffer must hold a whole quantum, or every note is
//   chopped (at 1024 by the 768 frames that keep it fast, at 2048 by 1536):
//   whole at 2048, it takes 74 ms, and pulse is whole and sooner.
//
// The choice is made by setting ALSOFT_DRIVERS in this process only, so
// other programs' sound is untouched, and no device is pinned.
#include "platform/sound_backend.hpp"

#include <AL/alc.h>
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/program_path.hpp"

// The settings files OpenAL Soft reads at its first call: the system's,
// the one in the program's folder (the settings Tonvask ships beside it),
// the user's own, and ALSOFT_CONF's.
static std::vector<std::string> settingsFiles() {
    std::vector<std::string> files = {"/etc/openal/alsoft.conf"};
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs && dirs[0] ? dirs : "/etc/xdg";
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        if (list[at] == '/') files.push_back(list.substr(at, end - at) + "/alsoft.conf");
        at = end + 1;
    }
    const std::string folder = programFolder();
    if (!folder.empty()) files.push_back(folder + "/alsoft.conf");
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (home) files.push_back(std::string(home) + "/.alsoftrc");
    // XDG_CONFIG_HOME as it is, relative or not: OpenAL Soft opens it so,
    // from the working folder.
    if (config && config[0])
        files.push_back(std::string(config) + "/alsoft.conf");
    else if (home)
        files.push_back(std::string(home) + "/.config/alsoft.conf");
    if (const char* own = std::getenv("ALSOFT_CONF")) files.push_back(own);
    return files;
}

// A settings file is a small regular file; anything else in its place (a
// FIFO, which holds its reader for good, a link to /dev/zero, which never
// ends) is not one to read.
constexpr off_t SANE_SIZE = 1 << 20;

std::string soundSettingsProblem() {
    for (const std::string& name : settingsFiles()) {
        struct stat info;
        if (stat(name.c_str(), &info) != 0) continue;
        const std::string file = "OpenAL Soft's settings file " + name;
        if (S_ISREG(info.st_mode) && info.st_size > SANE_SIZE)
            return file + " is larger than " + std::to_string(SANE_SIZE >> 20) +
                   " MB, far more than settings take, and is not read";
        if (S_ISFIFO(info.st_mode))
            return file + " is a FIFO, and reading it would wait for a writer for good";
        if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
            return file + " is a device, and reading it might never end";
        if (S_ISDIR(info.st_mode)) return file + " is a folder, not a settings file";
        if (!S_ISREG(info.st_mode)) return file + " is no regular file";
    }
    return "";
}

// Whether one of OpenAL Soft's settings files names its drivers. Only a
// regular file of a settings file's size is read, opened without blocking.
static bool driversConfigured() {
    for (const std::string& name : settingsFiles()) {
        int fd = openRegularFile(name.c_str());
        struct stat info;
        if (fd < 0) continue;
        FILE* file = fstat(fd, &info) == 0 && info.st_size <= SANE_SIZE ? fdopen(fd, "r") : nullptr;
        if (!file) {
            close(fd);
            continue;
        }
        bool named = false;
        char line[4096];
        while (!named && std::fgets(line, sizeof line, file)) {
            const char* at = line + std::strspn(line, " \t");
            named = std::strncmp(at, "drivers", 7) == 0 && std::strchr(at + 7, '=');
        }
        std::fclose(file);
        if (named) return true;
    }
    return false;
}

// ALSA's library prints its complaints (a card missing, a plugin that
// cannot connect) on standard error, for any program that loads it, as
// OpenAL Soft's ALSA backend does: none of them is this program's to show.
static void silentAlsa(const char*, int, const char*, int, const char*, ...) {}

bool openalBackendAnswers(const char* name) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // OpenAL Soft reads its drivers once, at its first call: asked in a
        // child, this process's own OpenAL is untouched. What the backend
        // says of a server that is not there is not the user's to read.
        muteStandardError();
        setenv("ALSOFT_DRIVERS", name, 1);
        const ALCchar* devices = alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
        _exit(devices && devices[0] ? 0 : 1);
    }
    // A server that hangs must not hold the start: two seconds at most. Only
    // a child seen to succeed says yes: where the caller ignores SIGCHLD the
    // kernel reaps the child itself and waitpid sees nothing of it.
    int status = 0;
    pid_t waited = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((waited = waitpid(child, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        usleep(2000);
    }
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void quietSoundLibraries() {
    snd_lib_error_set_handler(silentAlsa);
    // OpenAL Soft logs its errors on standard error by default (a backend
    // that found no server, a device that would not open); a failing note
    // says why in a line of its own. A level the user set still wins.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
}

void loadPulseClient() {
    // Kept for the program's life, as OpenAL Soft keeps its own handle: a
    // library its backend may load at any note is not unloaded under it.
    static void* pulse = dlopen("libpulse.so.0", RTLD_NOW | RTLD_GLOBAL);
    (void)pulse;
    dlerror();
}

void chooseSoundBackend() {
    loadPulseClient();
    if (std::getenv("ALSOFT_DRIVERS") || std::getenv("ALSOFT_CONF") || driversConfigured()) return;
    // The probe's OpenAL Soft would read them as well.
    if (!soundSettingsProblem().empty()) return;
    if (openalBackendAnswers("pipewire")) setenv("ALSOFT_DRIVERS", "pipewire", 1);
}
