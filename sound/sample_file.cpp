// Sample files beyond what ALUT reads: every format libsndfile knows
// (WAV of any width and encoding, AIFF, FLAC, Ogg Vorbis, Opus, MP3, ...),
// decoded for OpenAL; and the check of whether a sample file can play.
//
// A note is decoded whole before it plays, as ALUT does, into one buffer:
// float where OpenAL has AL_EXT_FLOAT32 (24-bit and float sources keep
// their precision, and loud float sources their peaks), 16-bit otherwise.
// OpenAL plays one or two channels, so wider sources are mixed down to
// stereo as they are read.
//
// What a header says of the length is never trusted with memory: the sound
// is read in blocks into a buffer that grows with what the file truly
// holds, up to the note's limit, and a file that says or proves itself
// longer than that does not play. The buffer grows by moving pages, never
// by copying them (platform/big_buffer), so decoding costs the decoded
// size and one block; OpenAL then takes its own copy, and this one goes.
#include "sound/sample_file.hpp"

#include <AL/alext.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "platform/big_buffer.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "sound/sample_limits.hpp"

constexpr size_t BLOCK_SAMPLES = 65536;  // read at a time: 256 KB of float

// Whether the sound open as `fd` can go to ALUT, which allocates what the
// header claims and reads it whole: only where that claim is known and
// within the note's bound.
static bool fitsANoteLoudly(int fd) {
    NoteSource source;
    SF_INFO info;
    std::string problem;
    SNDFILE* file = openSound(fd, source, info, problem);
    if (!file) return false;
    sf_close(file);
    return info.frames != SF_COUNT_MAX && info.frames >= 1 && info.frames <= noteFrameLimit(info);
}

static std::string sampleProblemLoudly(const char* path) {
    int fd = openRegularFile(path);
    if (fd < 0) {
        const std::string kind = errno == 0 ? notRegularText(path) : "";
        return kind.empty() ? "the file does not exist or cannot be read" : kind;
    }
    NoteSource source;
    SF_INFO info;
    std::string problem;
    SNDFILE* file = openSound(fd, source, info, problem);
    // The short reason, without libsndfile's words in brackets.
    if (!file) {
        close(fd);
        return problem.substr(0, problem.find(" ("));
    }
    problem = lengthProblem(fd, info);
    if (problem.empty()) {
        // The first block proves that there is sound behind the header.
        float block[1024];
        sf_count_t frames = static_cast<sf_count_t>(sizeof block / sizeof block[0]) / info.channels;
        if (frames < 1 || sf_readf_float(file, block, frames) < 1)
            problem = "it holds no sound (it is cut short)";
    }
    sf_close(file);
    close(fd);
    return problem;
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

// How each source channel reaches the note's one or two: weight[out][c].
// Mono and stereo pass as they are. Wider sources go to stereo by their
// channel map: channels without a side to both at -3 dB, and every output
// scaled by the largest weight it sums, so a full-scale source cannot clip.
struct Mixdown {
    int channels, outChannels;
    std::vector<float> weight[2];
};

static Mixdown mixdownFor(SNDFILE* file, int channels) {
    Mixdown m{channels, noteChannelsOf(channels), {}};
    if (channels <= 2) return m;
    std::vector<int> map(static_cast<size_t>(channels));
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) !=
        SF_TRUE)
        map.clear();
    const float centre = static_cast<float>(std::sqrt(0.5));
    float total[2] = {0, 0};
    for (int out = 0; out < 2; ++out) m.weight[out].assign(static_cast<size_t>(channels), 0.0f);
    for (int c = 0; c < channels; ++c) {
        int side = sideOf(c, map);
        for (int out = 0; out < 2; ++out) {
            m.weight[out][static_cast<size_t>(c)] = side == 2 ? centre : (side == out ? 1.0f : 0.0f);
            total[out] += m.weight[out][static_cast<size_t>(c)];
        }
    }
    for (int out = 0; out < 2; ++out)
        for (float& w : m.weight[out]) w /= total[out] > 0 ? total[out] : 1.0f;
    return m;
}

// The note's buffer: decoded samples in OpenAL's format, growing as the
// file proves it holds more.
struct NoteBuffer {
    void* data = nullptr;
    size_t used = 0, capacity = 0;  // in samples
    size_t width = 0;               // bytes a sample: 4 for float, 2 for 16-bit
    uint32_t dither = 22222;        // the 16-bit dither's noise, carried across blocks
};

