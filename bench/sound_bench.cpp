// Speed of the sound: a note's set-up through make, beside a bare loop of
// the same OpenAL and ALUT calls in the same order, on the silent and the
// file-writing backends; a note of a 2-second 24-bit stereo WAV and of the
// same sound as FLAC (read by libsndfile) beside it as 16-bit WAV (read by
// ALUT); loading a library of nine such files, with its sample check,
// beside a bare replica of loading without the check; and how closely a
// tone returns after its asked duration. OpenAL reads its backend once per process, so the program
// runs itself once per backend and each run reports under its own name.
#include <AL/al.h>
#include <AL/alut.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "catalogue/format.hpp"
#include "platform/console.hpp"
#include "platform/tone.hpp"
#include "shell/banner.hpp"
#include "shell/state.hpp"
#include "sound/sound.hpp"

static std::string workDir;

static void writeSample(const std::string& path) {
    const int rate = 44100, frames = rate / 2;
    std::string data;
    for (int i = 0; i < frames; ++i) {
        auto v = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 440 * i / rate));
        data += static_cast<char>(v & 0xff);
        data += static_cast<char>((v >> 8) & 0xff);
    }
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string s = "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                    u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data.size()) + data;
    std::ofstream(path, std::ios::binary) << s;
}

// 2 s of a 440 Hz sine, stereo at 48 kHz, in the given libsndfile format.
static void writeLongSample(const std::string& path, int format) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!out) std::abort();
    std::vector<float> pcm;
    for (int i = 0; i < 96000; ++i) {
        float v = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * i / 48000));
        pcm.push_back(v);
        pcm.push_back(v);
    }
    sf_writef_float(out, pcm.data(), 96000);
    sf_close(out);
}

// make('a') of the sample file named in state.range(0)'s slot of keys.
static void noteOfFormat(benchmark::State& state) {
    std::memcpy(keys[0], keys[10 + state.range(0)], NAME_SLOT);
    for (auto _ : state) make('a');
    KillALData();
}

