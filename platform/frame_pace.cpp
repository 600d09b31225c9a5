// Pacing the frame loop on X11. GLUT's main loop never sleeps while an
// idle callback is registered, so where nothing holds the buffer swap back
// (a server without a display's refresh, such as Xvfb, or a window that is
// iconified and not drawn at all) the loop would go round thousands of
// times a second and keep a core busy for good, taken from everything
// else on the machine, the program's own sound among it. Between frames
// the loop waits here, in poll on the X
// connection, for the next event or the next frame at the display's usual
// rate: input is handled the moment it arrives, and the picture still
// follows the state within a frame.
#include "platform/frame_pace.hpp"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

using Clock = std::chrono::steady_clock;

static constexpr Clock::duration FRAME = std::chrono::microseconds(1000000 / 60);
static Clock::time_point nextFrame;  // when the loop may draw again unasked

void waitForEventOrFrame() {
    Display* display = glXGetCurrentDisplay();
    // XPending also sends what the frame asked of the server, which must
    // not wait in Xlib's buffer while this thread sleeps.
    if (display && XPending(display) == 0) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(nextFrame - Clock::now()).count();
        if (left > 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(left));
        }
    }
    Clock::time_point now = Clock::now();
    if (now >= nextFrame) nextFrame = now + FRAME;
}
