// Pacing the frame loop between frames, so that redrawing without pause
// does not mean spinning.
#pragma once

// Returns once the X server has an event for the window, or after a
// second, whichever comes first. Called between frames.
void waitForEventOrFrame();
