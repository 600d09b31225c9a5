// The tone generator: sounds a sine of the given frequency (Hz) for the
// given duration (ms), on an audio output of its own that leaves every
// other OpenAL device and context as it was.
#pragma once

// Queues the tone behind any tone still sounding and returns once the
// duration has passed since the call, so that a caller is held for as long
// as a tone lasts. The output's own latency, and a tone queued before,
// mean the tone's last moments may still be heard after the return.
// Returns false, after the same wait, when no audio device can sound it.
bool soundTone(unsigned int frequency, unsigned int duration);
