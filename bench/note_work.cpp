// The work bound of a note: for each coding and channel count, a sample as
// long as a note may hold (noteFrameLimit) is played once through the
// program's own note key, in a fresh child on the silent backend, beside a
// one-second WAV note measured the same way in the same run. It prints
// the time from the key to the note set up (the window waits that long)
// and how far the note raised the process's peak resident memory; for a
// note refused by the bound on its work, the time until it was refused.
//
//     build/bench/note_work [FOLDER]    # FOLDER keeps the made files
#include <AL/al.h>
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
#include "shell/state.hpp"
#include "sound/sample_limits.hpp"
#include "sound/sound.hpp"

// One note of `path` in a fresh child, after a note of nothing has opened
// the device and loaded what every note loads: seconds and MB added to the
// peak, a negative peak when the note did not play; false when the child
// did not say.
static bool measure(const std::string& path, double& seconds, double& grewMB) {
    return inChild(
        [&](double figures[2]) {
            // The console's words ("Error loading data.") are not the table's.
            int nowhere = open("/dev/null", O_WRONLY);
            dup2(nowhere, STDOUT_FILENO);
            dup2(nowhere, STDERR_FILENO);
            make('a');  // no sample set: it fails, after the device is up once
            std::strncpy(keys[0], path.c_str(), NAME_SLOT - 1);
            const double before = residentMB("VmHWM:");
            auto start = std::chrono::steady_clock::now();
            make('a');
            figures[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            figures[1] = residentMB("VmHWM:") - before;
            ALint size = 0;
            alGetBufferi(Buffer, AL_SIZE, &size);
            if (size <= 0) figures[1] = -1;
            KillALData();
        },
        seconds, grewMB);
}

// `frames` of a 440 Hz sine in every one of `channels`, written a second
// at a time.
static bool writeSine(const std::string& path, int format, int rate, int channels, long long frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<float> block(static_cast<size_t>(rate) * static_cast<size_t>(channels));
    for (long long done = 0; done < frames; done += rate) {
        const long long now = std::min<long long>(rate, frames - done);
        for (long long i = 0; i < now; ++i)
            for (int c = 0; c < channels; ++c)
                block[static_cast<size_t>(i * channels + c)] =
                    0.5f *
                    static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(done + i) / rate));
        sf_writef_float(file, block.data(), now);
    }
    sf_close(file);
    return true;
}

int main(int argc, char** argv) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    const std::string folder = argc > 1 ? argv[1] : "/tmp/tonvask-note-work";
    mkdir(folder.c_str(), 0755);
    // Sample paths are short words: the files are named from the folder.
    if (chdir(folder.c_str()) != 0) return 1;
    struct Kind {
        const char* name;
        const char* file;
        int format, rate, channels;
        bool atBound;  // else one second, the reference
    } kinds[] = {
        {"16-bit WAV (reference)", "second.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, false},
        {"16-bit WAV", "bound.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, true},
        {"mu-law WAV", "bound-ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 48000, 1, true},
        {"24-bit FLAC", "bound.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, true},
        {"24-bit FLAC", "bound-8.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 8, true},
        {"Ogg Vorbis", "bound.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, true},
        {"Ogg Vorbis", "bound-255.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000, 255, true},
        {"MP3", "bound.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 2, true},
        {"Opus", "bound.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, true},
        {"Opus", "bound-1.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, true},
        {"ALAC", "bound.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_24, 48000, 2, true},
        {"G.721", "bound-g721.wav", SF_FORMAT_WAV | SF_FORMAT_G721_32, 8000, 1, true},
        {"GSM 6.10", "bound-gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1, true},
        // Codings and variants dearer than their coding's weight says: Opus
        // decodes at 48 kHz whatever the file's rate, and the widths and
        // variants below cost more than their kin. The bound on work holds them.
        {"Opus", "bound-8k.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 8000, 1, true},
        {"Opus", "bound-8k-2.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 8000, 2, true},
        {"24-bit PAF", "bound.paf", SF_FORMAT_PAF | SF_FORMAT_PCM_24, 48000, 2, true},
        {"G.723 24 kbit/s", "bound-g723.au", SF_FORMAT_AU | SF_FORMAT_G723_24, 8000, 1, true},
        {"G.723 40 kbit/s", "bound-g723-40.au", SF_FORMAT_AU | SF_FORMAT_G723_40, 8000, 1, true},
    };
    std::printf(
        "| sample | channels, rate | length | set-up (median of 3) | peak added |\n|---|---|---|---|---|\n");
    for (const Kind& k : kinds) {
        SF_INFO info{};
        info.format = k.format;
        info.samplerate = k.rate;
        info.channels = k.channels;
        const long long frames = k.atBound ? noteFrameLimit(info) : k.rate;
        const std::string path = k.file;
        if (access(path.c_str(), R_OK) != 0 && !writeSine(path, k.format, k.rate, k.channels, frames)) {
            std::printf("| %s | %d, %d Hz | cannot be written here | | |\n", k.name, k.channels, k.rate);
            continue;
        }
        std::vector<double> times, peaks;
        bool refused = false;
        for (int run = 0; run < 3; ++run) {
            double t = 0, m = 0;
            if (!measure(path, t, m)) continue;
            times.push_back(t), peaks.push_back(m);
            refused = refused || m < 0;
        }
        const long long seconds = frames / k.rate;
        char length[32];
        std::snprintf(length, sizeof length, "%lld min %02lld s", seconds / 60, seconds % 60);
        if (times.empty()) {
            std::printf("| %s | %d, %d Hz | %s | did not play | |\n", k.name, k.channels, k.rate, length);
            continue;
        }
        std::sort(times.begin(), times.end());
        if (refused) {
            std::printf("| %s | %d, %g kHz | %s | refused after %.0f ms | |\n", k.name, k.channels,
                        k.rate / 1000.0, length, 1000 * times[times.size() / 2]);
            std::fflush(stdout);
            continue;
        }
        std::sort(peaks.begin(), peaks.end());
        std::printf("| %s | %d, %g kHz | %s | %.0f ms | %.0f MB |\n", k.name, k.channels, k.rate / 1000.0,
                    length, 1000 * times[times.size() / 2], peaks[peaks.size() / 2]);
        std::fflush(stdout);
    }
}
