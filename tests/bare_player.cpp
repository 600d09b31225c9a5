// The program's note with nothing of the program around it: a GLUT window
// that draws once, sleeps between events, and on the key a does the
// OpenAL and ALUT calls a note makes, with the same settings (an
// alsoft.conf beside this player). The reference that the key-to-sound
// bench and the soak measure the program against.
//
//   bare_player bare|open TITLE [SAMPLE]
//
// bare: each press tears everything down, brings it up, loads SAMPLE
// (k.wav by default, in the working folder) and plays it. open: one device
// for the whole run, kept sounding silence so the server never idles it;
// a press only restarts the source.
#include <AL/al.h>
#include <AL/alut.h>
#include <GL/freeglut.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound_backend.hpp"

static std::string sample = "k.wav";
static ALuint source = 0, buffer = 0;
static ALuint hum = 0, silence = 0;  // the open player's silent loop

static void loadAndPlay() {
    alGenBuffers(1, &buffer);
    ALenum format;
    ALvoid* data = nullptr;
    ALsizei size = 0, frequency = 0;
    ALboolean loop;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    alutLoadWAVFile(reinterpret_cast<ALbyte*>(const_cast<char*>(sample.c_str())), &format, &data, &size,
                    &frequency, &loop);
    alBufferData(buffer, format, data, size, frequency);
    alutUnloadWAV(format, data, size, frequency);
#pragma GCC diagnostic pop
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(source);
}

static void bareKey(unsigned char key, int, int) {
    if (key != 'a') return;
    alSourcePause(source);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alGetError();
    alutExit();
    alutInit(nullptr, nullptr);
    const float zero[3] = {0, 0, 0}, ori[6] = {0, 0, -1, 0, 1, 0};
    alListenerfv(AL_POSITION, zero);
    alListenerfv(AL_VELOCITY, zero);
    alListenerfv(AL_ORIENTATION, ori);
    alGetError();
    loadAndPlay();
}

static void openKey(unsigned char key, int, int) {
    if (key != 'a') return;
    alSourceStop(source);
    alSourcePlay(source);
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string kind = argv[1], title = argv[2];
    if (argc > 3) sample = argv[3];
    loadPulseClient();  // as the program does at start
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    glutInitWindowSize(200, 200);
    glutCreateWindow(title.c_str());
    glutDisplayFunc([] {
        glClear(GL_COLOR_BUFFER_BIT);
        glutSwapBuffers();
    });
    glutIgnoreKeyRepeat(1);
    if (kind == "open") {
        alutInit(nullptr, nullptr);
        std::vector<int16_t> zeros(4800);
        alGenBuffers(1, &silence);
        alBufferData(silence, AL_FORMAT_MONO16, zeros.data(), static_cast<ALsizei>(zeros.size() * 2), 48000);
        alGenSources(1, &hum);
        alSourcei(hum, AL_BUFFER, static_cast<ALint>(silence));
        alSourcei(hum, AL_LOOPING, AL_TRUE);
        alSourcePlay(hum);
        loadAndPlay();
        alSourceStop(source);
        glutKeyboardFunc(openKey);
    } else {
        glutKeyboardFunc(bareKey);
    }
    glutMainLoop();
    return 0;
}
