// Key to first sound, and whole notes, from outside, through a desktop's
// sound server: an XTest key press goes to a window, and the note arrives
// on the server's null-sink monitor, read live from parec (the time counts
// until its first loud sample has arrived, so it includes the monitor's own
// few ms); the 200 ms note's gaps (1 ms blocks without sound between its
// first and last) are counted too. Measured for the program itself, with
// the backend it chooses; for bare players doing the same OpenAL and ALUT
// calls with nothing of the program around them, through each backend of
// the loaded OpenAL Soft that can reach the server (pulse; ALSA where
// PipeWire's ALSA plugin is ALSA's default; PipeWire's own where OpenAL
// Soft has it); for a second bare player of the program's backend, its
// twin, which shows how far two players doing the same differ; for a
// player that keeps one device open (and sounding silence, so the server
// never idles it) and only restarts its source; and for a bare player with
// OpenAL Soft's default periods. Through PulseAudio and through PipeWire
// with its ALSA plugin as a Debian desktop has it, the players taking
// turns in an order shuffled each round, twelve presses each. PipeWire runs
// at the quantum given (`key_latency 1024`: clock.force-quantum, PipeWire
// alone), or at its own.
// Run by bench/key-latency, which gives it a private X server.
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
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/sound_backend.hpp"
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

// A press's note as it arrived: when its first loud sample came, and its
// gaps, 1 ms blocks without sound between its first loud block and its last.
struct Heard {
    bool found = false;
    Clock::time_point first;
    int gapBlocks = 0;
};

// Reads all that arrives until `until`.
static Heard listen(Live& live, Clock::time_point until) {
    static char buf[1 << 16];
    Heard heard;
    std::vector<int16_t> note;
    while (Clock::now() < until) {
        ssize_t n = read(live.fd, buf, sizeof buf);
        Clock::time_point now = Clock::now();
        if (n <= 0) {
            usleep(200);
            continue;
        }
        size_t samples = static_cast<size_t>(n) / 2;
        for (size_t i = 0; i < samples; ++i) {
            int16_t v;
            std::memcpy(&v, buf + 2 * i, 2);
            // Its arrival: an upper bound that includes the few milliseconds
            // the monitor takes to deliver, alike for every player.
            if (!heard.found && std::abs(static_cast<int>(v)) > 3000) heard.found = true, heard.first = now;
            if (heard.found) note.push_back(v);
        }
    }
    const size_t block = 48;  // 1 ms
    std::vector<bool> loud;
    for (size_t at = 0; at + block <= note.size(); at += block) {
        int peak = 0;
        for (size_t i = at; i < at + block; ++i) peak = std::max(peak, std::abs(static_cast<int>(note[i])));
        loud.push_back(peak > 3000);
    }
    size_t last = loud.size();
    while (last > 0 && !loud[last - 1]) --last;
    for (size_t i = 0; i < last; ++i) heard.gapBlocks += loud[i] ? 0 : 1;
    return heard;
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
    int gappedNotes = 0, gapBlocks = 0;
};

static Player newPlayer(const std::string& label, const std::vector<std::string>& argv,
                        const std::vector<std::string>& env) {
    Player p;
    p.label = label, p.argv = argv, p.env = env;
    return p;
}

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

// Whether the loaded OpenAL Soft has a backend of this name that reaches
// the server, asked as the program asks (in a child, with its settings).
static bool hasBackend(const std::vector<std::string>& env, const std::string& backend) {
    std::vector<std::string> server;
    for (const std::string& e : env)
        if (e.rfind("ALSOFT_", 0) != 0) server.push_back(e);
    applyEnv(server);
    return openalBackendAnswers(backend.c_str());
}

