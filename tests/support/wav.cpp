// WAV writing, reading and measuring for the sound tests.
#include "support/wav.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

// Little-endian, low byte first, as RIFF stores every number.
static void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
}

static void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xffff));
    put16(s, static_cast<uint16_t>(v >> 16));
}

// The reverse of put16/put32: bytes assembled low first into an unsigned value.
static uint32_t get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
static uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }

void writeWav(const std::string& path, const Pcm& pcm, int bits) {
    // Only 1 or 2 bytes a sample are ever written.
    if (bits != 8) bits = 16;
    int bytes = bits / 8;
    std::string data;
    data.reserve(pcm.samples.size() * bytes);
    for (float f : pcm.samples) {
        // Clamping makes out-of-range floats saturate instead of wrapping around in the integer
        // casts below.
        double v = std::clamp(static_cast<double>(f), -1.0, 1.0);
        if (bits == 8) {
            // 8-bit WAV is unsigned with silence at 128: 1.0 gives 255, 0 gives 128, -1.0 gives 1.
            data += static_cast<char>(static_cast<uint8_t>(std::lround(v * 127.0) + 128));
        } else {
            // Signed 16-bit stored through its two's-complement bits: 0.5 gives lround(16383.5) =
            // 16384, and -1.0 gives -32767.
            put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))));
        }
    }
    std::string s = "RIFF";
    // The RIFF size counts everything after its own 8 bytes: "WAVE" (4), the fmt chunk's header
    // and body (8 + 16) and the data chunk's header (8) make 36, then the samples.
    put32(s, static_cast<uint32_t>(36 + data.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, static_cast<uint16_t>(pcm.channels));
    put32(s, static_cast<uint32_t>(pcm.rate));
    // Byte rate, then block align: 44100 Hz mono 16-bit gives 88200 bytes a second and 2 bytes a
    // frame.
    put32(s, static_cast<uint32_t>(pcm.rate * pcm.channels * bytes));
    put16(s, static_cast<uint16_t>(pcm.channels * bytes));
    put16(s, static_cast<uint16_t>(bits));
    s += "data";
    put32(s, static_cast<uint32_t>(data.size()));
    s += data;
    std::ofstream(path, std::ios::binary) << s;
}

void writeSineWav(const std::string& path, double hz, double seconds, int rate, double amplitude) {
    Pcm pcm;
    pcm.rate = rate;
    pcm.channels = 1;
    size_t n = static_cast<size_t>(std::lround(seconds * rate));
    // 5 ms of fade, capped at half the length so the two ramps cannot overlap: at 44100 Hz, 220
    // samples.
    size_t fade = std::min(n / 2, static_cast<size_t>(rate * 0.005));
    pcm.samples.resize(n);
    for (size_t i = 0; i < n; ++i) {
        double gain = 1.0;
        if (i < fade) gain = static_cast<double>(i) / fade;
        // Linear ramps down to 0 at the first and last sample. Where both ramps apply, the smaller
        // gain wins.
        if (n - 1 - i < fade) gain = std::min(gain, static_cast<double>(n - 1 - i) / fade);
        pcm.samples[i] = static_cast<float>(amplitude * gain * std::sin(2 * M_PI * hz * i / rate));
    }
    writeWav(path, pcm);
}

