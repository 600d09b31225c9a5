// A real window manager in the private X server, for tests that need one
// as a desktop has it (openbox).
#pragma once

#include <sys/types.h>

// Starts openbox and returns its process once it manages new windows, or
// -1 when it could not be started.
pid_t startWindowManager();
