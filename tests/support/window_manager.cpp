// Starting openbox and knowing when it is ready. It names its check window
// on the root early in its start, and drops what it was asked before its
// start is done: a window mapped in that moment stays unmapped for good.
// So it is ready once a window mapped now is shown.
#include "support/window_manager.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <string>

#include "support/program.hpp"

// Maps a window of its own and says whether the window manager shows it
// within a second.
static bool showsANewWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, probe);
    bool shown = false;
    for (int i = 0; i < 40 && !shown; ++i) {
        XWindowAttributes attributes;
        XSync(display, False);
        shown = XGetWindowAttributes(display, probe, &attributes) && attributes.map_state == IsViewable;
        if (!shown) usleep(25000);
    }
    XDestroyWindow(display, probe);
    XCloseDisplay(display);
    return shown;
}

pid_t startWindowManager() {
    pid_t wm = fork();
    if (wm == 0) {
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (wm < 0) return -1;
    // Without a window manager a window is shown at once: first wait for
    // openbox to be there at all.
    for (int i = 0; i < 200; ++i) {
        if (runCommand("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
            std::string::npos)
            break;
        usleep(25000);
    }
    for (int i = 0; i < 20 && !showsANewWindow(); ++i) {
    }
    return wm;
}
