// Sample files through libsndfile, for everything ALUT's WAV loader does
// not read. The sound is decoded whole, as ALUT does, so a note is one
// buffer: float where OpenAL has AL_EXT_FLOAT32 (24-bit and float sources
// keep their precision), 16-bit otherwise. OpenAL plays one or two
// channels, so wider sources are mixed down to stereo.
#include "sound/sample_file.hpp"

#include <AL/alext.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.hpp"

// Hands libsndfile the descriptor, from its start, and returns the file
// when it holds sound, or nullptr. `owned`: libsndfile closes the
// descriptor with the file, and in every case.
static SNDFILE* openSound(int fd, SF_INFO& info, bool owned) {
    info = SF_INFO{};
    lseek(fd, 0, SEEK_SET);
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, owned ? SF_TRUE : SF_FALSE);
    if (file && (info.channels < 1 || info.samplerate < 1 || info.frames < 1)) {
        sf_close(file);
        return nullptr;
    }
    return file;
}

static unsigned le16(const unsigned char* p) { return p[0] | p[1] << 8; }
static unsigned long le32(const unsigned char* p) {
    return le16(p) | static_cast<unsigned long>(le16(p + 2)) << 16;
}

// The common case answered from the first bytes alone: a RIFF WAVE whose
// first chunk is a sound format libsndfile reads (PCM, float, A-law,
// mu-law, MS and IMA ADPCM, extensible). Anything else, or anything odd,
// is left to libsndfile's own header reading.
static bool plainWave(const unsigned char* h, ssize_t got) {
    if (got < 36 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0) return false;
    if (le32(h + 16) < 16) return false;
    unsigned tag = le16(h + 20), channels = le16(h + 22), bits = le16(h + 34);
    unsigned long rate = le32(h + 24);
    bool known = tag == 1 || tag == 2 || tag == 3 || tag == 6 || tag == 7 || tag == 0x11 || tag == 0xfffe;
    return known && channels >= 1 && channels <= 1024 && rate >= 1 && bits >= 4 && bits <= 64;
}

const char* sampleProblem(const char* path) {
    int fd = openRegularFile(path);
    if (fd < 0) return "the file does not exist or cannot be read";
    unsigned char head[64];
    if (plainWave(head, pread(fd, head, sizeof head, 0))) {
        close(fd);
        return nullptr;
    }
    SF_INFO info;
    SNDFILE* file = openSound(fd, info, true);
    if (!file) return "it is no sample file Tonvask can read";
    sf_close(file);
    return nullptr;
}

// Which side of a stereo pair a source channel belongs to: 0 left, 1 right,
// 2 both (centre, LFE, mono and anything without a side).
static int sideOf(int channel, const std::vector<int>& map) {
    if (map.empty()) return channel < 2 ? channel : 2;
    switch (map[channel]) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_SIDE_LEFT:
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            return 0;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            return 1;
        default:
            return 2;
    }
}

// Mixes interleaved frames of `channels` channels down to stereo in place.
// Channels without a side go to both at -3 dB; every output is scaled by
// the largest weight it sums, so a full-scale source cannot clip.
static void mixToStereo(std::vector<float>& pcm, long frames, int channels, SNDFILE* file) {
    std::vector<int> map(static_cast<size_t>(channels));
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) !=
        SF_TRUE)
        map.clear();
    const float centre = static_cast<float>(std::sqrt(0.5));
    std::vector<float> weight[2] = {std::vector<float>(static_cast<size_t>(channels)),
                                    std::vector<float>(static_cast<size_t>(channels))};
    float total[2] = {0, 0};
    for (int c = 0; c < channels; ++c) {
        int side = sideOf(c, map);
        for (int out = 0; out < 2; ++out) {
            weight[out][static_cast<size_t>(c)] = side == 2 ? centre : (side == out ? 1.0f : 0.0f);
            total[out] += weight[out][static_cast<size_t>(c)];
        }
    }
    for (long f = 0; f < frames; ++f) {
        const float* in = &pcm[static_cast<size_t>(f * channels)];
        float mixed[2] = {0, 0};
        for (int out = 0; out < 2; ++out) {
            for (int c = 0; c < channels; ++c) mixed[out] += in[c] * weight[out][static_cast<size_t>(c)];
            mixed[out] /= total[out] > 0 ? total[out] : 1.0f;
        }
        pcm[static_cast<size_t>(f * 2)] = mixed[0];
        pcm[static_cast<size_t>(f * 2 + 1)] = mixed[1];
    }
    pcm.resize(static_cast<size_t>(frames * 2));
}

// Float samples to 16-bit, with triangular dither so that a quiet 24-bit
// or float source fades out as noise rather than as distortion.
static void toShort(const std::vector<float>& pcm, int16_t* out) {
    uint32_t seed = 22222;
    auto noise = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (size_t i = 0; i < pcm.size(); ++i) {
        float v = pcm[i] * 32767.0f + (noise() - noise());
        v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
        out[i] = static_cast<int16_t>(std::lrint(v));
    }
}

bool readSampleFile(int fd, ALenum* format, ALvoid** data, ALsizei* size, ALsizei* frequency) {
    SF_INFO info;
    SNDFILE* file = openSound(fd, info, false);
    if (!file) return false;
    const int channels = info.channels;
    const int outChannels = channels == 1 ? 1 : 2;
    // A buffer's size is an ALsizei: longer sounds cannot be one buffer.
    // The decoded source must fit as well.
    const sf_count_t limit = 0x7fffffff / (channels * static_cast<sf_count_t>(sizeof(float)));
    if (channels > 1024 || info.frames > limit) {
        sf_close(file);
        return false;
    }
    // Float keeps a 24-bit or float source's detail; libsndfile scales
    // integer sources to -1..1 and leaves float sources as they are.
    std::vector<float> pcm(static_cast<size_t>(info.frames * channels));
    sf_count_t frames = sf_readf_float(file, pcm.data(), info.frames);
    if (frames < 1) {
        sf_close(file);
        return false;
    }
    pcm.resize(static_cast<size_t>(frames * channels));
    // Out-of-range float samples would clip at the output anyway; NaN and
    // infinity would not play at all.
    for (float& v : pcm) v = std::isfinite(v) ? (v > 1 ? 1 : (v < -1 ? -1 : v)) : 0.0f;
    if (channels > 2) mixToStereo(pcm, static_cast<long>(frames), channels, file);
    sf_close(file);

    const bool asFloat = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
    const size_t bytes = pcm.size() * (asFloat ? sizeof(float) : sizeof(int16_t));
    void* out = std::malloc(bytes);
    if (!out) return false;
    if (asFloat) {
        std::memcpy(out, pcm.data(), bytes);
        *format = outChannels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
    } else {
        toShort(pcm, static_cast<int16_t*>(out));
        *format = outChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    }
    *data = out;
    *size = static_cast<ALsizei>(bytes);
    *frequency = info.samplerate;
    return true;
}

void releaseSampleData(ALvoid* data) { std::free(data); }
