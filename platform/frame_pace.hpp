// Pacing the frame loop: a frame when an event may have changed the
// picture, and one a second besides, so that a window left alone or a
// pointer moving over it costs no drawing.
#pragma once

// Records that a frame was drawn now.
void frameDrawn();
// Returns once the X server has an event for the window, or once a second
// has passed since the last frame, whichever comes first; true when that
// second has passed, and the frame of the second is due.
bool waitForEventOrFrame();
