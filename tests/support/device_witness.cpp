// Preloaded into every test program by tests/isolate: counts the OpenAL
// devices the process opens and closes, and says at exit how many were
// never closed. OpenAL Soft keeps every open device in a list of its own,
// so one left open is no leak to LeakSanitizer, and newer OpenAL Soft
// releases no longer say so themselves. The calls are passed on to the
// real library unchanged; ALUT's own alcOpenDevice goes through here too.
#include <AL/alc.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> openDevices{0};

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Runs after the program's own exit handlers, which may close a device
// last of all: a preloaded library's destructors run after the others'.
__attribute__((destructor)) void reportOpenDevices() {
    int left = openDevices.load();
    if (left > 0) std::fprintf(stderr, "device witness: %d OpenAL device(s) not closed at exit\n", left);
}

}  // namespace

extern "C" ALCdevice* alcOpenDevice(const ALCchar* name) {
    static auto open = real<ALCdevice* (*)(const ALCchar*)>("alcOpenDevice");
    ALCdevice* device = open(name);
    if (device) ++openDevices;
    return device;
}

extern "C" ALCboolean alcCloseDevice(ALCdevice* device) {
    static auto close = real<ALCboolean (*)(ALCdevice*)>("alcCloseDevice");
    ALCboolean closed = close(device);
    if (closed) --openDevices;
    return closed;
}
