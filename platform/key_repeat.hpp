// Telling a key held down from a key pressed again. A desktop's keyboard
// repeats a held key many times a second; the window must see one press.
#pragma once

// Asks the X server to send a held key's repeats as presses only, with no
// release between them, so that a repeat can be told by the key still
// being down, and to tell the window when it loses the focus, which lets
// go of every key; says whether repeats are sent so. Call once the window
// exists and is current.
bool detectKeyRepeat();

// For each key press: whether the physical key behind it was held
// already, which makes this press a repeat. Within X's key events that key
// is the event's own; elsewhere it is the key that types `key`, marked held.
bool markKeyHeld(unsigned char key);
// For each key release: the physical key behind `key` is up again.
void markKeyReleased(unsigned char key);
