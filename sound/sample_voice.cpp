// The sample voice: each note key tears the whole OpenAL set-up down and
// builds it afresh (device, context, buffer, source), loads that key's
// sample file and plays it once; the effect keys move the source along z
// and step the Doppler values, on the sounding sample at once and on every
// later note. Only one sample sounds at a time.
#include <AL/al.h>
#include <AL/alut.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/keys.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/sound_backend.hpp"
#include "shell/state.hpp"
#include "sound/sample_file.hpp"
#include "sound/sound.hpp"

// The stored values step in double precision and keep the nearest float,
// so a run of steps lands on the same numbers whatever the compiler does
// with float arithmetic.
static float stepped(float value, double by) { return static_cast<float>(static_cast<double>(value) + by); }

static void applyDoppler() {
    alDopplerFactor(dfactorv);
    alDopplerVelocity(dvelv);
}

// With nothing up there is no current context, and OpenAL ignores these calls.
static bool applyEffect(char key) {
    switch (effectOf(key)) {
        case Effect::DOPPLER_UP:
            dfactorv = stepped(dfactorv, 0.1);
            dvelv = stepped(dvelv, 0.1);
            applyDoppler();
            return true;
        case Effect::DOPPLER_DOWN:
            dfactorv = stepped(dfactorv, -0.1);
            dvelv = stepped(dvelv, -0.1);
            applyDoppler();
            return true;
        case Effect::SOURCE_Z_UP:
            SourcePos[2] = stepped(SourcePos[2], 0.5);
            alSourcefv(Source, AL_POSITION, SourcePos);
            return true;
        case Effect::SOURCE_Z_DOWN:
            SourcePos[2] = stepped(SourcePos[2], -0.5);
            alSourcefv(Source, AL_POSITION, SourcePos);
            return true;
        case Effect::RESET:
            SourcePos[0] = 0.0f;
            SourcePos[1] = 0.0f;
            SourcePos[2] = RESET_SOURCE_Z;
            dfactorv = DOPPLER_START;
            dvelv = DOPPLER_START;
            applyDoppler();
            alSourcefv(Source, AL_POSITION, SourcePos);
            return true;
        case Effect::NONE:
            break;
    }
    return false;
}

// Why the note being set up cannot play, from the first step that failed
// (the device, the buffer, the file, the source): when the note fails, it
// says so once, on standard error, beside the console's message.
static std::string noteFailure;

static void failedAt(const std::string& why) {
    if (noteFailure.empty()) noteFailure = why;
}

// OpenAL's own words for an error; it has none without a context.
static std::string alText(ALenum error) {
    const ALchar* text = alGetString(error);
    char code[32];
    std::snprintf(code, sizeof code, "OpenAL error 0x%04x", static_cast<unsigned>(error));
    return text ? text : code;
}

void make(char key) {
    if (applyEffect(key)) return;
    int slot = noteIndex(key);
    if (slot < 0) return;

    alSourcePause(Source);
    KillALData();
    // A slot is a 32-byte field; copy at most 31 bytes of it and terminate.
    size_t length = strnlen(keys[slot], NAME_SLOT - 1);
    std::memcpy(filename, keys[slot], length);
    filename[length] = '\0';
    noteFailure.clear();
    // ALUT keeps its last error until it is read: the tear-down's (a device
    // never opened cannot be closed) must not stand for the open's.
    alutGetError();
    // OpenAL Soft reads its settings files as it starts: one that would
    // hold it for good keeps the device shut, and the note says why.
    const std::string settings = soundSettingsProblem();
    if (!settings.empty())
        failedAt("the sound device is not opened: " + settings);
    else if (alutInit(nullptr, nullptr) != AL_TRUE)
        failedAt(std::string("the sound device cannot be opened (") + alutGetErrorString(alutGetError()) +
                 ")");
    SetListenerValues();
    std::atexit(KillALData);
    // Whatever the listener or Doppler settings recorded (a negative
    // Doppler value, say) must not fail the load.
    alGetError();
    if (LoadALData() == AL_FALSE) {
        consolePrint("Error loading data.");
        // The console's words end without a line break; on the same
        // terminal, the reason starts a line of its own.
        std::fprintf(stderr, "%stonvask: the note of key %c did not play: %s\n",
                     isatty(STDERR_FILENO) ? "\n" : "", key,
                     noteFailure.empty() ? "OpenAL refused it" : noteFailure.c_str());
    }
    alSourcePlay(Source);
}

