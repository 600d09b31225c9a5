// The keyboard callback: Esc ends the program at once; with neither text
// field of the Add Library panel focused, note and effect keys go to the
// selected voice; a focused field stores every byte typed, a letter
// beyond ASCII in UTF-8.
#include <cstdlib>
#include <string>

#include "input/input.hpp"
#include "input/keys.hpp"
#include "platform/key_repeat.hpp"
#include "platform/process.hpp"
#include "platform/utf8.hpp"
#include "shell/shell.hpp"
#include "shell/state.hpp"
#include "sound/sound.hpp"

static bool isVoiceKey(unsigned char key) {
    const char c = static_cast<char>(key);
    return noteIndex(c) >= 0 || effectOf(c) != Effect::NONE;
}

// A field holds at most 31 typed bytes between two resets of its write
// position; further keys are dropped so its last byte stays the NUL.
// GLUT hands a typed letter beyond ASCII over as its Latin-1 byte: it is
// stored as the desktop writes names, in UTF-8, and only whole, so a letter
// that no longer fits the field is not stored. Every other byte, the
// control bytes among them, is stored as it is.
static void storeTyped(char* field, int& position, unsigned char key) {
    const std::string bytes = key >= 0x80 ? utf8Of(key) : std::string(1, static_cast<char>(key));
    if (position < 0 || position + static_cast<int>(bytes.size()) > NAME_SLOT - 1) return;
    bytes.copy(field + position, bytes.size());
    position += static_cast<int>(bytes.size());
}

void myKey(unsigned char key, int, int) {
    askForFrame();  // a typed character is shown at once
    // A held key's repeats are not presses.
    const bool repeat = markKeyHeld(key);
    if (repeat) return;
    // Abnormal termination on purpose: no exit handler (audio shut-down) runs.
    if (key == KEY_ESC) abortWithoutCoreDump();
    if (maskType == 'n' && nameType == 'n' && isVoiceKey(key)) {
        if (sound == 's')
            make(static_cast<char>(key));
        else if (sound == 'b')
            beep(static_cast<char>(key));
    }
    if (maskType == 'y') storeTyped(AddLibNameMask, AddMaskInt, key);
    if (nameType == 'y') storeTyped(AddLibName, AddNameInt, key);
}

void myKeyUp(unsigned char key, int, int) { markKeyReleased(key); }
