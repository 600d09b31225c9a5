// Key repeat on X11. GLUT reports characters, and a key's character can
// change while it is held (Shift or Ctrl pressed or let go: 'a' down, ^A
// up), and a key let go while another window has the focus sends its
// release there. So a key is held from its press to its release as X
// reports them, by the X keycode: every event freeglut takes from the
// queue passes through XNextEvent below on its way to the callbacks, and
// the keyboard callback asks about the event it is called for. Losing the
// focus lets go of every key, since their releases go elsewhere.
#include "platform/key_repeat.hpp"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <algorithm>
#include <iterator>

static bool held[256];            // by X keycode
static unsigned eventKey = 0;     // the keycode of the key event being handled, or 0
static bool eventRepeat = false;  // that press found its key held already

static void noteEvent(const XEvent& event) {
    eventKey = 0;
    if (event.type == FocusOut) std::fill(std::begin(held), std::end(held), false);
    if (event.type != KeyPress && event.type != KeyRelease) return;
    eventKey = event.xkey.keycode & 0xff;
    eventRepeat = held[eventKey];
    held[eventKey] = event.type == KeyPress;
}

// freeglut's reading of its next event, passed on unchanged.
extern "C" int XNextEvent(Display* display, XEvent* event) {
    using Next = int (*)(Display*, XEvent*);
    static const Next next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "XNextEvent"));
    const int result = next(display, event);
    noteEvent(*event);
    return result;
}

// The keycode of the key that types `key`, or 0: for a key handled outside
// X's events, which has no keycode of its own.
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
    if (!display) return false;
    // The window is told when it loses the focus, besides what GLUT asks.
    const Window window = glXGetCurrentDrawable();
    XWindowAttributes attributes;
    if (window && XGetWindowAttributes(display, window, &attributes))
        XSelectInput(display, window, attributes.your_event_mask | FocusChangeMask);
    Bool supported = False;
    return XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
}

bool markKeyHeld(unsigned char key) {
    if (eventKey) return eventRepeat;
    unsigned code = keycodeOf(key);
    if (code == 0 || code > 255) return false;
    bool repeat = held[code];
    held[code] = true;
    return repeat;
}

void markKeyReleased(unsigned char key) {
    if (eventKey) return;  // X's release has let go of it
    unsigned code = keycodeOf(key);
    if (code > 0 && code <= 255) held[code] = false;
}
