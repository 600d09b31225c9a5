// Key to first sound, from outside, through a desktop's sound server: an
// XTest key press goes to a window, and the first loud sample arrives on
// the server's null-sink monitor, read live from parec (the time counts
// until it has arrived, so it includes the monitor's own few ms). Measured
// for the program itself, with the backend it chooses; for bare players
// doing the same OpenAL and ALUT calls with nothing of the program around
// them, through OpenAL Soft's pulse backend and, where PipeWire's ALSA
// plugin is ALSA's default, its ALSA backend; for a player that keeps one
// device open (and sounding silence, so the server never idles it) and
// only restarts its source; and for the bare pulse player with OpenAL
// Soft's default periods. Through PulseAudio and through PipeWire with its
// ALSA plugin as a Debian desktop has it, the players taking turns, twelve
// presses each. Run by bench/key-latency, which gives it a private X server.
//
// The players other than the program are tests/bare_player.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/sound_server.hpp"
#include "support/tempdir.hpp"

using Clock = std::chrono::steady_clock;

// ---- the measurement -----------------------------------------------------

struct Live {
    pid_t pid = -1;
    int fd = -1;
};

static Live startParec(const SoundServer& s) {
    int pipefd[2];
    if (pipe(pipefd) != 0) std::exit(1);
    Live live;
    live.pid = fork();
    if (live.pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        for (const std::string& e : soundServerEnv(s)) putenv(strdup(e.c_str()));
        execlp("parec", "parec", "-d", "tv.monitor", "--format=s16le", "--rate=48000", "--channels=1",
               "--latency-msec=5", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipefd[1]);
    live.fd = pipefd[0];
    fcntl(live.fd, F_SETFL, O_NONBLOCK);
    return live;
}

// Reads what has arrived; returns the arrival time of the first loud
// sample, or a time in the past when none came before `until`.
static Clock::time_point firstLoud(Live& live, Clock::time_point until, bool& found) {
    static char buf[1 << 16];
    found = false;
    while (Clock::now() < until) {
        ssize_t n = read(live.fd, buf, sizeof buf);
        Clock::time_point now = Clock::now();
        if (n > 0) {
            size_t samples = static_cast<size_t>(n) / 2;
            for (size_t i = 0; i < samples; ++i) {
                int16_t v;
                std::memcpy(&v, buf + 2 * i, 2);
                if (std::abs(static_cast<int>(v)) > 3000) {
                    // Its arrival: an upper bound that includes the few
                    // milliseconds the monitor takes to deliver, alike for
                    // every player.
                    found = true;
                    return now;
                }
            }
        } else {
            usleep(200);
        }
    }
    return until;
}

// Reads and throws away all that arrives for `seconds`.
static void drain(Live& live, double seconds) {
    static char buf[1 << 16];
    auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < until)
        if (read(live.fd, buf, sizeof buf) <= 0) usleep(500);
}

struct Player {
    std::string label;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    pid_t pid = -1;
    Window window = 0;
    std::vector<double> ms;
};

static Window findWindow(Display* x, const std::string& title) {
    for (int i = 0; i < 200; ++i) {
        std::string id = runCommand("xdotool search --name '" + title + "' 2>/dev/null");
        if (!id.empty()) return static_cast<Window>(std::stoul(id));
        usleep(50000);
    }
    (void)x;
    return 0;
}

static double quartile(std::vector<double> v, int which) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[(v.size() - 1) * static_cast<size_t>(which) / 4];
}

static double median(const std::vector<double>& v) { return quartile(v, 2); }

