// The note keys a s d f g h j k l and their note indexes 0 to 8, shared by
// both voices (the sample voice plays keys slot i, the beep voice tone i)
// and by everything that names a note's key.
#include "sound/sound.hpp"

static const char NOTES[] = "asdfghjkl";

int noteIndex(char key) {
    for (int i = 0; NOTES[i] != '\0'; ++i)
        if (NOTES[i] == key) return i;
    return -1;
}

char noteKey(int index) { return index >= 0 && index < 9 ? NOTES[index] : '\0'; }
