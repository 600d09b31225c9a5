// Starting and ending a private sound server for a test, and recording
// what it plays. Every process started here is ended here.
#include "support/sound_server.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/sound_backend.hpp"
#include "support/program.hpp"
#include "support/tempdir.hpp"
#include "support/watchdog.hpp"

namespace fs = std::filesystem;

// Starts argv in a new process group, with the server's environment and
// its output in `log`.
// Every process group spawned here, so that a test ended by its watchdog
// takes its servers with it instead of leaving them running.
static pid_t spawned[64];
static std::atomic<int> spawnedCount{0};

static void killSpawned() {
    for (int i = 0; i < spawnedCount && i < 64; ++i)
        if (spawned[i] > 0) killpg(spawned[i], SIGKILL);
}

// Ended groups leave the list: their numbers may be another's by then.
static void forget(pid_t pid) {
    for (int i = 0; i < spawnedCount && i < 64; ++i)
        if (spawned[i] == pid) spawned[i] = 0;
}

static pid_t spawn(const SoundServer& s, const std::vector<std::string>& argv, const std::string& log,
                   const std::string& input = "/dev/null") {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid > 0) {
        int slot = spawnedCount++;
        if (slot < 64) spawned[slot] = pid;
        watchdogCleanup = killSpawned;
    }
    if (pid != 0) return pid;
    setpgid(0, 0);
    applyEnv(soundServerEnv(s));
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
    forget(pid);
    pid = -1;
}

std::vector<std::string> soundServerEnv(const SoundServer& s) {
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + s.runtime,
                                    "PULSE_SERVER=unix:" + s.runtime + "/pulse/native",
                                    "HOME=" + s.runtime,
                                    "PULSE_SINK=tv",
                                    "ALSOFT_LOGLEVEL=3",
                                    "ALSOFT_LOGFILE=" + s.runtime + "/openal.log"};
    // PulseAudio and PipeWire with its ALSA plugin: the program chooses. On
    // the other PipeWire, the user has chosen the pulse backend.
    env.push_back(s.kind == "pipewire" ? "ALSOFT_DRIVERS=pulse" : "ALSOFT_DRIVERS");
    if (s.kind != "pulseaudio" && fileExists(s.runtime + "/alsa.conf")) {
        env.push_back("ALSA_CONFIG_PATH=" + s.runtime + "/alsa.conf");
        // A sanitized run preloads what is unloaded before the leak check
        // (tests/isolate): so too PipeWire's client library, which the ALSA
        // plugin loads and unloads, keeping its allocations for good.
        const char* preload = std::getenv("LD_PRELOAD");
        if (preload && preload[0])
            env.push_back(std::string("LD_PRELOAD=") + preload + ":libpipewire-0.3.so.0");
    }
    return env;
}

std::string openalBackend(const SoundServer& s) { return openalBackendIn(s.runtime + "/openal.log"); }

std::string openalBackendIn(const std::string& logPath) {
    std::string log = readFile(logPath);
    const std::string said = "Initialized backend \"";
    size_t at = log.find(said);
    if (at == std::string::npos) return "";
    at += said.size();
    return log.substr(at, log.find('"', at) - at);
}

std::string chosenBackend(const SoundServer& s, const std::vector<std::string>& more) {
    int out[2];
    if (pipe(out) != 0) return "";
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        applyEnv(soundServerEnv(s));
        applyEnv(more);
        // Its OpenAL Soft must not write over the program's log.
        unsetenv("ALSOFT_LOGFILE");
        chooseSoundBackend();
        const char* drivers = std::getenv("ALSOFT_DRIVERS");
        std::string said = drivers ? drivers : "";
        if (write(out[1], said.data(), said.size()) < 0) _exit(1);
        _exit(0);
    }
    close(out[1]);
    std::string said;
    char chunk[64];
    for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, static_cast<size_t>(got));
    close(out[0]);
    waitpid(child, nullptr, 0);
    return said;
}