static int measure(const char* player) {
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "no X display: run bench/key-latency\n");
        return 1;
    }
    TempDir dir;
    // A note that starts loud at once: a 1 kHz square-ish sine, 0.2 s.
    {
        std::string data;
        for (int i = 0; i < 9600; ++i) {
            auto v = static_cast<int16_t>(20000 * std::sin(2 * M_PI * 1000 * i / 48000.0));
            data += static_cast<char>(v & 0xff);
            data += static_cast<char>((v >> 8) & 0xff);
        }
        auto u32 = [](uint32_t v) {
            return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        };
        auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
        writeFile("k.wav", "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                               u32(48000) + u32(96000) + u16(2) + u16(16) + "data" + u32(data.size()) + data);
        writeFile("tvlibs.dll", " 1\n K\n libs/k\n");
        writeFile("libs/k", "k.wav\n");
    }
    writeFile("defaults.conf", "[general]\nperiod_size = 1024\nperiods = 3\n");
    KeyCode a = XKeysymToKeycode(x, XK_a);
    std::printf("key to first sound, ms: median [quartiles] of 12 presses, and how many were heard\n\n");
    std::printf(
        "| server | program | bare, pulse | bare, ALSA | kept device | bare, pulse, OpenAL defaults | "
        "program / bare of its backend |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const std::string kind : {"pulseaudio", "pipewire-alsa"}) {
        SoundServer server;
        if (!soundServerMissing(kind).empty() || !startSoundServer(server, kind)) {
            std::printf("| %s | could not start |\n", kind.c_str());
            continue;
        }
        // The program chooses; each bare player is told its backend.
        const bool alsa = kind == "pipewire-alsa";
        const std::string chosen = alsa ? "alsa" : "pulse";
        std::vector<std::string> env = soundServerEnv(server);
        auto with = [&](std::vector<std::string> more) {
            std::vector<std::string> all = env;
            all.insert(all.end(), more.begin(), more.end());
            return all;
        };
        std::vector<Player> players(5);
        players[0].label = "program", players[0].argv = {TONVASK_BINARY}, players[0].env = env;
        players[1].label = "bare-pulse", players[1].argv = {player, "bare", "latency-bare-pulse"},
        players[1].env = with({"ALSOFT_DRIVERS=pulse"});
        players[2].label = "bare-alsa", players[2].argv = {player, "bare", "latency-bare-alsa"},
        players[2].env = with({"ALSOFT_DRIVERS=alsa"});
        players[3].label = "open", players[3].argv = {player, "open", "latency-open"},
        players[3].env = with({"ALSOFT_DRIVERS=" + chosen});
        players[4].label = "bare-defaults", players[4].argv = {player, "bare", "latency-bare-defaults"},
        players[4].env = with({"ALSOFT_DRIVERS=pulse", "ALSOFT_CONF=" + dir.path + "/defaults.conf"});
        // Through PulseAudio, ALSA's default device is no PipeWire: no ALSA player.
        if (!alsa) players.erase(players.begin() + 2);
        Live live = startParec(server);
        drain(live, 1.0);
        for (Player& pl : players) {
            std::fflush(nullptr);
            pl.pid = fork();
            if (pl.pid == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                for (const std::string& e : pl.env) putenv(strdup(e.c_str()));
                std::vector<char*> args;
                for (const std::string& s : pl.argv) args.push_back(const_cast<char*>(s.c_str()));
                args.push_back(nullptr);
                execv(args[0], args.data());
                _exit(127);
            }
            std::string title = pl.label == "program" ? titlePattern() : "^" + pl.argv.back() + "$";
            pl.window = findWindow(x, title);
            if (pl.label == "program") {
                // Load the library: Library, then its row.
                runCommand("xdotool mousemove --window " + std::to_string(pl.window) +
                           " 50 585 click 1 sleep 0.3 mousemove --window " + std::to_string(pl.window) +
                           " 400 135 click 1 sleep 0.5 2>/dev/null");
            }
            // Only the player being measured is shown and has the focus.
            runCommand("xdotool windowunmap --sync " + std::to_string(pl.window) + " 2>/dev/null");
        }
        for (int round = 0; round < 13; ++round) {
            for (Player& pl : players) {
                runCommand("xdotool windowmap --sync " + std::to_string(pl.window) + " windowfocus --sync " +
                           std::to_string(pl.window) + " 2>/dev/null");
                drain(live, 0.4);
                XTestFakeKeyEvent(x, a, True, 0);
                XFlush(x);
                Clock::time_point pressed = Clock::now();
                XTestFakeKeyEvent(x, a, False, 0);
                XFlush(x);
                bool found = false;
                Clock::time_point heard = firstLoud(live, pressed + std::chrono::seconds(2), found);
                // The first round warms every player up and is not counted.
                if (found && round > 0)
                    pl.ms.push_back(std::chrono::duration<double, std::milli>(heard - pressed).count());
                drain(live, 0.4);
                runCommand("xdotool windowunmap --sync " + std::to_string(pl.window) + " 2>/dev/null");
            }
        }
        std::printf("| %s |", kind.c_str());
        double bareOfBackend = NAN;
        for (Player& pl : players) {
            if (pl.label == "bare-" + chosen) bareOfBackend = median(pl.ms);
            std::printf(" %.1f [%.1f-%.1f] (%zu) |", median(pl.ms), quartile(pl.ms, 1), quartile(pl.ms, 3),
                        pl.ms.size());
            if (!alsa && pl.label == "bare-pulse") std::printf(" - |");
            kill(pl.pid, SIGKILL);
            waitpid(pl.pid, nullptr, 0);
        }
        std::printf(" %.2f |\n", median(players[0].ms) / bareOfBackend);
        std::fflush(stdout);
        kill(live.pid, SIGTERM);
        waitpid(live.pid, nullptr, 0);
        close(live.fd);
        stopSoundServer(server);
    }
    XCloseDisplay(x);
    return 0;
}

int main() { return measure(BARE_PLAYER); }
