// Sample files of every common format, each made here from a sine with
// libsndfile, loaded through the sample voice and heard through the
// file-writing backend at their own pitch and length. 8- and 16-bit PCM and
// mu-law WAV must still be read by ALUT, which hands OpenAL 8- or 16-bit
// data; everything else comes through libsndfile as 32-bit float, so the
// buffer's sample width tells which reader served a note.
#include <AL/al.h>
#include <AL/alext.h>
#include <AL/alut.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sound_backend.hpp"
#include "shell/state.hpp"
#include "sound/sample_file.hpp"
#include "sound/sound.hpp"
#include "support/pty.hpp"
#include "support/tempdir.hpp"
#include "support/wav.hpp"

namespace {

struct Format {
    const char* label;
    const char* file;
    int format;  // libsndfile's major format | encoding
    int rate;
    int channels;
    double hz;
    int bits;            // the OpenAL buffer's width: ALUT's 8 or 16, libsndfile's 32
    double lengthSlack;  // seconds a lossy codec may add or lose
};

constexpr double SECONDS = 0.3;

const Format FORMATS[] = {
    {"8-bit WAV", "u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, 1, 440, 8, 0.02},
    {"16-bit stereo WAV", "s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 494, 16, 0.02},
    {"mu-law WAV", "ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, 523, 16, 0.02},
    {"24-bit WAV", "s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1, 587, 32, 0.02},
    {"32-bit WAV", "s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 96000, 1, 659, 32, 0.02},
    {"float WAV", "f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 698, 32, 0.02},
    {"double WAV", "f64.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 44100, 1, 784, 32, 0.02},
    {"A-law WAV", "alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 1, 880, 32, 0.02},
    {"IMA ADPCM WAV", "ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100, 1, 988, 32, 0.03},
    {"MS ADPCM WAV", "ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 44100, 1, 1047, 32, 0.03},
    {"extensible WAV, 5.1", "ext.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 48000, 6, 1175, 32, 0.02},
    {"AIFF", "s16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 1, 1319, 32, 0.02},
    {"FLAC", "s24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 1397, 32, 0.02},
    {"Ogg Vorbis", "v.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, 1568, 32, 0.06},
    {"Opus", "o.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, 1760, 32, 0.06},
    {"MP3", "m.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 1976, 32, 0.08},
};

void setKey(int slot, const char* name) {
    std::memset(keys[slot], 0, NAME_SLOT);
    std::strncpy(keys[slot], name, NAME_SLOT - 1);
}

class SampleFormats : public ::testing::TestWithParam<Format> {
  protected:
    TempDir dir;
};

TEST_P(SampleFormats, PlaysAtItsPitchAndLengthThroughTheRightReader) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Format& f = GetParam();
    writeSineFile(f.file, f.format, f.rate, f.channels, f.hz, SECONDS);
    setKey(0, f.file);
    const std::string bitsFile = runPath(std::string(f.file) + ".bits");
    const std::string out = runPath(std::string(f.file) + ".heard.wav");
    playInChild(dir.path, out, [&] {
        make('a');
        ALint bits = 0;
        alGetBufferi(Buffer, AL_BITS, &bits);
        writeFile(bitsFile, std::to_string(bits));
        waitHeard(out);
    });
    EXPECT_EQ(readFile(bitsFile), std::to_string(f.bits)) << "the reader that served it";

    int rate = 0;
    std::vector<float> x = heardMono(out, rate);
    auto spans = soundSpans(x, rate, 0.02);
    ASSERT_EQ(spans.size(), 1u) << "one whole note";
    double length = static_cast<double>(spans[0].second - spans[0].first) / rate;
    EXPECT_NEAR(length, SECONDS, f.lengthSlack);
    size_t middle = (spans[0].first + spans[0].second) / 2;
    double hz = dominantFrequency(x, rate, middle - static_cast<size_t>(rate / 20),
                                  middle + static_cast<size_t>(rate / 20));
    EXPECT_NEAR(1200 * std::log2(hz / f.hz), 0.0, 10.0) << hz << " Hz heard, cents off";
}

INSTANTIATE_TEST_SUITE_P(Sound, SampleFormats, ::testing::ValuesIn(FORMATS),
                         [](const auto& info) { return testName(info.param.file); });

// A 5.1 file mixed down to stereo: each channel's tone lands on its own
// side (the left ones left, the right ones right), the centre on both.
TEST(SampleFormatsMixdown, EachChannelLandsOnItsSide) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::vector<double> hz = {500, 700, 1300, 0, 900, 1100};  // L R C LFE, rear L R
    writeTonesFile("surround.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 48000, hz, SECONDS,
                   {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_CENTER,
                    SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT});
    setKey(0, "surround.wav");
    const std::string out = runPath("surround.heard.wav");
    playInChild(dir.path, out, [&] {
        make('a');
        waitHeard(out);
    });
    Pcm pcm;
    ASSERT_TRUE(readWav(out, pcm));
    ASSERT_EQ(pcm.channels, 2);
    auto spans = soundSpans(mono(pcm), pcm.rate, 0.02);
    ASSERT_FALSE(spans.empty());
    const size_t begin = spans[0].first + pcm.rate / 50, end = spans[0].second - pcm.rate / 50;
    std::vector<float> side[2] = {channel(pcm, 0), channel(pcm, 1)};
    auto level = [&](int s, double f) { return toneLevel(side[s], pcm.rate, begin, end, f); };
    for (double f : {500.0, 900.0}) EXPECT_GT(level(0, f), 4 * level(1, f)) << f << " Hz, a left channel";
    for (double f : {700.0, 1100.0}) EXPECT_GT(level(1, f), 4 * level(0, f)) << f << " Hz, a right channel";
    EXPECT_NEAR(level(0, 1300), level(1, 1300), 0.1 * level(0, 1300)) << "the centre, on both sides";
    EXPECT_GT(level(0, 1300), 0.02) << "the centre, heard";
}

// In a child with OpenAL up: whether loud.wav decodes to float with its
// peaks of 1.5 intact.
bool loudPeakKept() {
    alutInit(nullptr, nullptr);
    int fd = open("loud.wav", O_RDONLY);
    ALenum format = 0;
    ALvoid* data = nullptr;
    ALsizei size = 0;
    ALsizei rate = 0;
    bool read = readSampleFile(fd, &format, &data, &size, &rate) && format == AL_FORMAT_MONO_FLOAT32;
    close(fd);
    if (!read) return alutExit() && false;
    float peak = 0;
    for (ALsizei i = 0; i < size / 4; ++i) peak = std::max(peak, static_cast<const float*>(data)[i]);
    releaseSampleData(data);
    alutExit();
    return peak > 1.45f;
}

// A float source louder than full scale reaches OpenAL as it is, for
// OpenAL to mix: its peaks are not cut off before.
TEST(SampleFormatsLoud, FloatSamplesAboveFullScaleKeepTheirPeaks) {
    TempDir dir;
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open("loud.wav", SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    std::vector<float> pcm(4800);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<float>(1.5 * std::sin(2 * M_PI * 440 * i / 48000.0));
    sf_writef_float(out, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    sf_close(out);
    EXPECT_EXIT(std::exit(loudPeakKept() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Neither reader takes it: the note says so, exactly as before.
TEST(SampleFormatsRefused, AFileNeitherReaderReadsSaysErrorLoadingData) {
    TempDir dir;
    writeFile("text.wav", "RIFF\nnot really a sample file\n");
    setKey(0, "text.wav");
    std::string out = captureOnPty(+[] {
        make('a');
        std::printf("|");
    });
    EXPECT_EQ(out, "Error loading data.|");
}

// A note that cannot play also says why on standard error, once, naming
// the step that failed; the console keeps its one message as it was.
struct Failing {
    const char* label;
    const char* slot;
    const char* why;  // how the reason begins
};

const Failing FAILING[] = {
    {"missing", "missing.wav", "missing.wav cannot be opened (No such file or directory)"},
    {"folder", "folder", "folder cannot be opened (it is a folder)"},
    {"no sample file", "text.wav", "text.wav cannot be played: it is no sample file Tonvask can read ("},
    {"no sound", "empty.wav", "empty.wav cannot be played: it holds no sound"},
    {"empty slot", "", "no sample is set for this key"},
};

const Failing* failing = nullptr;

TEST(SampleFormatsRefused, AFailingNoteSaysWhyOnStandardError) {
    TempDir dir;
    writeFile("text.wav", "RIFF\nnot really a sample file\n");
    writeFile("folder/x", "");
    SF_INFO info{};
    info.samplerate = 44100, info.channels = 1, info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    sf_close(sf_open("empty.wav", SFM_WRITE, &info));
    const std::string begins = "tonvask: the note of key a did not play: ";
    for (const Failing& f : FAILING) {
        SCOPED_TRACE(f.label);
        failing = &f;
        std::string errors;
        std::string out = captureOnPty(
            +[] {
                setKey(0, failing->slot);
                make('a');
            },
            &errors);
        EXPECT_EQ(out, "Error loading data.");
        EXPECT_EQ(errors.rfind(begins + f.why, 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

// A cut MP3 plays what it holds, and its decoder's warnings (its header's
// sizes are off) reach neither the load report's terminal nor the note's.
TEST(SampleFormatsRefused, ACutMp3PlaysWithoutTheDecodersWarnings) {
    TempDir dir;
    writeSineFile("whole.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 440, 1.0);
    std::string bytes = readFile("whole.mp3");
    writeFile("cut.mp3", bytes.substr(0, bytes.size() / 2));
    std::string errors;
    std::string out = captureOnPty(
        +[] {
            std::printf("[%s]", sampleProblem("cut.mp3").c_str());
            setKey(0, "cut.mp3");
            make('a');
        },
        &errors);
    EXPECT_EQ(out, "[]") << out;
    EXPECT_EQ(errors, "");
}

// Where no device opens at all, that is the reason given, the open's own,
// for the second note as for the first (not the error of the tear-down
// before it, which had no device to close).
TEST(SampleFormatsRefused, ANoteWithoutADeviceSaysSo) {
    TempDir dir;
    std::string errors;
    captureOnPty(
        +[] {
            setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
            quietSoundLibraries();  // as the program does at start
            make('a');
            make('a');
        },
        &errors);
    const std::string reason = "did not play: the sound device cannot be opened (";
    ASSERT_EQ(occurrences(errors, reason), 2u) << errors;
    // Tonvask's two lines, and nothing of the libraries under it.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
    const std::string first = errors.substr(errors.find(reason)),
                      second = errors.substr(errors.rfind(reason));
    EXPECT_EQ(first.substr(0, first.find('\n')), second.substr(0, second.find('\n'))) << errors;
    EXPECT_EQ(errors.find("ALUT state"), std::string::npos) << errors;
}

}  // namespace
