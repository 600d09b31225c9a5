// Pacing the frame loop on X11. GLUT's main loop never sleeps while an
// idle callback is registered, so where nothing holds the buffer swap back
// (a server without a display's refresh, such as Xvfb, or a window that is
// iconified and not drawn at all) the loop would go round thousands of
// times a second and keep a core busy for good, taken from everything
// else on the machine, the program's own sound among it.
//
// Even at a display's 60 frames a second the frames cost the sound: drawn
// in software (Mesa's llvmpipe, on a desktop without a GPU driver or in a
// virtual machine) each takes a few ms of both cores, and a frame that
// falls when the note's mixer must run, on a busy machine, chops the note
// (through PipeWire, three to six times the bare player's gaps in a
// minute of notes at 60 and at 10 frames a second; the same as the bare
// player at one). The picture changes only in the callbacks of a button
// or a key (and when the window is resized or uncovered, which GLUT
// redraws itself), and those ask for a frame, which GLUT draws as soon as
// it has handled them. Between frames the loop waits here, in poll on the
// X connection, for the next event, or until a second has passed since the
// last frame: input is handled and shown the moment it arrives, a pointer
// moving over the window (an event that changes nothing) draws nothing, and
// a window left alone is still redrawn once a second.
#include "platform/frame_pace.hpp"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

using Clock = std::chrono::steady_clock;
static constexpr std::chrono::milliseconds UNASKED{1000};  // the longest time between frames
// The last frame drawn, or asked for: a hidden window draws none, and
// must still wait its second.
static Clock::time_point lastFrame = Clock::now();

void frameDrawn() { lastFrame = Clock::now(); }

bool waitForEventOrFrame() {
    const Clock::time_point due = lastFrame + UNASKED;
    Display* display = glXGetCurrentDisplay();
    // XPending also sends what the frame asked of the server, which must
    // not wait in Xlib's buffer while this thread sleeps.
    if (display && XPending(display) == 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        if (left > 0) poll(&connection, 1, static_cast<int>(left));
    }
    if (Clock::now() < due) return false;
    lastFrame = Clock::now();
    return true;
}
