// Starting and ending a private sound server for a test, and recording
// what it plays. Every process started here is ended here.
#include "support/sound_server.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/program.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;

static void applyEnv(const SoundServer& s) {
    for (const std::string& e : soundServerEnv(s)) {
        size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
}

// Starts argv in a new process group, with the server's environment and
// its output in `log`.
static pid_t spawn(const SoundServer& s, const std::vector<std::string>& argv, const std::string& log,
                   const std::string& input = "/dev/null") {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    applyEnv(s);
    if (!freopen(input.c_str(), "r", stdin) || !freopen(log.c_str(), "a", stdout) ||
        !freopen(log.c_str(), "a", stderr))
        _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Ends a process group and reaps its leader.
static void end(pid_t& pid, int signal = SIGTERM) {
    if (pid <= 0) return;
    kill(-pid, signal);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
}

std::vector<std::string> soundServerEnv(const SoundServer& s) {
    return {"XDG_RUNTIME_DIR=" + s.runtime, "PULSE_SERVER=unix:" + s.runtime + "/pulse/native",
            "HOME=" + s.runtime, "ALSOFT_DRIVERS=pulse", "PULSE_SINK=tv"};
}

std::string serverCommand(const SoundServer& s, const std::string& command) {
    std::string env;
    for (const std::string& e : soundServerEnv(s)) env += "'" + e + "' ";
    return runCommand("env " + env + command);
}

int clientCount(const SoundServer& s, pid_t pid) {
    std::string list = serverCommand(s, "pactl list clients 2>/dev/null");
    return static_cast<int>(occurrences(list, "application.process.id = \"" + std::to_string(pid) + "\""));
}

static bool waitFor(const std::string& what, double seconds, const std::function<bool()>& ready) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "sound server: %s did not happen in %.0f s\n", what.c_str(), seconds);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string soundServerMissing(const std::string& kind) {
    std::vector<std::string> programs = {"pactl", "parec", "pacat"};
    if (kind == "pulseaudio")
        programs.push_back("pulseaudio");
    else
        programs.insert(programs.end(), {"pipewire", "wireplumber", "pipewire-pulse", "dbus-run-session"});
    std::string missing;
    for (const std::string& program : programs)
        if (std::system(("command -v '" + program + "' >/dev/null 2>&1").c_str()) != 0)
            missing += " " + program;
    if (missing.empty()) return "";
    return kind + " is not installed here (missing:" + missing +
           "); tools/install-deps leaves it out where it conflicts with the host's sound stack";
}

bool startSoundServer(SoundServer& s, const std::string& kind) {
    s.kind = kind;
    char pattern[] = "/tmp/tonvask-sound.XXXXXX";
    if (!mkdtemp(pattern)) return false;
    s.runtime = pattern;
    chmod(pattern, 0700);
    const std::string log = s.runtime + "/server.log";
    if (kind == "pulseaudio") {
        writeFile(s.runtime + "/server.pa",
                  "load-module module-native-protocol-unix\n"
                  "load-module module-null-sink sink_name=tv rate=48000\n"
                  "set-default-sink tv\n");
        s.server = spawn(s,
                         {"pulseaudio", "-n", "-F", s.runtime + "/server.pa", "--daemonize=no",
                          "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes"},
                         log);
    } else {
        s.server = spawn(s,
                         {"dbus-run-session", "--", "sh", "-c",
                          "pipewire & sleep 0.3; wireplumber & pipewire-pulse & wait"},
                         log);
    }
    auto answers = [&] { return serverCommand(s, "pactl info >/dev/null 2>&1 && echo up") == "up\n"; };
    if (!waitFor(kind + " answering", 20, answers)) return false;
    if (kind != "pulseaudio") {
        serverCommand(s, "pactl load-module module-null-sink sink_name=tv rate=48000 >/dev/null 2>&1");
        serverCommand(s, "pactl set-default-sink tv >/dev/null 2>&1");
    }
    auto sinkUp = [&] {
        return serverCommand(s, "pactl list short sinks 2>/dev/null").find("\ttv\t") != std::string::npos;
    };
    if (!waitFor("the null sink", 20, sinkUp)) return false;
    s.keepAlive =
        spawn(s, {"pacat", "-d", "tv", "--format=s16le", "--rate=48000", "--channels=1", "--latency-msec=20"},
              s.runtime + "/keepalive.log", "/dev/zero");
    return true;
}

bool startRecording(SoundServer& s, const std::string& path) {
    s.recording = path;
    s.recorder = spawn(s,
                       {"sh", "-c",
                        "exec parec -d tv.monitor --format=s16le --rate=48000 --channels=1 "
                        "--latency-msec=20 > '" +
                            path + "'"},
                       s.runtime + "/recorder.log");
    // Recording once the file grows.
    return waitFor("the recording", 10, [&] {
        std::error_code e;
        return fs::exists(path, e) && fs::file_size(path, e) > 4800;
    });
}

std::vector<float> recordedSoFar(const SoundServer& s) {
    std::string raw = readFile(s.recording);
    std::vector<float> x(raw.size() / 2);
    for (size_t i = 0; i < x.size(); ++i) {
        int16_t v = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                         static_cast<uint8_t>(raw[2 * i + 1]) << 8);
        x[i] = v / 32768.0f;
    }
    return x;
}

std::vector<float> stopRecording(SoundServer& s) {
    end(s.recorder, SIGINT);
    return recordedSoFar(s);
}

void stopSoundServer(SoundServer& s) {
    end(s.recorder, SIGINT);
    end(s.keepAlive);
    end(s.server);
    if (!s.runtime.empty()) {
        std::error_code e;
        fs::remove_all(s.runtime, e);
    }
}
