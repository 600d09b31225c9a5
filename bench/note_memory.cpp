// A note's set-up time and peak memory against the length of its sample:
// 1 s, 60 s and 10 min of 48 kHz stereo as 16-bit WAV (read by ALUT), 24-bit
// FLAC and Ogg Vorbis (read by libsndfile), each decoded by the program's
// reader and, beside it in the same run, by a replica of the reader before
// it decoded in blocks (a buffer sized from the header, filled whole,
// clamped, copied once more, then copied whole by alBufferData). Each
// measurement runs in a child of its own
// on the silent backend: the time from opening the file to the buffer
// handed to OpenAL, and how far that raised the process's peak resident
// memory, also as a ratio to the decoded float data (8 bytes a frame).
//
//     build/bench/note_memory [FOLDER]    # FOLDER keeps the made files
#include <AL/al.h>
#include <AL/alext.h>
#include <AL/alut.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/in_child.hpp"
#include "sound/sample_file.hpp"

// The reader as it was: the header's frame count sizes one vector, decoded
// whole, clamped, then copied into the buffer handed over.
static bool readAsBefore(int fd, ALvoid** data, ALsizei* size) {
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file) return false;
    std::vector<float> pcm(static_cast<size_t>(info.frames * info.channels));
    sf_count_t frames = sf_readf_float(file, pcm.data(), info.frames);
    sf_close(file);
    if (frames < 1) return false;
    pcm.resize(static_cast<size_t>(frames * info.channels));
    for (float& v : pcm) v = std::isfinite(v) ? (v > 1 ? 1 : (v < -1 ? -1 : v)) : 0.0f;
    *size = static_cast<ALsizei>(pcm.size() * sizeof(float));
    *data = std::malloc(static_cast<size_t>(*size));
    if (!*data) return false;
    std::memcpy(*data, pcm.data(), static_cast<size_t>(*size));
    return true;
}

// One note's set-up in a fresh child: seconds taken and MB added to the
// peak.
static bool measure(const std::string& path, bool before, double& seconds, double& grewMB) {
    return inChild(
        [&](double figures[2]) {
            alutInit(nullptr, nullptr);
            ALuint buffer = 0;
            alGenBuffers(1, &buffer);
            double base = residentMB("VmRSS:");
            auto start = std::chrono::steady_clock::now();
            int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ALenum format = AL_FORMAT_STEREO_FLOAT32;
            ALvoid* data = nullptr;
            ALsizei size = 0, rate = 48000;
            ALboolean loop = AL_FALSE;
            bool wav = path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0;
            if (wav) {
                std::string name = "/proc/self/fd/" + std::to_string(fd);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
                alutLoadWAVFile(reinterpret_cast<ALbyte*>(name.data()), &format, &data, &size, &rate, &loop);
#pragma GCC diagnostic pop
            } else if (before) {
                readAsBefore(fd, &data, &size);
            } else {
                readSampleFile(fd, &format, &data, &size, &rate);
            }
            if (wav || before) {
                alBufferData(buffer, format, data, size, rate);
                std::free(data);
            } else {
                bufferSampleData(buffer, format, data, size, rate);
            }
            close(fd);
            double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const bool ok = alGetError() == AL_NO_ERROR && size > 0;
            figures[0] = ok ? took : -1;
            figures[1] = residentMB("VmHWM:") - base;
            alDeleteBuffers(1, &buffer);
            alutExit();
        },
        seconds, grewMB);
}

static void writeSine(const std::string& path, int format, double seconds) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!out) std::exit(1);
    std::vector<float> block(2 * 48000);
    const long long frames = static_cast<long long>(seconds * 48000);
    for (long long done = 0; done < frames; done += 48000) {
        for (int i = 0; i < 48000; ++i)
            block[2 * i] = block[2 * i + 1] = 0.5f * std::sin(2 * M_PI * 440 * (done + i) / 48000);
        sf_writef_float(out, block.data(), std::min<long long>(48000, frames - done));
    }
    sf_close(out);
}

int main(int argc, char** argv) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string folder = argc > 1 ? argv[1] : "/tmp/tonvask-note-memory";
    mkdir(folder.c_str(), 0755);
    struct Kind {
        const char* name;
        const char* extension;
        int format;
    } kinds[] = {{"16-bit WAV", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                 {"24-bit FLAC", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                 {"Ogg Vorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}};
    std::printf(
        "| sample | reader | set-up (median) | peak added | peak / decoded float |\n|---|---|---|---|---|\n");
    for (double seconds : {1.0, 60.0, 600.0}) {
        for (const Kind& k : kinds) {
            std::string path = folder + "/" + std::to_string(static_cast<int>(seconds)) + "s." + k.extension;
            if (access(path.c_str(), R_OK) != 0) writeSine(path, k.format, seconds);
            const double decodedMB = seconds * 48000 * 8 / (1024 * 1024);
            const int runs = seconds < 10 ? 15 : 3;
            for (bool before : {true, false}) {
                if (k.format == (SF_FORMAT_WAV | SF_FORMAT_PCM_16) && before) continue;  // ALUT either way
                std::vector<double> times, peaks;
                for (int r = 0; r < runs; ++r) {
                    double t = 0, m = 0;
                    if (measure(path, before, t, m)) times.push_back(t), peaks.push_back(m);
                }
                if (times.empty()) {
                    std::printf("| %g s %s | %s | failed | | |\n", seconds, k.name,
                                before ? "before" : "now");
                    continue;
                }
                std::sort(times.begin(), times.end());
                std::sort(peaks.begin(), peaks.end());
                double peak = peaks[peaks.size() / 2];
                std::printf(
                    "| %g s %s | %s | %.1f ms | %.1f MB | %.2f |\n", seconds, k.name,
                    k.format == (SF_FORMAT_WAV | SF_FORMAT_PCM_16) ? "ALUT" : (before ? "before" : "now"),
                    1000 * times[times.size() / 2], peak, peak / decodedMB);
                std::fflush(stdout);
            }
        }
    }
}
