// Which of OpenAL Soft's backends Tonvask's notes go through.
#pragma once

// Chosen once at start, before the first note: where ALSA's default device
// is PipeWire's own plugin and a PipeWire server answers, OpenAL Soft's
// ALSA backend on that default device (a note then opens one stream and
// waits for no session manager); otherwise OpenAL Soft's own choice, the
// pulse backend on a desktop. The user's own choice always wins: with
// ALSOFT_DRIVERS or ALSOFT_CONF set, or a drivers line in OpenAL Soft's
// settings files, nothing is chosen here. Affects this process alone.
void chooseSoundBackend();
