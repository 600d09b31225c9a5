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
// player at one). The picture changes only in the callbacks of events,
// and GLUT draws the frame as soon as it has handled them, so between
// frames the loop waits here, in poll on the X connection, for the next
// event, or for a second at most: input is handled and shown the moment
// it arrives, and a window left alone is still redrawn.
#include "platform/frame_pace.hpp"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <poll.h>

static constexpr int UNASKED_MS = 1000;  // the longest wait with no event

void waitForEventOrFrame() {
    Display* display = glXGetCurrentDisplay();
    // XPending also sends what the frame asked of the server, which must
    // not wait in Xlib's buffer while this thread sleeps. While the window
    // is shown GLUT draws a frame before every idle call, so the wait is a
    // whole second from the last frame.
    if (display && XPending(display) == 0) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, UNASKED_MS);
    }
}
