// Sample files that lie about their length, or are longer than a note may
// be, or hold nothing: a note of each says "Error loading data." or plays
// what the file truly holds, costing no more memory and time than that;
// none crashes, not even when memory runs out. The load report and
// tonvask-addlib name every such file as one that cannot play.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "platform/big_buffer.hpp"
#include "shell/state.hpp"
#include "sound/sample_file.hpp"
#include "sound/sound.hpp"
#include "support/pty.hpp"
#include "support/sanitized.hpp"
#include "support/tempdir.hpp"
#include "support/wav.hpp"

namespace {

std::string bytesOf(const std::string& path) { return readFile(path); }
void putBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A FLAC's STREAMINFO total sample count (36 bits, 0 meaning unknown) set to `total`.
void claimFlacFrames(const std::string& path, uint64_t total) {
    std::string b = bytesOf(path);
    ASSERT_GT(b.size(), 26u);
    ASSERT_EQ(b.substr(0, 4), "fLaC");
    uint64_t v = 0;
    for (int i = 18; i < 26; ++i) v = v << 8 | static_cast<unsigned char>(b[i]);
    v = (v & ~((uint64_t(1) << 36) - 1)) | total;
    for (int i = 25; i >= 18; --i, v >>= 8) b[i] = static_cast<char>(v & 0xff);
    putBytes(path, b);
}

// Ogg's page checksum: CRC-32, polynomial 0x04c11db7, unreflected, from 0.
uint32_t oggCrc(const std::string& page) {
    uint32_t crc = 0;
    for (unsigned char c : page) {
        crc ^= static_cast<uint32_t>(c) << 24;
        for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The granule position of an Ogg file's last page, which gives its length.
void claimOggFrames(const std::string& path, uint64_t granule) {
    std::string b = bytesOf(path);
    size_t at = b.rfind("OggS");
    ASSERT_NE(at, std::string::npos);
    for (int i = 0; i < 8; ++i) b[at + 6 + i] = static_cast<char>(granule >> (8 * i) & 0xff);
    size_t segments = static_cast<unsigned char>(b[at + 26]), length = 27 + segments;
    for (size_t s = 0; s < segments; ++s) length += static_cast<unsigned char>(b[at + 27 + s]);
    std::string page = b.substr(at, length);
    std::memset(&page[22], 0, 4);
    uint32_t crc = oggCrc(page);
    for (int i = 0; i < 4; ++i) b[at + 22 + i] = static_cast<char>(crc >> (8 * i) & 0xff);
    putBytes(path, b);
}

// An MP3's Xing header frame count.
void claimMp3Frames(const std::string& path, uint32_t frames) {
    std::string b = bytesOf(path);
    size_t at = b.find("Xing");
    if (at == std::string::npos) at = b.find("Info");
    ASSERT_NE(at, std::string::npos) << "no Xing header to lie in";
    ASSERT_TRUE(static_cast<unsigned char>(b[at + 7]) & 1) << "no frame count in it";
    for (int i = 0; i < 4; ++i) b[at + 8 + i] = static_cast<char>(frames >> (24 - 8 * i) & 0xff);
    putBytes(path, b);
}

// A mono WAV header claiming `dataBytes`, and what follows it: 16-bit PCM
// at 48 kHz unless said otherwise (format 1 PCM, 7 mu-law).
std::string wavHeader(uint32_t dataBytes, uint32_t rate = 48000, uint16_t format = 1, uint16_t bits = 16) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint16_t align = bits / 8;
    return "RIFF" + u32(36 + dataBytes) + "WAVEfmt " + u32(16) + u16(format) + u16(1) + u32(rate) +
           u32(rate * align) + u16(align) + u16(bits) + "data" + u32(dataBytes);
}

// A WAV of `dataBytes` of sound, as a sparse file that costs no disk.
void sparseWav(const char* file, uint32_t dataBytes, uint32_t rate, uint16_t format, uint16_t bits) {
    putBytes(file, wavHeader(dataBytes, rate, format, bits));
    ASSERT_EQ(truncate(file, 44 + static_cast<off_t>(dataBytes)), 0);
}

// A second of a 16-bit sine at `rate` as its header says it.
void sineAtRate(const char* file, uint32_t rate) {
    std::string data;
    for (int i = 0; i < 48000; ++i) {
        auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 48000.0));
        data += static_cast<char>(v & 0xff);
        data += static_cast<char>((v >> 8) & 0xff);
    }
    putBytes(file, wavHeader(static_cast<uint32_t>(data.size()), rate) + data);
}