// For its lifetime, the console's writes go to /dev/null: they are part of
// what a load costs, but not worth showing 300 times.
struct ConsoleToNull {
    int saved;
    ConsoleToNull() {
        std::fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~ConsoleToNull() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// load(k): library 0 holds nine 16-bit WAVs, library 1 nine 24-bit ones.
static void loadLibrary(benchmark::State& state) {
    ConsoleToNull quiet;
    for (auto _ : state) load(static_cast<int>(state.range(0)));
}

// What load did before it checked samples: the scan, then the nine words,
// the same console messages and the closing banner.
static void loadWithoutSampleCheck(benchmark::State& state) {
    ConsoleToNull quiet;
    for (auto _ : state) {
        find();
        consolePrint("\nLoading Library: %s|", visible(lib_name[0]).c_str());
        consolePrint("Reading File|");
        FILE* f = std::fopen(libraries[0], "r");
        consolePrint("Loading Information|");
        WordReader in;
        beginWords(in, f);
        std::string written[9];
        readSamples(in, written);
        consolePrint("Loading Complete|\n\n");
        std::fclose(f);
        consoleClear();
        printBanner();
    }
}

static void noExitWork() {}

// make('a') from its call to its return.
static void noteThroughMake(benchmark::State& state) {
    for (auto _ : state) make('a');
    KillALData();
}

// The same calls in the same order, with nothing of the program's own around them.
static void bareNoteLoop(benchmark::State& state) {
    ALuint buffer = 0, source = 0;
    char name[NAME_SLOT];
    for (auto _ : state) {
        alSourcePause(source);
        alDeleteSources(1, &source);
        alDeleteBuffers(1, &buffer);
        alGetError();
        alutExit();
        std::memcpy(name, keys[0], std::strlen(keys[0]) + 1);
        alutInit(nullptr, nullptr);
        alListenerfv(AL_POSITION, ListenerPos);
        alListenerfv(AL_VELOCITY, ListenerVel);
        alListenerfv(AL_ORIENTATION, ListenerOri);
        alDopplerFactor(dfactorv);
        alDopplerVelocity(dvelv);
        std::atexit(noExitWork);
        alGetError();
        alGenBuffers(1, &buffer);
        alGetError();
        ALenum format = AL_FORMAT_MONO16;
        ALvoid* data = nullptr;
        ALsizei size = 0, frequency = 0;
        ALboolean loop = AL_FALSE;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        alutLoadWAVFile(reinterpret_cast<ALbyte*>(name), &format, &data, &size, &frequency, &loop);
        alBufferData(buffer, format, data, size, frequency);
        alutUnloadWAV(format, data, size, frequency);
#pragma GCC diagnostic pop
        alGenSources(1, &source);
        alGetError();
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcef(source, AL_PITCH, 1.0f);
        alSourcef(source, AL_GAIN, 1.0f);
        alSourcefv(source, AL_POSITION, SourcePos);
        alSourcefv(source, AL_VELOCITY, SourceVel);
        benchmark::DoNotOptimize(alGetError());
        alSourcePlay(source);
    }
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alGetError();
    alutExit();
}

// Time from the call to the return of a 200 ms tone; the counters give how
// late (positive) or early it returned, in milliseconds.
static void toneReturn(benchmark::State& state) {
    double worst = 0, total = 0;
    int n = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        soundTone(500, 200);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        total += ms - 200;
        worst = std::max(worst, std::fabs(ms - 200));
        ++n;
    }
    state.counters["mean_off_ms"] = n ? total / n : 0;
    state.counters["worst_off_ms"] = worst;
}

static int runBackend(char** argv, const char* backend) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("TONVASK_BENCH_BACKEND", backend, 1);
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
    const char* backend = std::getenv("TONVASK_BENCH_BACKEND");
    if (!backend) {
        int failed = runBackend(argv, "null");
        failed |= runBackend(argv, "wave");
        return failed;
    }
    char pattern[] = "/tmp/tonvask-bench.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    workDir = pattern;
    // Paths relative to the working folder, as a library names them.
    if (chdir(workDir.c_str()) != 0) return 1;
    std::string sample = "a.wav", conf = workDir + "/alsoft.conf";
    writeSample(sample);
    std::snprintf(keys[0], NAME_SLOT, "%s", sample.c_str());
    const char* longSamples[] = {"w16.wav", "w24.wav", "f24.flac"};
    writeLongSample(longSamples[0], SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeLongSample(longSamples[1], SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    writeLongSample(longSamples[2], SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    for (int i = 0; i < 3; ++i) std::snprintf(keys[10 + i], NAME_SLOT, "%s", longSamples[i]);
    std::ofstream("tvlibs.dll") << " 2\n W16\n W24\n lib16\n lib24\n";
    std::ofstream("lib16") << "w16.wav w16.wav w16.wav w16.wav w16.wav w16.wav w16.wav w16.wav w16.wav\n";
    std::ofstream("lib24") << "w24.wav w24.wav w24.wav w24.wav w24.wav w24.wav w24.wav w24.wav w24.wav\n";
    if (std::string(backend) == "wave") {
        std::ofstream(conf) << "[general]\ndrivers = wave\n\n[wave]\nfile = " << workDir << "/out.wav\n";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        unsetenv("ALSOFT_DRIVERS");
    } else {
        setenv("ALSOFT_DRIVERS", "null", 1);
    }
    std::string label = std::string("/") + backend;
    // Alternated, so that both see the same state of a shared machine.
    for (int round = 0; round < 2; ++round) {
        benchmark::RegisterBenchmark(("make_note" + label).c_str(), noteThroughMake)
            ->Iterations(300)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("bare_calls" + label).c_str(), bareNoteLoop)
            ->Iterations(300)
            ->Unit(benchmark::kMillisecond);
    }
    if (std::string(backend) == "null") {
        for (int round = 0; round < 2; ++round) {
            const char* kinds[] = {"/wav16_alut", "/wav24_sndfile", "/flac24_sndfile"};
            for (int kind = 0; kind < 3; ++kind)
                benchmark::RegisterBenchmark((std::string("note_2s_stereo48k") + kinds[kind]).c_str(),
                                             noteOfFormat)
                    ->Arg(kind)
                    ->Iterations(40)
                    ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("load_nine/16bit_bare_without_check", loadWithoutSampleCheck)
                ->Iterations(300)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("load_nine/16bit", loadLibrary)
                ->Arg(0)
                ->Iterations(300)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("load_nine/24bit", loadLibrary)
                ->Arg(1)
                ->Iterations(300)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark(("tone_200ms" + label).c_str(), toneReturn)
        ->Iterations(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* f :
         {"a.wav", "w16.wav", "w24.wav", "f24.flac", "tvlibs.dll", "lib16", "lib24", "out.wav"})
        std::remove(f);
    std::remove(conf.c_str());
    if (chdir("/") != 0) return 1;
    rmdir(workDir.c_str());
    return 0;
}
