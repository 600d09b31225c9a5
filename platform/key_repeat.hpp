// Telling a key held down from a key pressed again. A desktop's keyboard
// repeats a held key many times a second; the window must see one press.
#pragma once

// Asks the X server to send a held key's repeats as presses only, with no
// release between them, so that a repeat can be told by the key still
// being down; says whether it does. Call once the window exists.
bool detectKeyRepeat();

// For each key press: marks the physical key behind `key` held, and says
// whether it was held already, which makes this press a repeat.
bool markKeyHeld(unsigned char key);
// For each key release: the physical key behind `key` is up again.
void markKeyReleased(unsigned char key);