struct Hostile {
    const char* label;
    const char* file;
    void (*make)(const char* file);
    bool plays;       // what it truly holds is a note
    double peakMB;    // the most the note may add to the process's peak
    const char* why;  // what the load report says, "" when it plays
    // Where set, the same sound as an uncompressed float WAV, whose note is
    // measured in the same run: peakMB is then what the file's note may add
    // beyond that one's (its decoder's own), since what OpenAL's copy costs
    // is the OpenAL release's and not ours to fix in a figure.
    void (*reference)(const char* file) = nullptr;
    // Where set, what the note says of it on standard error.
    const char* noteWhy = nullptr;
};

// `frames` of silence in `channels` at `rate`, coded as `format`.
void silentFile(const char* file, int format, int rate, int channels, long long frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* out = sf_open(file, SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    std::vector<short> zeros(static_cast<size_t>(channels) << 14);
    for (long long n = 0; n < frames; n += 1 << 14)
        sf_writef_short(out, zeros.data(), std::min<sf_count_t>(1 << 14, frames - n));
    sf_close(out);
}

void silentFlac(const char* file, int rate, long long frames) {
    silentFile(file, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, rate, 1, frames);
}

const Hostile HOSTILE[] = {
    // A header's claim is no reason: what the file truly holds plays.
    {"a FLAC claiming 536 million frames", "claims.flac",
     [](const char* f) {
         writeSineFile(f, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, 440, 0.2);
         claimFlacFrames(f, 536000000);
     },
     true, 32, ""},
    // libsndfile finds an Ogg's length from its pages, not from the last
    // granule position alone: the note plays the 0.2 s it holds.
    {"an Ogg Vorbis whose last page claims 500 million frames", "claims.ogg",
     [](const char* f) {
         writeSineFile(f, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 1, 440, 0.2);
         claimOggFrames(f, 500000000);
     },
     true, 32, ""},
    {"an Opus whose last page claims 100 million frames", "claims.opus",
     [](const char* f) {
         writeSineFile(f, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, 440, 1.0);
         claimOggFrames(f, 100000000);
     },
     true, 32, ""},
    {"an MP3 whose Xing header claims 200 million frames", "claims.mp3",
     [](const char* f) {
         writeSineFile(f, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 440, 0.5);
         claimMp3Frames(f, 200000000);
     },
     true, 32, ""},
    // Its 11 MB of decoded float and OpenAL's copy, as the same sound's
    // float WAV costs, and no more than the FLAC decoder's few buffers.
    {"a true 30 s stereo FLAC", "long.flac",
     [](const char* f) { writeSineFile(f, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 440, 30); }, true, 4,
     "", [](const char* f) { writeSineFile(f, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, 440, 30); }},
    {"a small FLAC truly holding two hours of silence", "hours.flac",
     [](const char* f) { silentFlac(f, 8000, 58000000); }, false, 32, "it is too long for a note"},
    {"the same, its header not saying how long", "unsaid.flac",
     [](const char* f) {
         silentFlac(f, 8000, 58000000);
         claimFlacFrames(f, 0);
     },
     false, 280, ""},
    // The work of a note is bounded by its source samples, frames times
    // channels, and fewer for a coding that costs more to decode: such a
    // file is refused before it is decoded.
    {"an Ogg Vorbis of 255 channels at 8 kHz within the bound", "many-short.ogg",
     [](const char* f) { silentFile(f, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000, 255, 4 * 8000); }, true, 32,
     ""},
    {"the same past it", "many.ogg",
     [](const char* f) { silentFile(f, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000, 255, 30 * 8000); }, false, 32,
     "it is too long for a note (30 s; a note holds at most 28 s at 8 kHz in 255 channels)"},
    {"a stereo Opus past its bound", "long.opus",
     [](const char* f) { silentFile(f, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, 160 * 48000); }, false, 32,
     "it is too long for a note (2 min 40 s; a note holds at most 2 min 30 s of Opus at 48 kHz in 2 "
     "channels)"},
    // Within those bounds a file may still cost more than its coding's
    // weight says: Opus at 8 kHz is decoded at 48 kHz all the same, four to
    // five times the bound on work at this length. What its first blocks
    // take tells how long the whole would, and it is refused at once, never
    // after seconds of work. (A 24-bit PAF at its bound lies at the bound on
    // work itself, refused or set up in about 2 s by the moment's measure:
    // bench/note_work shows it.)
    {"an Opus at 8 kHz within its bound", "slow-8k.opus",
     [](const char* f) { writeSineFile(f, SF_FORMAT_OGG | SF_FORMAT_OPUS, 8000, 1, 440, 29 * 60); }, false,
     32, "", nullptr, "it takes too long to decode for a note (about "},
    // A decoder that searches junk for sound (past an Ogg's last page) reads
    // no more than a note may, and the note is refused; reading its 512 MB
    // takes longer than the quick notes' bound on time.
    {"an Ogg Vorbis followed by 600 MB of nothing", "junk.ogg",
     [](const char* f) {
         writeSineFile(f, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 1, 440, 0.2);
         ASSERT_EQ(truncate(f, 600LL << 20), 0);  // sparse: it costs no disk
     },
     false, 64, ""},
    {"a WAV with no frames", "empty.wav", [](const char* f) { putBytes(f, wavHeader(0)); }, false, 32,
     "it holds no sound"},
    {"a WAV cut inside its header", "cut-inside.wav",
     [](const char* f) { putBytes(f, wavHeader(96000).substr(0, 30)); }, false, 32,
     "it is no sample file Tonvask can read"},
    {"a WAV cut just after its header", "cut-after.wav", [](const char* f) { putBytes(f, wavHeader(96000)); },
     false, 32, "it holds no sound"},
    // Past the limit in samples whatever their width: 8-bit, and mu-law,
    // which ALUT would double to 16-bit.
    {"an 8-bit WAV of twice the limit in bytes", "eight.wav",
     [](const char* f) { sparseWav(f, 2 * 57600000u + 2, 48000, 1, 8); }, false, 32,
     "it is too long for a note"},
    {"a mu-law WAV of twice the limit in bytes", "mulaw.wav",
     [](const char* f) { sparseWav(f, 2 * 57600000u + 2, 48000, 7, 8); }, false, 32,
     "it is too long for a note"},
    // Rates OpenAL refuses are refused at reading, with the reason.
    {"a WAV at 0 Hz", "zero-hz.wav", [](const char* f) { sineAtRate(f, 0); }, false, 32,
     "it is no sample file Tonvask can read"},
    {"a WAV at 2147483647 Hz", "max-hz.wav", [](const char* f) { sineAtRate(f, 2147483647u); }, false, 32,
     "its rate of 2147483647 Hz is not one a note can play, from 1 Hz to 384 kHz"},
    {"a WAV larger than a note may be", "huge.wav",
     [](const char* f) {
         putBytes(f, wavHeader(0xfffffff0u));
         ASSERT_EQ(truncate(f, 3000000000LL), 0);  // sparse: it costs no disk
     },
     false, 32, "it is too long for a note"},
};

// VmHWM of this process in MB.
double peakMB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

void setKey(int slot, const std::string& name) {
    std::memset(keys[slot], 0, NAME_SLOT);
    std::strncpy(keys[slot], name.c_str(), NAME_SLOT - 1);
}

class Hostiles : public ::testing::TestWithParam<Hostile> {
  protected:
    TempDir dir;
};

struct NoteCost {
    std::string said;    // the note's own console output
    std::string errors;  // and what it wrote on standard error
    double grewMB = 0, took = 0, reference = 0;
};

// In a child on the silent backend: a 1 s note for reference, then the
// note of `file`. It prints the note's own console output, then how much the
// note added to the peak memory and how long it took against the reference.
NoteCost costOf(const char* file) {
    writeSineWav("reference.wav", 440, 1.0, 48000);
    setKey(0, "reference.wav");
    setKey(1, file);
    NoteCost cost;
    std::string out = captureOnPty(
        +[] {
            using Clock = std::chrono::steady_clock;
            auto t0 = Clock::now();
            make('a');
            double reference = std::chrono::duration<double>(Clock::now() - t0).count();
            KillALData();
            double before = peakMB();
            std::printf("[");
            auto t1 = Clock::now();
            make('s');
            double took = std::chrono::duration<double>(Clock::now() - t1).count();
            std::printf("]|%.1f|%.3f|%.3f", peakMB() - before, took, reference);
            KillALData();
        },
        &cost.errors);
    size_t open = out.find('['), close = out.find("]|");
    EXPECT_NE(close, std::string::npos) << "the note did not return: " << out;
    if (close == std::string::npos) return cost;
    cost.said = out.substr(open + 1, close - open - 1);
    EXPECT_EQ(std::sscanf(out.c_str() + close + 2, "%lf|%lf|%lf", &cost.grewMB, &cost.took, &cost.reference),
              3)
        << out;
    return cost;
}

TEST_P(Hostiles, ANoteCostsWhatTheFileTrulyHolds) {
    const Hostile& h = GetParam();
    h.make(h.file);
    if (HasFatalFailure()) return;
    double allowedMB = h.peakMB;
    if (h.reference) {
        h.reference("reference-float.wav");
        NoteCost reference = costOf("reference-float.wav");
        ASSERT_EQ(reference.said, "");
        allowedMB += reference.grewMB;
    }
    NoteCost cost = costOf(h.file);
    if (HasFailure()) return;
    EXPECT_EQ(cost.said, h.plays ? "" : "Error loading data.") << cost.errors;
    if (h.noteWhy) {
        EXPECT_NE(cost.errors.find(h.noteWhy), std::string::npos) << cost.errors;
    }
    // AddressSanitizer's allocator and shadow memory have peaks of their own.
    if (!SANITIZED) {
        EXPECT_LE(cost.grewMB, allowedMB) << "MB more at the peak";
    }
    // Whatever load the machine is under holds for both notes alike.
    if (h.peakMB <= 32) {
        EXPECT_LE(cost.took, 20 * cost.reference + 1.0)
            << "seconds, against " << cost.reference << " for 1 s";
    }
}

// The load report names each one, with the reason a note would give.
TEST_P(Hostiles, TheLoadReportNamesIt) {
    const Hostile& h = GetParam();
    h.make(h.file);
    if (HasFatalFailure()) return;
    writeFile("libs/one", h.file);
    writeFile("tvlibs.dll", " 1\n One\n libs/one\n");
    std::string out = captureOnPty(+[] { load(0); });
    if (std::string(h.why).empty()) {
        // What plays passes; so does a header that does not say how long,
        // over sound that fills a check's first block: the note refuses it.
        EXPECT_EQ(out.find("cannot be played"), std::string::npos) << out;
        return;
    }
    EXPECT_NE(out.find(std::string("The sample of key a, ") + h.file + ", cannot be played: " + h.why),
              std::string::npos)
        << out;
}

INSTANTIATE_TEST_SUITE_P(Sound, Hostiles, ::testing::ValuesIn(HOSTILE),
                         [](const auto& info) { return testName(info.param.file); });

// A note holds what was decoded, not what the header claimed: a FLAC of
// 0.2 s whose header says 1 s gives OpenAL 0.2 s of sound, and no more.
TEST(NoteSize, ANoteHoldsWhatWasDecodedNotWhatTheHeaderClaims) {
    TempDir dir;
    writeSineFile("claims.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, 440, 0.2);
    claimFlacFrames("claims.flac", 48000);
    setKey(0, "claims.flac");
    std::string out = captureOnPty(+[] {
        make('a');
        ALint bytes = 0, bits = 0, channels = 0;
        alGetBufferi(Buffer, AL_SIZE, &bytes);
        alGetBufferi(Buffer, AL_BITS, &bits);
        alGetBufferi(Buffer, AL_CHANNELS, &channels);
        std::printf("|%d frames", bits > 0 && channels > 0 ? bytes / (bits / 8 * channels) : -1);
        KillALData();
    });
    EXPECT_EQ(out, "|9600 frames");
}

// The long note's sound reaches OpenAL whole where it is copied a megabyte
// at a time and each copied part given back at once: rendered through a
// loopback device, every one of its 16 s of samples is still there (a part
// given back a page too far would leave silence inside it).
TEST(NoteSize, ALongNoteReachesOpenALWhole) {
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ASSERT_TRUE(openLoopback && render) << "OpenAL Soft has loopback devices";
    ALCdevice* device = openLoopback(nullptr);
    ASSERT_NE(device, nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_MONO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 48000,
                                 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    ASSERT_NE(context, nullptr);
    alcMakeContextCurrent(context);
    // 3 MB of float: a level no part of it shares with silence.
    const size_t frames = 3 * 1024 * 1024 / sizeof(float);
    auto* data = static_cast<float*>(growBuffer(nullptr, frames * sizeof(float)));
    ASSERT_NE(data, nullptr);
    for (size_t i = 0; i < frames; ++i) data[i] = 0.5f;
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    bufferSampleData(buffer, AL_FORMAT_MONO_FLOAT32, data, static_cast<ALsizei>(frames * sizeof(float)),
                     48000);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
    alSourcePlay(source);
    std::vector<float> out(frames + 48000);
    for (size_t at = 0; at < out.size(); at += 4096)
        render(device, out.data() + at, static_cast<ALCsizei>(std::min<size_t>(4096, out.size() - at)));
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    size_t first = 0;
    while (first < out.size() && std::fabs(out[first]) < 0.1f) ++first;
    ASSERT_LT(first, 4096u) << "the note did not start";
    size_t quiet = 0, firstQuiet = 0;
    // Its edges aside, where the mixer fades it in and out.
    for (size_t i = first + 64; i + 64 < first + frames; ++i)
        if (std::fabs(out[i]) < 0.1f && quiet++ == 0) firstQuiet = i - first;
    EXPECT_EQ(quiet, 0u) << "silent samples inside the note, the first at frame " << firstQuiet;
}

// With too little memory for the biggest sample a note may hold, its note
// fails like any other, and the next note plays.
TEST(OutOfMemory, ANoteThatCannotGetItsMemoryFailsAndPlayingGoesOn) {
    if (SANITIZED) GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
    TempDir dir;
    // Nine and a half minutes of 48 kHz stereo silence: 16-bit on disk, a
    // sparse file, 219 MB as a float note.
    const long long frames = 570LL * 48000;
    std::string header = wavHeader(static_cast<uint32_t>(frames * 4));
    header[22] = 2;                                   // stereo
    std::memcpy(&header[28], "\x00\x77\x01\x00", 4);  // 192000 bytes a second
    header[32] = 4;                                   // 4 bytes a frame
    putBytes("big.wav", header);
    ASSERT_EQ(truncate("big.wav", static_cast<off_t>(header.size() + frames * 4)), 0);
    writeSineWav("small.wav", 440, 0.2, 48000);
    setKey(0, "big.wav");
    setKey(1, "small.wav");
    std::string errors;
    std::string out = captureOnPty(
        +[] {
            // Room for what the process has and 64 MB more: far too little for
            // the big note, which ALUT or libsndfile would take whole.
            std::ifstream status("/proc/self/status");
            long long vmKB = 0;
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0) vmKB = std::stoll(line.substr(7));
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>((vmKB + 64 * 1024) * 1024);
            setrlimit(RLIMIT_AS, &limit);
            make('a');
            std::printf("|");
            make('s');
            ALint size = 0;
            alGetBufferi(Buffer, AL_SIZE, &size);
            std::printf("%d|", size > 0 ? 1 : 0);
            KillALData();
        },
        &errors);
    EXPECT_EQ(out, "Error loading data.|1|");
    EXPECT_NE(errors.find(std::string("big.wav cannot be played: ") + NO_MEMORY_TEXT), std::string::npos)
        << errors;
}

}  // namespace
