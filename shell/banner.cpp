// The one copyright banner, shared by start-up and the catalogue routines.
#include "shell/banner.hpp"

#include "platform/console.hpp"
#include "shell/version.hpp"

const char BANNER[] = TONVASK_TITLE " - Copyright (C) 2026 the Tonvask developers\n\n";

void printBanner() { consolePrint("%s", BANNER); }