bool forceQuantum(const SoundServer& s, int frames) {
    if (s.kind == "pulseaudio") return false;
    serverCommand(
        s, "pw-metadata -n settings 0 clock.force-quantum " + std::to_string(frames) + " >/dev/null 2>&1");
    return serverCommand(s, "pw-metadata -n settings 0 clock.force-quantum 2>/dev/null")
               .find("'" + std::to_string(frames) + "'") != std::string::npos;
}

// PipeWire's ALSA plugin, taken from Debian's pipewire-alsa without
// installing it (it conflicts with PulseAudio): downloaded once into the
// build folder and unpacked there. The folder holding the plugin, or "".
static std::string pipewireAlsaPlugin() {
    const std::string cache = std::string(TONVASK_BUILD_DIR) + "/test-cache/pipewire-alsa";
    auto found = [&] {
        std::error_code error;
        for (const auto& arch : fs::directory_iterator(cache + "/x/usr/lib", error))
            if (fs::exists(arch.path() / "alsa-lib/libasound_module_pcm_pipewire.so"))
                return (arch.path() / "alsa-lib").string();
        return std::string();
    };
    if (!found().empty()) return found();
    runCommand("mkdir -p '" + cache + "' && cd '" + cache +
               "' && apt-get download pipewire-alsa >/dev/null 2>&1 && dpkg-deb -x pipewire-alsa_*.deb x");
    return found();
}

// ALSA's configuration as a PipeWire desktop has it: PipeWire's plugin as
// the default device. The system's own configuration is left out: its
// hooks, read last, would make PulseAudio's plugin the default again where
// PulseAudio is installed.
static bool writeAlsaConfig(const SoundServer& s) {
    std::string plugins = pipewireAlsaPlugin();
    if (plugins.empty()) return false;
    // The cache's own x/, whatever the path above it holds.
    std::string unpacked = plugins.substr(0, plugins.rfind("/x/") + 3);
    writeFile(s.runtime + "/alsa.conf", "pcm_type.pipewire { lib \"" + plugins +
                                            "/libasound_module_pcm_pipewire.so\" }\n"
                                            "ctl_type.pipewire { lib \"" +
                                            plugins +
                                            "/libasound_module_ctl_pipewire.so\" }\n"
                                            "<" +
                                            unpacked +
                                            "usr/share/alsa/alsa.conf.d/50-pipewire.conf>\n"
                                            "<" +
                                            unpacked +
                                            "usr/share/alsa/alsa.conf.d/99-pipewire-default.conf>\n");
    return true;
}

std::string serverCommand(const SoundServer& s, const std::string& command) {
    // env takes its options (-u NAME, to unset) before any NAME=value.
    std::string unset, set;
    for (const std::string& e : soundServerEnv(s))
        (e.find('=') == std::string::npos ? unset : set) +=
            (e.find('=') == std::string::npos ? "-u '" : "'") + e + "' ";
    std::string env = unset + set;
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
    if (kind == "pipewire-alsa" && pipewireAlsaPlugin().empty())
        return "PipeWire's ALSA plugin could not be had (apt-get download pipewire-alsa failed)";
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
    // Both PipeWires have its ALSA plugin as ALSA's default where it can be
    // had: on "pipewire" the user's ALSOFT_DRIVERS=pulse must win over it.
    if (kind != "pulseaudio" && !writeAlsaConfig(s) && kind == "pipewire-alsa") return false;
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
        s.runtime.clear();
    }
}

SoundServer::~SoundServer() { stopSoundServer(*this); }

void startAndLoad(Program& p, const std::string& folder, const SoundServer& server) {
    ASSERT_TRUE(startProgram(p, folder, soundServerEnv(server)));
    ASSERT_TRUE(waitForWindow(p, 60))
        << (running(p) ? "it is still running" : "it has ended") << "; what it printed:\n"
        << p.output << "\nthe windows there:\n"
        << runCommand("xdotool search --name . getwindowname %@ 2>&1");
    click(p, 50, 585);   // Library
    click(p, 400, 135);  // the first row
    ASSERT_TRUE(waitConsole(p, "Loading Complete|", 60)) << p.output;
}