static int measure(const char* player, int quantum, const std::vector<std::string>& variants) {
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
    std::printf(
        "key to first sound, ms: median [quartiles] of 12 presses; notes heard, notes with gaps, and "
        "their ms of gaps in all; PipeWire's quantum: %s\n\n",
        quantum ? std::to_string(quantum).c_str() : "its own");
    for (const std::string kind : {"pulseaudio", "pipewire-alsa"}) {
        // A quantum is PipeWire's: PulseAudio is measured without one.
        if (quantum && kind == "pulseaudio") continue;
        SoundServer server;
        if (!soundServerMissing(kind).empty() || !startSoundServer(server, kind)) {
            std::printf("%s: could not start\n", kind.c_str());
            continue;
        }
        if (quantum && kind != "pulseaudio")
            serverCommand(server, "pw-metadata -n settings 0 clock.force-quantum " + std::to_string(quantum) +
                                      " >/dev/null 2>&1");
        std::vector<std::string> env = soundServerEnv(server);
        auto with = [&](std::vector<std::string> more) {
            std::vector<std::string> all = env;
            all.insert(all.end(), more.begin(), more.end());
            return all;
        };
        // A bare player, its window named after its label.
        auto bare = [&](const std::string& label, std::vector<std::string> more) {
            return newPlayer(label, {player, "bare", "latency-" + label}, with(std::move(more)));
        };
        std::vector<Player> players;
        const std::string programLog = server.runtime + "/program.log";
        players.push_back(newPlayer("program", {TONVASK_BINARY}, with({"ALSOFT_LOGFILE=" + programLog})));
        // A bare player for each backend that reaches this server; the
        // program's own choice is the one its log names after a note.
        std::vector<std::string> backends = {"pulse"};
        if (kind != "pulseaudio") backends.insert(backends.end(), {"alsa", "pipewire"});
        std::string fastest;  // the kept device's backend: the first there of PipeWire's, ALSA, pulse
        for (const std::string& b : backends) {
            if (!hasBackend(env, b)) continue;
            players.push_back(bare("bare-" + b, {"ALSOFT_DRIVERS=" + b}));
            fastest = b;
        }
        // A second bare player of the program's backend, the same as the
        // first in all but its name: how far two players that do the same
        // differ in one run, the measure's own spread.
        std::string own = chosenBackend(server);
        if (own.empty()) own = "pulse";
        players.push_back(bare("twin-" + own, {"ALSOFT_DRIVERS=" + own}));
        players.push_back(
            newPlayer("open", {player, "open", "latency-open"}, with({"ALSOFT_DRIVERS=" + fastest})));
        players.push_back(bare("bare-defaults",
                               {"ALSOFT_DRIVERS=" + fastest, "ALSOFT_CONF=" + dir.path + "/defaults.conf"}));
        // Buffers to try (`key_latency QUANTUM LABEL=BACKEND:FILE...`): a
        // bare player each, with those settings read last.
        for (const std::string& v : variants) {
            size_t eq = v.find('='), colon = v.find(':');
            if (eq == std::string::npos || colon == std::string::npos || colon < eq) continue;
            const std::string b = v.substr(eq + 1, colon - eq - 1);
            if (!hasBackend(env, b)) continue;
            players.push_back(
                bare(v.substr(0, eq), {"ALSOFT_DRIVERS=" + b, "ALSOFT_CONF=" + v.substr(colon + 1)}));
        }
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
        // The players' order is shuffled afresh each round (the same
        // shuffles every run), so that no player always follows the same
        // one: what the note before left on the server (a stream still
        // open, of one backend or another) is alike for all of them.
        std::mt19937 shuffler(26);
        std::vector<size_t> order(players.size());
        std::iota(order.begin(), order.end(), 0);
        for (int round = 0; round < 13; ++round) {
            std::shuffle(order.begin(), order.end(), shuffler);
            for (size_t turn : order) {
                Player& pl = players[turn];
                runCommand("xdotool windowmap --sync " + std::to_string(pl.window) + " windowfocus --sync " +
                           std::to_string(pl.window) + " 2>/dev/null");
                drain(live, 0.4);
                XTestFakeKeyEvent(x, a, True, 0);
                XFlush(x);
                Clock::time_point pressed = Clock::now();
                XTestFakeKeyEvent(x, a, False, 0);
                XFlush(x);
                Heard heard = listen(live, pressed + std::chrono::milliseconds(1200));
                // The first round warms every player up and is not counted.
                if (heard.found && round > 0) {
                    pl.ms.push_back(std::chrono::duration<double, std::milli>(heard.first - pressed).count());
                    pl.gappedNotes += heard.gapBlocks > 0 ? 1 : 0;
                    pl.gapBlocks += heard.gapBlocks;
                }
                runCommand("xdotool windowunmap --sync " + std::to_string(pl.window) + " 2>/dev/null");
            }
        }
        const std::string chosen = openalBackendIn(programLog);
        std::printf(
            "\n%s, the program's backend: %s\n\n| player | ms | heard | with gaps | gaps, ms |\n"
            "|---|---|---|---|---|\n",
            kind.c_str(), chosen.empty() ? "?" : chosen.c_str());
        double bareOfBackend = NAN, twin = NAN;
        for (Player& pl : players) {
            if (!chosen.empty() && pl.label == "bare-" + chosen) bareOfBackend = median(pl.ms);
            if (!chosen.empty() && pl.label == "twin-" + chosen) twin = median(pl.ms);
            std::printf("| %s | %.1f [%.1f-%.1f] | %zu | %d | %d |\n", pl.label.c_str(), median(pl.ms),
                        quartile(pl.ms, 1), quartile(pl.ms, 3), pl.ms.size(), pl.gappedNotes, pl.gapBlocks);
            kill(pl.pid, SIGKILL);
            waitpid(pl.pid, nullptr, 0);
        }
        std::printf(
            "\nprogram / bare player of its backend: %.2f; program / its twin: %.2f; "
            "twin / bare player: %.2f\n",
            median(players[0].ms) / bareOfBackend, median(players[0].ms) / twin, twin / bareOfBackend);
        std::fflush(stdout);
        kill(live.pid, SIGTERM);
        waitpid(live.pid, nullptr, 0);
        close(live.fd);
        stopSoundServer(server);
    }
    XCloseDisplay(x);
    return 0;
}

int main(int argc, char** argv) {
    std::vector<std::string> variants;
    for (int i = 2; i < argc; ++i) variants.push_back(argv[i]);
    return measure(BARE_PLAYER, argc > 1 ? std::atoi(argv[1]) : 0, variants);
}