bool readWav(const std::string& path, Pcm& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* b = reinterpret_cast<const unsigned char*>(file.data());
    size_t size = file.size();
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return false;

    uint32_t tag = 0, channels = 0, rate = 0, bits = 0;
    bool haveFormat = false;
    size_t pos = 12;
    // Walks the chunks, each an 8-byte header (four-letter id, little-endian length) and a body.
    // fmt must come before data to be used.
    while (pos + 8 <= size) {
        const unsigned char* chunk = b + pos;
        uint32_t length = get32(chunk + 4);
        size_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && body + 16 <= size) {
            tag = get16(b + body);
            channels = get16(b + body + 2);
            rate = get32(b + body + 4);
            // Bits a sample sit at offset 14; the byte rate and block align at 8 and 12 are not
            // needed.
            bits = get16(b + body + 14);
            // Extensible: the real format is the first two bytes of the sub-format GUID.
            if (tag == 0xFFFE && length >= 40 && body + 26 <= size) tag = get16(b + body + 24);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk met before any fmt chunk, or a fmt chunk with zero channels or rate,
            // ends the read as a failure.
            if (!haveFormat || channels == 0 || rate == 0) return false;
            // A file still being written has a size of 0 (or a stale one): take what is there.
            size_t available = size - body;
            size_t bytes = (length == 0 || length > available) ? available : length;
            size_t width = bits / 8;
            // Format tag 1 is integer PCM and 3 is IEEE float. Anything else is refused, including
            // the extensible tag when its GUID could not be read.
            bool known = (tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                         (tag == 3 && bits == 32);
            if (!known) return false;
            out.rate = static_cast<int>(rate);
            out.channels = static_cast<int>(channels);
            // A trailing partial frame is dropped: 1001 bytes of 16-bit stereo give 250 frames,
            // 500 samples.
            size_t frames = bytes / (width * channels);
            out.samples.assign(frames * channels, 0.0f);
            const unsigned char* p = b + body;
            for (size_t i = 0; i < out.samples.size(); ++i, p += width) {
                float v = 0;
                if (tag == 3) {
                    // The float's bits are assembled little-endian and then reinterpreted, so the
                    // read does not depend on the host's byte order.
                    uint32_t raw = get32(p);
                    std::memcpy(&v, &raw, 4);
                } else if (bits == 8) {
                    v = (static_cast<int>(p[0]) - 128) / 128.0f;
                } else if (bits == 16) {
                    v = static_cast<int16_t>(get16(p)) / 32768.0f;
                } else if (bits == 24) {
                    // The three bytes go into the top of an int32 so the sign lands in bit 31. The
                    // arithmetic shift by 8 then sign-extends, and 2^23 scales the result: bytes
                    // 00 00 80 give -8388608, so -1.0.
                    int32_t s = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) |
                                                     (static_cast<uint32_t>(p[2]) << 24));
                    v = static_cast<float>((s >> 8) / 8388608.0);
                } else {
                    v = static_cast<float>(static_cast<int32_t>(get32(p)) / 2147483648.0);
                }
                out.samples[i] = v;
            }
            return true;
        }
        // A chunk claiming more bytes than remain cannot be skipped, so the walk stops. Only a
        // data chunk, handled above, tolerates that.
        if (length > size - body) break;  // a short header: nothing further to find
        // RIFF pads odd-length chunks to an even size.
        pos = body + length + (length & 1);
    }
    return false;
}

std::vector<float> mono(const Pcm& pcm) {
    std::vector<float> m;
    // The guard keeps the division below from using zero or negative channels.
    if (pcm.channels <= 0) return m;
    size_t frames = pcm.samples.size() / pcm.channels;
    m.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < pcm.channels; ++c) sum += pcm.samples[f * pcm.channels + c];
        m[f] = static_cast<float>(sum / pcm.channels);
    }
    return m;
}

std::vector<float> channel(const Pcm& pcm, int which) {
    std::vector<float> c;
    if (which < 0 || which >= pcm.channels) return c;
    // Steps through the interleaved samples one frame at a time, starting at the chosen channel's
    // offset.
    for (size_t i = static_cast<size_t>(which); i < pcm.samples.size(); i += pcm.channels)
        c.push_back(pcm.samples[i]);
    return c;
}

// Magnitude of the Hann-windowed spectrum of x[begin, end) at hz.
static double magnitudeAt(const std::vector<float>& x, int rate, size_t begin, size_t end, double hz) {
    // The Goertzel recurrence over Hann-windowed samples gives the DFT magnitude at an arbitrary
    // frequency, not only at bin centres. The window's i/(n-1) needs n of at least 2, which the
    // callers ensure with n > 16.
    size_t n = end - begin;
    double w = 2 * M_PI * hz / rate;
    double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        double s0 = x[begin + i] * hann + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The max with 0 guards against rounding leaving the sum just below zero.
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
}

