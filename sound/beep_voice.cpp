// The beep voice: each note key sounds its fixed tone on the platform's
// tone generator for 200 ms, and returns when it has ended. Every other
// key, the effect keys too, does nothing.
#include "input/keys.hpp"
#include "platform/tone.hpp"
#include "sound/sound.hpp"

void beep(char key) {
    int note = noteIndex(key);
    if (note >= 0) soundTone(NOTE_KEYS[note].beepHz, 200);
}
