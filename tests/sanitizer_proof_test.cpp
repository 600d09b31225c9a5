// The sanitizer run must be able to fail: its leak suppressions may hide
// only what the graphics driver keeps for the life of the process, never a
// leak whose stack passes through the sound libraries above our own calls,
// and a device left open must fail the run too. Each helper below drops
// one release on purpose; it is run through tests/isolate, as every test
// is, and that run must fail and say why. The leaked buffer is found by
// LeakSanitizer, so that case is meaningful in the sanitizer build only.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/program.hpp"
#include "support/sanitized.hpp"
#include "support/tempdir.hpp"
#include "support/wav.hpp"

namespace {

// A sample loaded the way the sample voice loads it, and never unloaded.
TEST(SanitizerProofHelper, DISABLED_DropTheSampleBuffer) {
    TempDir dir;
    writeSineWav("leak.wav", 440, 0.5);
    alutInit(nullptr, nullptr);
    ALenum format = 0;
    ALvoid* data = nullptr;
    ALsizei size = 0, frequency = 0;
    ALboolean loop = AL_FALSE;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    alutLoadWAVFile(reinterpret_cast<ALbyte*>(const_cast<char*>("leak.wav")), &format, &data, &size,
                    &frequency, &loop);
#pragma GCC diagnostic pop
    ASSERT_NE(data, nullptr);
    *static_cast<void* volatile*>(&data) = nullptr;  // forget the only pointer to it
    alutExit();
}

// A device opened with a context, neither ever closed.
TEST(SanitizerProofHelper, DISABLED_LeaveTheDeviceOpen) {
    ALCdevice* device = alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    alcMakeContextCurrent(alcCreateContext(device, nullptr));
}

// Runs one helper as the suite runs every test; returns its output and
// sets `status` to the run's exit status.
std::string runIsolated(const char* helper, int& status) {
    std::string out = runCommand("'" TONVASK_SOURCE_DIR "/tests/isolate' /proc/" + std::to_string(getpid()) +
                                 "/exe --gtest_also_run_disabled_tests --gtest_filter=SanitizerProofHelper." +
                                 helper + " 2>&1; printf '\\nstatus=%d' $?");
    size_t at = out.rfind("\nstatus=");
    status = std::stoi(out.substr(at + 8));
    return out.substr(0, at);
}

TEST(SanitizerProof, ALeakedSampleBufferFailsTheRun) {
    if (!SANITIZED) GTEST_SKIP() << "not a sanitizer build";
    int status = 0;
    std::string out = runIsolated("DISABLED_DropTheSampleBuffer", status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("LeakSanitizer: detected memory leaks"), std::string::npos) << out;
    EXPECT_NE(out.find("libalut"), std::string::npos) << "the leak's stack names ALUT: " << out;
}

TEST(SanitizerProof, AnUnclosedDeviceFailsTheRun) {
    int status = 0;
    std::string out = runIsolated("DISABLED_LeaveTheDeviceOpen", status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("an OpenAL device was left open"), std::string::npos) << out;
}

}  // namespace