// In-place radix-2 FFT; `a.size()` must be a power of two. The first loop is the bit-reversal
// permutation: `j` is kept as the bit-reversed counterpart of `i`, incremented from the top bit
// down. The second loop does the butterflies with twiddle e^(-2πi/len).
static void fft(std::vector<std::complex<double>>& a) {
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> step = std::polar(1.0, -2 * M_PI / len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

double toneLevel(const std::vector<float>& x, int rate, size_t begin, size_t end, double hz) {
    end = std::min(end, x.size());
    // With fewer than 17 samples, or no rate, the level is reported as 0.
    if (rate <= 0 || end <= begin + 16) return 0;
    // The Hann window's mean is 1/2, and a sine's bin holds half its amplitude.
    return magnitudeAt(x, rate, begin, end, hz) / (0.25 * static_cast<double>(end - begin));
}

double dominantFrequency(const std::vector<float>& x, int rate, size_t begin, size_t end) {
    end = std::min(end, x.size());
    if (rate <= 0 || end <= begin + 16) return 0;
    // Coarse: the peak bin of a zero-padded, windowed FFT.
    size_t n = end - begin;
    size_t size = 1;
    while (size < n) size <<= 1;
    // Next power of two at least n, then doubled as zero padding: 4800 samples give 8192, then
    // 16384. This halves the bin width.
    size <<= 1;
    std::vector<std::complex<double>> a(size);
    for (size_t i = 0; i < n; ++i) a[i] = x[begin + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
    fft(a);
    // Bin 0, the DC level, is skipped, and only bins below Nyquist (size/2) are searched.
    size_t best = 1;
    for (size_t k = 1; k < size / 2; ++k)
        if (std::abs(a[k]) > std::abs(a[best])) best = k;
    // At 48 kHz and 16384 points, about 2.93 Hz a bin.
    double binHz = static_cast<double>(rate) / size;
    // Fine: scan a bin either side in 0.05 Hz steps, then a parabola through the best three.
    double lo = std::max(0.0, (best - 1.0) * binHz), hi = (best + 1.0) * binHz;
    double step = 0.05;
    double bestHz = lo, bestMag = -1;
    for (double f = lo; f <= hi; f += step) {
        double m = magnitudeAt(x, rate, begin, end, f);
        if (m > bestMag) bestMag = m, bestHz = f;
    }
    double ml = magnitudeAt(x, rate, begin, end, bestHz - step);
    double mr = magnitudeAt(x, rate, begin, end, bestHz + step);
    double denom = ml - 2 * bestMag + mr;
    // Parabolic vertex through the three magnitudes, offset 0.5(ml-mr)/(ml-2m+mr) steps. It is
    // used only when the curve is concave, so the middle point is a real peak.
    if (denom < 0) bestHz += step * 0.5 * (ml - mr) / denom;
    return bestHz;
}

std::vector<std::pair<size_t, size_t>> soundSpans(const std::vector<float>& x, int rate, double threshold) {
    std::vector<std::pair<size_t, size_t>> spans;
    // 5 ms windows: 240 samples at 48 kHz, and at least 1 sample for tiny rates.
    size_t window = std::max<size_t>(1, static_cast<size_t>(rate) / 200);
    bool inSpan = false;
    size_t start = 0, lastLoud = 0;
    for (size_t w = 0; w < x.size(); w += window) {
        size_t e = std::min(x.size(), w + window);
        double sum = 0;
        for (size_t i = w; i < e; ++i) sum += static_cast<double>(x[i]) * x[i];
        // RMS of the window, the last possibly shorter one divided by its own length.
        bool loud = std::sqrt(sum / (e - w)) > threshold;
        if (loud) {
            if (!inSpan) {
                // Start at the first sample that reaches the threshold, looking back one window
                // so a tone's fade-in is not cut.
                size_t from = w >= window ? w - window : 0;
                // The look-back never reaches into the previous span, so spans never overlap.
                if (!spans.empty()) from = std::max(from, spans.back().second);
                start = w;
                for (size_t i = from; i < e; ++i)
                    if (std::fabs(x[i]) >= threshold) {
                        start = i;
                        break;
                    }
                inSpan = true;
            }
            // The end of the newest loud window, where a span is closed if no later sample
            // qualifies.
            lastLoud = e;
        } else if (inSpan) {
            // End after the last sample that reaches the threshold, up to this quiet window's end.
            size_t stop = lastLoud;
            // The quiet window always directly follows the last loud one. The scan covers both,
            // from the quiet window's end back over one window before `lastLoud`, and ends one
            // past the last qualifying sample.
            for (size_t i = e; i > lastLoud - std::min(lastLoud, window); --i)
                if (std::fabs(x[i - 1]) >= threshold) {
                    stop = i;
                    break;
                }
            spans.push_back({start, stop});
            inSpan = false;
        }
    }
    // Sound still going at the end closes at `x.size()`, which waitSounding relies on.
    if (inSpan) spans.push_back({start, lastLoud});
    return spans;
}

std::string waveBackendConf(const std::string& dir, const std::string& outputWav) {
    std::string path = dir + "/alsoft-wave.conf";
    // `drivers = wave` selects OpenAL Soft's file-writing backend, and [wave] `file` names its
    // output. The path is written unquoted.
    std::ofstream(path) << "[general]\ndrivers = wave\n\n[wave]\nfile = " << outputWav << "\n";
    return path;
}

WaveBackend::WaveBackend(const std::string& dir, const std::string& outputWav) {
    // Whether each variable existed is remembered, so the destructor restores set ones and unsets
    // ALSOFT_CONF when it was absent before. ALSOFT_DRIVERS, unset below, stays unset if it was
    // absent.
    if (const char* d = std::getenv("ALSOFT_DRIVERS")) hadDrivers = true, drivers = d;
    if (const char* c = std::getenv("ALSOFT_CONF")) hadConf = true, conf = c;
    setenv("ALSOFT_CONF", waveBackendConf(dir, outputWav).c_str(), 1);
    // An ALSOFT_DRIVERS in the environment takes precedence over the config's driver list, so it
    // is removed.
    unsetenv("ALSOFT_DRIVERS");
}

WaveBackend::~WaveBackend() {
    if (hadDrivers) setenv("ALSOFT_DRIVERS", drivers.c_str(), 1);
    if (hadConf)
        setenv("ALSOFT_CONF", conf.c_str(), 1);
    else
        unsetenv("ALSOFT_CONF");
}

std::vector<float> heardMono(const std::string& path, int& rate) {
    Pcm pcm;
    // EXPECT rather than ASSERT, so an unreadable file records a failure and returns an empty
    // vector with `rate` 0.
    EXPECT_TRUE(readWav(path, pcm)) << path;
    rate = pcm.rate;
    return mono(pcm);
}

void playInChild(const std::string& dir, const std::string& outputWav, const std::function<void()>& play) {
    // The environment is changed before EXPECT_EXIT so the re-executed child inherits it. The
    // empty pattern accepts any stderr, and std::exit, not _Exit, lets exit handlers run.
    WaveBackend backend(dir, outputWav);
    EXPECT_EXIT(
        {
            play();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Polls the recording at `path` until `done` says yes of its sound, or the
// time is up.
static bool waitRecording(const std::string& path, double seconds,
                          const std::function<bool(const std::vector<float>&, int)>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        Pcm pcm;
        // The whole file is reread on each pass. Until a data chunk is present readWav fails and
        // the poll simply retries every 20 ms.
        if (readWav(path, pcm) && pcm.rate > 0 && done(mono(pcm), pcm.rate)) return true;
        // The condition is checked before the deadline, so one last look happens after the time is
        // up.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool waitHeard(const std::string& path, double seconds, double quiet) {
    return waitRecording(path, seconds, [quiet](const std::vector<float>& x, int rate) {
        auto spans = soundSpans(x, rate, 0.02);
        // Only the first span counts: at 48 kHz with quiet 0.1, at least 4800 samples must follow
        // its end.
        return !spans.empty() && x.size() - spans.front().second >= static_cast<size_t>(quiet * rate);
    });
}

bool waitSounding(const std::string& path, double sounding, double seconds) {
    return waitRecording(path, seconds, [sounding](const std::vector<float>& x, int rate) {
        auto spans = soundSpans(x, rate, 0.02);
        if (spans.empty()) return false;
        auto [begin, end] = spans.back();
        // The last span must last `sounding` seconds and end within 10 ms (480 samples at 48 kHz)
        // of the file's end. A span still open when soundSpans finishes ends at exactly that end.
        return end - begin >= static_cast<size_t>(sounding * rate) &&
               x.size() - end < static_cast<size_t>(rate / 100);
    });
}

void writeSineFile(const std::string& path, int format, int rate, int channels, double hz, double seconds) {
    writeTonesFile(path, format, rate, std::vector<double>(static_cast<size_t>(channels), hz), seconds);
}

void writeTonesFile(const std::string& path, int format, int rate, const std::vector<double>& hz,
                    double seconds, std::vector<int> map) {
    const int channels = static_cast<int>(hz.size());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT_NE returns from this void function on failure. sf_strerror(nullptr) reports the last
    // failed open.
    ASSERT_NE(out, nullptr) << path << ": " << sf_strerror(nullptr);
    // libsndfile answers SF_FALSE here even where it writes the map.
    if (!map.empty())
        sf_command(out, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
    const int frames = static_cast<int>(seconds * rate);
    std::vector<float> pcm;
    for (int i = 0; i < frames; ++i) {
        // The same 5 ms linear fades as writeSineWav. A 0 Hz channel stays at sin(0) = 0, so it is
        // silent.
        double fade = std::min(1.0, std::min(i, frames - 1 - i) / (0.005 * rate));
        // Interleaved frame by frame, channels in the order of `hz`.
        for (double f : hz) pcm.push_back(static_cast<float>(0.5 * fade * std::sin(2 * M_PI * f * i / rate)));
    }
    // sf_writef_float counts frames, so it is compared with `frames`, not the sample count.
    EXPECT_EQ(sf_writef_float(out, pcm.data(), frames), frames) << path;
    sf_close(out);
}
