// Key repeat on X11. GLUT reports characters, and a key's character can
// change while it is held (Shift pressed or let go: 'a' down, 'A' up), so
// keys are tracked by the physical key, the X keycode, that produces it.
#include "platform/key_repeat.hpp"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

static bool held[256];  // by X keycode

// The keycode of the key that types `key`, or 0.
static unsigned keycodeOf(unsigned char key) {
    Display* display = glXGetCurrentDisplay();
    if (!display) return 0;
    // Printable Latin-1 characters are their own keysyms; the control
    // characters GLUT reports are those of the TTY function keys.
    KeySym sym = key;
    if (key < 0x20 || key == 0x7f) sym = key == 0x7f ? XK_Delete : 0xff00 | key;
    return XKeysymToKeycode(display, sym);
}

bool detectKeyRepeat() {
    Display* display = glXGetCurrentDisplay();
    Bool supported = False;
    return display && XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
}

bool markKeyHeld(unsigned char key) {
    unsigned code = keycodeOf(key);
    if (code == 0 || code > 255) return false;
    bool repeat = held[code];
    held[code] = true;
    return repeat;
}

void markKeyReleased(unsigned char key) {
    unsigned code = keycodeOf(key);
    if (code > 0 && code <= 255) held[code] = false;
}