// Room for `more` samples after the used ones (the decoding keeps within
// the note's limit); "" when there is, else why not.
static std::string reserve(NoteBuffer& b, size_t more) {
    if (b.used + more <= b.capacity) return "";
    size_t capacity = b.capacity ? b.capacity * 2 : more;
    if (capacity < b.used + more) capacity = b.used + more;
    if (capacity > static_cast<size_t>(NOTE_SAMPLE_LIMIT)) capacity = static_cast<size_t>(NOTE_SAMPLE_LIMIT);
    void* grown = growBuffer(b.data, capacity * b.width);
    if (!grown) return NO_MEMORY_TEXT;
    b.data = grown;
    b.capacity = capacity;
    return "";
}

// A decoded sample as the note keeps it: NaN and infinity, which would
// not play at all, become silence; a float buffer keeps what lies beyond
// full scale for OpenAL to mix, a 16-bit one gets triangular dither (so a
// quiet source fades out as noise rather than as distortion) and clips.
static void store(NoteBuffer& b, float v) {
    if (!std::isfinite(v)) v = 0.0f;
    if (b.width == sizeof(float)) {
        static_cast<float*>(b.data)[b.used++] = v;
        return;
    }
    auto noise = [&b]() {
        b.dither = b.dither * 1664525u + 1013904223u;
        return static_cast<float>(b.dither >> 8) / 16777216.0f;
    };
    float scaled = v * 32767.0f + (noise() - noise());
    scaled = scaled > 32767.0f ? 32767.0f : (scaled < -32768.0f ? -32768.0f : scaled);
    static_cast<int16_t*>(b.data)[b.used++] = static_cast<int16_t>(std::lrint(scaled));
}

// The processor time this thread has taken, in seconds: what the window
// waits for, whatever else the machine is doing.
static double workSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What the whole decoding would take, from what `frames` of `total` took,
// once enough was done to tell (a tenth of a second); 0 before then, or
// where the length is unknown.
static double projectedWork(double spent, long long frames, long long total) {
    constexpr double ENOUGH_TO_TELL = 0.1;
    if (spent < ENOUGH_TO_TELL || total <= 0 || frames <= 0) return 0;
    return spent * static_cast<double>(total) / static_cast<double>(frames);
}

// Reads the whole sound into `b` block by block. "" when it has, else why
// not: it holds none, it proves longer than a note may hold, makes the
// decoder read more than a note may read, or would take or takes longer to
// decode than a note may (it stops there), or memory runs out.
static std::string decode(SNDFILE* file, const SF_INFO& info, const NoteSource& source, const Mixdown& m,
                          NoteBuffer& b) {
    const sf_count_t blockFrames = static_cast<sf_count_t>(BLOCK_SAMPLES) / m.channels;
    const long long limit = noteFrameLimit(info);
    // The header's length is checked before this (lengthProblem); one that
    // is not known is bounded by the work done alone.
    const long long total = info.frames > 0 && info.frames <= limit ? info.frames : 0;
    float* block = static_cast<float*>(std::malloc(BLOCK_SAMPLES * sizeof(float)));
    if (!block) return NO_MEMORY_TEXT;
    std::string why;
    long long frames = 0;
    const double start = workSeconds();
    for (;;) {
        sf_count_t got = sf_readf_float(file, block, blockFrames);
        if (got < 1) break;
        frames += got;
        if (frames > limit) {
            why = tooLongToRead(info, source);
            break;
        }
        // A file projected within the bound may still cost a little more
        // than its first blocks said; one that costs far more (its sound
        // changes, or its length was unknown) is stopped on its way.
        const double spent = workSeconds() - start;
        const double projected = projectedWork(spent, frames, total);
        if (projected > NOTE_WORK_SECONDS || spent > 1.25 * NOTE_WORK_SECONDS) {
            why = tooSlowToDecode(projected > spent ? projected : spent);
            break;
        }
        why = reserve(b, static_cast<size_t>(got) * static_cast<size_t>(m.outChannels));
        if (!why.empty()) break;
        for (sf_count_t f = 0; f < got; ++f) {
            const float* in = block + f * m.channels;
            if (m.channels <= 2) {
                for (int c = 0; c < m.channels; ++c) store(b, in[c]);
                continue;
            }
            for (int out = 0; out < 2; ++out) {
                float mixed = 0;
                for (int c = 0; c < m.channels; ++c) mixed += in[c] * m.weight[out][static_cast<size_t>(c)];
                store(b, mixed);
            }
        }
    }
    std::free(block);
    if (why.empty() && source.spent) why = tooLongToRead(info, source);
    if (why.empty() && b.used == 0) why = "it holds no sound (it is cut short)";
    return why;
}