// A note's sound as read from its file, in alBufferData's terms, and which
// reader holds it (its own way of giving it back).
struct NoteData {
    ALenum format = AL_FORMAT_MONO16;
    ALvoid* data = nullptr;  // nullptr: no data, which OpenAL refuses as a buffer
    ALsizei size = 0, frequency = 0;
    bool decoded = false;  // read by libsndfile, else by ALUT
};

// Reads the sample file of the note being set up.
//
// The path is opened once, without blocking, and both readers read what
// was opened: what names no regular file (a FIFO, a device, a folder),
// which would block or never end, stays "no data", and no path can turn
// into one between the check and the reading. ALUT takes only a name:
// /proc/self/fd/N opens the file already open again.
// ALUT reads a WAV whole, whatever its size, and a rate OpenAL refuses:
// a sample that does not fit a note (by its true length in samples,
// whatever their width, or by its rate) is left to libsndfile, which
// says why.
static NoteData readNoteData() {
    NoteData d;
    const int fd = openRegularFile(filename);
    if (fd < 0) {
        const std::string why = errno ? std::strerror(errno) : notRegularText(filename);
        failedAt(filename[0]
                     ? visible(filename) + " cannot be opened (" + why + ")"
                     : std::string("no sample is set for this key (no library loaded so far gives it one)"));
        return d;
    }
    if (fitsANote(fd)) {
        std::string opened = descriptorPath(fd);
        ALboolean loop = AL_FALSE;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        alutLoadWAVFile(reinterpret_cast<ALbyte*>(opened.data()), &d.format, &d.data, &d.size, &d.frequency,
                        &loop);
        // What holds no sound at all (a header and nothing after it) is no note.
        if (d.data && d.size <= 0) {
            alutUnloadWAV(d.format, d.data, d.size, d.frequency);
            d.data = nullptr;
        }
#pragma GCC diagnostic pop
    }
    // ALUT reads 8- and 16-bit PCM and mu-law WAV; anything else it leaves
    // without data, and libsndfile gets its turn.
    std::string unread;
    if (!d.data) d.decoded = readSampleFile(fd, &d.format, &d.data, &d.size, &d.frequency, &unread);
    if (!d.data) failedAt(visible(filename) + " cannot be played: " + unread);
    close(fd);
    // No data is "no data" whatever a reader left in the other outputs.
    if (!d.data) d = NoteData{};
    return d;
}

// Hands the sound to OpenAL's Buffer and gives the reader's copy back.
static void bufferNoteData(const NoteData& d) {
    if (d.decoded) {
        bufferSampleData(Buffer, d.format, d.data, d.size, d.frequency);
        return;
    }
    alBufferData(Buffer, d.format, d.data, d.size, d.frequency);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    alutUnloadWAV(d.format, d.data, d.size, d.frequency);
#pragma GCC diagnostic pop
}

ALboolean LoadALData() {
    alGenBuffers(1, &Buffer);
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        failedAt("no buffer can be made (" + alText(error) + ")");
        return AL_FALSE;
    }
    bufferNoteData(readNoteData());

    alGenSources(1, &Source);
    // An error here is the buffer's (OpenAL refused the sound) or the source's.
    // OpenAL out of memory for its copy is the same want as ours for the
    // decoding, and says so in the same words.
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        failedAt(error == AL_OUT_OF_MEMORY
                     ? visible(filename) + " cannot be played: " + NO_MEMORY_TEXT
                     : "OpenAL took no buffer or source for it (" + alText(error) + ")");
        return AL_FALSE;
    }
    alSourcei(Source, AL_BUFFER, static_cast<ALint>(Buffer));
    alSourcef(Source, AL_PITCH, 1.0f);
    alSourcef(Source, AL_GAIN, 1.0f);
    alSourcefv(Source, AL_POSITION, SourcePos);
    alSourcefv(Source, AL_VELOCITY, SourceVel);
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        failedAt("the source cannot be set up (" + alText(error) + ")");
        return AL_FALSE;
    }
    return AL_TRUE;
}

void SetListenerValues() {
    alListenerfv(AL_POSITION, ListenerPos);
    alListenerfv(AL_VELOCITY, ListenerVel);
    alListenerfv(AL_ORIENTATION, ListenerOri);
    applyDoppler();
}

// OpenAL keeps a buffer that a source still holds, and ALUT will not shut
// down while an OpenAL error is pending: so the source goes first, and the
// error state is cleared before the device is closed. Every note then
// leaves nothing of the previous one behind.
void KillALData() {
    alDeleteSources(1, &Source);
    alDeleteBuffers(1, &Buffer);
    alGetError();
    alutExit();
}
