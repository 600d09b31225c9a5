// Which of OpenAL Soft's backends Tonvask's notes go through.
#pragma once

#include <string>

// Chosen once at start, before the first note: where the loaded OpenAL Soft
// has a PipeWire backend and a PipeWire server answers it, that backend;
// otherwise OpenAL Soft's own choice, the pulse backend on a desktop. The
// user's own choice always wins: with ALSOFT_DRIVERS or ALSOFT_CONF set, or
// a drivers line in OpenAL Soft's settings files, nothing is chosen here.
// Affects this process alone.
void chooseSoundBackend();
// Loads the pulse client library once and clears the error its loading
// may leave behind: libsystemd 262, which it loads, leaves one in dlerror()
// after a load that succeeded, and OpenAL Soft 1.25 then takes its pulse
// backend for missing, so a user's choice of pulse gave no sound. Loaded
// here first, OpenAL Soft's own load finds it done and sees no error.
// Called by chooseSoundBackend.
void loadPulseClient();
// Keeps the sound libraries' own messages off the terminal, which shows
// Tonvask's words: ALSA's always, OpenAL Soft's unless the user asked for
// them (ALSOFT_LOGLEVEL). Call before anything opens a sound device.
void quietSoundLibraries();
// Whether the loaded OpenAL Soft has the backend `name` and it finds a
// device now, asked in a child process that ends within two seconds.
bool openalBackendAnswers(const char* name);
// Why OpenAL Soft cannot be started without hanging or filling the memory,
// or "": one of the settings files it reads at its start is there but is
// no regular file of a settings file's size.
std::string soundSettingsProblem();