static bool readSampleFileLoudly(int fd, ALenum* format, ALvoid** data, ALsizei* size, ALsizei* frequency,
                                 std::string* why) {
    std::string problem;
    NoteSource source;
    SF_INFO info;
    SNDFILE* file = openSound(fd, source, info, problem);
    if (!file) {
        if (why) *why = problem;
        return false;
    }
    NoteBuffer b;
    Mixdown m{};
    // A header whose claim past the limit the file bears out is taken at
    // its word: decoding it would only end at the limit.
    problem = lengthProblem(fd, info);
    if (problem.empty()) {
        try {
            m = mixdownFor(file, info.channels);
            b.width = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE ? sizeof(float) : sizeof(int16_t);
            problem = decode(file, info, source, m, b);
        } catch (const std::bad_alloc&) {
            problem = NO_MEMORY_TEXT;
        }
    }
    sf_close(file);
    if (!problem.empty()) {
        releaseBuffer(b.data);
        if (why) *why = problem;
        return false;
    }
    if (b.width == sizeof(float))
        *format = m.outChannels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
    else
        *format = m.outChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    *data = b.data;
    *size = static_cast<ALsizei>(b.used * b.width);
    *frequency = info.samplerate;
    return true;
}

// The readers through libsndfile, whose MP3 decoder prints its warnings (a
// cut stream, a header's sizes off) on standard error at every reading:
// each runs with standard error sent nowhere.
template <typename Read>
static auto quietly(Read read) {
    int saved = muteStandardError();
    auto result = read();
    restoreStandardError(saved);
    return result;
}

bool fitsANote(int fd) {
    return quietly([&] { return fitsANoteLoudly(fd); });
}

std::string sampleProblem(const char* path) {
    return quietly([&] { return sampleProblemLoudly(path); });
}

bool readSampleFile(int fd, ALenum* format, ALvoid** data, ALsizei* size, ALsizei* frequency,
                    std::string* why) {
    return quietly([&] { return readSampleFileLoudly(fd, format, data, size, frequency, why); });
}

void releaseSampleData(ALvoid* data) { releaseBuffer(data); }

// OpenAL Soft's buffer mapping (AL_SOFTX_map_buffer in 1.19, without a
// header of its own there): storage of a given size, written in place.
typedef unsigned int ALbitfieldSOFT;
constexpr ALbitfieldSOFT MAP_WRITE = 0x2;
typedef void(AL_APIENTRY* BufferStorage)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei, ALbitfieldSOFT);
typedef void*(AL_APIENTRY* MapBuffer)(ALuint, ALsizei, ALsizei, ALbitfieldSOFT);
typedef void(AL_APIENTRY* UnmapBuffer)(ALuint);

void bufferSampleData(ALuint buffer, ALenum format, ALvoid* data, ALsizei size, ALsizei frequency) {
    const bool mappable = alIsExtensionPresent("AL_SOFTX_map_buffer") == AL_TRUE ||
                          alIsExtensionPresent("AL_SOFT_map_buffer") == AL_TRUE;
    auto storage = reinterpret_cast<BufferStorage>(alGetProcAddress("alBufferStorageSOFT"));
    auto map = reinterpret_cast<MapBuffer>(alGetProcAddress("alMapBufferSOFT"));
    auto unmap = reinterpret_cast<UnmapBuffer>(alGetProcAddress("alUnmapBufferSOFT"));
    char* target = nullptr;
    if (mappable && storage && map && unmap) {
        storage(buffer, format, nullptr, size, frequency, MAP_WRITE);
        if (alGetError() == AL_NO_ERROR) target = static_cast<char*>(map(buffer, 0, size, MAP_WRITE));
    }
    if (!target) {
        alBufferData(buffer, format, data, size, frequency);
    } else {
        constexpr size_t PART = 1 << 20;
        for (size_t at = 0; at < static_cast<size_t>(size); at += PART) {
            size_t bytes = std::min(PART, static_cast<size_t>(size) - at);
            std::memcpy(target + at, static_cast<char*>(data) + at, bytes);
            forgetBufferPart(data, at, bytes);
        }
        unmap(buffer);
    }
    releaseBuffer(data);
}
