// OpenAL Soft's resamplers for a sample not at the device's rate: how loud
// the images they add are, and what they cost. A 16 kHz note holding a
// 6 kHz sine is rendered to 48 kHz through OpenAL Soft's loopback device,
// as fast as it goes, once per resampler (each in a child of its own, the
// resampler named in an ALSOFT_CONF file). The sound above 8 kHz, which
// the file cannot hold, is the image, in dB below the tone; the time is
// the CPU time to render 60 s of the note, beside the cheapest resampler.
//
//     build/bench/resampler
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

constexpr int SOURCE_RATE = 16000, DEVICE_RATE = 48000;
constexpr double TONE_HZ = 6000;

static double cpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + use.ru_stime.tv_sec +
           use.ru_stime.tv_usec / 1e6;
}

// Power of x at hz, by correlation, over the whole of x.
static double power(const std::vector<float>& x, double hz) {
    std::complex<double> sum = 0;
    for (size_t i = 0; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) *
               std::polar(1.0, -2 * M_PI * hz * static_cast<double>(i) / DEVICE_RATE);
    return std::norm(sum) / (static_cast<double>(x.size()) * static_cast<double>(x.size()));
}

// In a child: renders the note with the loopback device and prints the
// image level and the CPU seconds for 60 s of it.
static void render() {
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !renderSamples) std::exit(2);
    ALCdevice* device = openLoopback(nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_MONO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 DEVICE_RATE,
                                 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    std::vector<float> note(SOURCE_RATE);  // 1 s, looped
    for (size_t i = 0; i < note.size(); ++i)
        note[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * TONE_HZ * i / SOURCE_RATE));
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, note.data(),
                 static_cast<ALsizei>(note.size() * sizeof(float)), SOURCE_RATE);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, AL_TRUE);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcePlay(source);
    std::vector<float> out(DEVICE_RATE);
    renderSamples(device, out.data(), DEVICE_RATE);  // settling in
    renderSamples(device, out.data(), DEVICE_RATE);
    double tone = power(out, TONE_HZ), image = 0;
    for (double hz = 8100; hz < DEVICE_RATE / 2.0; hz += 100) image = std::max(image, power(out, hz));
    double start = cpuSeconds();
    for (int second = 0; second < 60; ++second) renderSamples(device, out.data(), DEVICE_RATE);
    double took = cpuSeconds() - start;
    std::printf("%.1f %.4f\n", 10 * std::log10(image / tone), took);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--render") {  // one resampler, as ALSOFT_CONF says
        render();
        return 0;
    }
    const char* resamplers[] = {"point", "linear", "cubic", "bsinc12", "bsinc24"};
    std::printf(
        "| resampler | loudest image above 8 kHz | CPU for 60 s of a note | against point "
        "|\n|---|---|---|---|\n");
    double point = 0;
    for (const char* r : resamplers) {
        std::string conf = "/tmp/tonvask-resampler-" + std::to_string(getpid()) + ".conf";
        std::ofstream(conf) << "[general]\nresampler = " << r << "\n";
        int out[2];
        if (pipe(out) != 0) return 1;
        std::fflush(stdout);  // else the child would write out the table so far again
        pid_t child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            setenv("ALSOFT_CONF", conf.c_str(), 1);
            render();
            std::fflush(stdout);
            _exit(0);
        }
        close(out[1]);
        char line[128] = {};
        ssize_t got = read(out[0], line, sizeof line - 1);
        close(out[0]);
        waitpid(child, nullptr, 0);
        std::remove(conf.c_str());
        double db = 0, seconds = 0;
        if (got <= 0 || std::sscanf(line, "%lf %lf", &db, &seconds) != 2) {
            std::printf("| %s | failed | | |\n", r);
            continue;
        }
        if (point == 0) point = seconds;
        std::printf("| %s | %.1f dB | %.3f s | %.2fx |\n", r, db, seconds, seconds / point);
    }
}
