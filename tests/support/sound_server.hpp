// A desktop's sound server, private to one test: PulseAudio, or PipeWire
// with its session manager and pulse server under a D-Bus session of its
// own, in a private XDG_RUNTIME_DIR, playing into a null sink whose monitor
// is recorded. A silent stream keeps the sink running, so the monitor's
// timeline has no holes and its latency stays low.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct SoundServer {
    std::string kind;  // "pulseaudio", "pipewire", or "pipewire-alsa" (PipeWire's ALSA plugin ALSA's default)
    std::string runtime;  // its XDG_RUNTIME_DIR
    pid_t server = -1;    // the server, or the D-Bus session holding PipeWire
    pid_t keepAlive = -1;
    pid_t recorder = -1;
    std::string recording;
    // A test that ends early (a failed assertion, a skip) still ends its
    // server and removes its folder.
    ~SoundServer();
    SoundServer() = default;
    SoundServer(const SoundServer&) = delete;  // one owner of the server and its folder
    SoundServer& operator=(const SoundServer&) = delete;
};

// Why `kind` cannot be started here ("" when it can): a server whose
// programs are missing, e.g. PulseAudio on a desktop whose PipeWire
// conflicts with it, which tools/install-deps leaves out. A test skips
// with this reason.
std::string soundServerMissing(const std::string& kind);
bool startSoundServer(SoundServer& s, const std::string& kind);  // false, with a message on stderr
void stopSoundServer(SoundServer& s);
// "NAME=value" entries that point a client (OpenAL Soft, pactl, parec) at
// it. OpenAL Soft logs to the runtime folder; on "pipewire" the pulse
// backend is the user's choice (ALSOFT_DRIVERS), elsewhere the program's.
std::vector<std::string> soundServerEnv(const SoundServer& s);
// The backend OpenAL Soft says it initialised in the program, or "".
std::string openalBackend(const SoundServer& s);
std::string openalBackendIn(const std::string& logPath);  // the same from a log file of its own
// The backend the program chooses as a client of the server, with the
// server's settings and `more` ("NAME=value" entries) besides: asked of
// the program's own choice in a child, "" where it leaves OpenAL Soft's.
std::string chosenBackend(const SoundServer& s, const std::vector<std::string>& more = {});
// Holds PipeWire's graph at `frames` a quantum (clock.force-quantum), as a
// desktop's other clients or settings may; false where it is no PipeWire.
bool forceQuantum(const SoundServer& s, int frames);
// Runs a shell command as a client of the server; returns its stdout.
std::string serverCommand(const SoundServer& s, const std::string& command);
// Connections the process `pid` holds now, as pactl lists them.
int clientCount(const SoundServer& s, pid_t pid);

struct Program;
// Starts the program in `folder` through the server and loads the first
// library registered there, as a user does: Library, then its row. Use
// under ASSERT_NO_FATAL_FAILURE; a minute is allowed for each step.
void startAndLoad(Program& p, const std::string& folder, const SoundServer& server);

// Records the sink's monitor, 48 kHz mono 16-bit raw, into `path`.
bool startRecording(SoundServer& s, const std::string& path);
std::vector<float> recordedSoFar(const SoundServer& s);  // what it holds now, -1..1
std::vector<float> stopRecording(SoundServer& s);        // all that was recorded
