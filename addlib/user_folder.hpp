// The user's own Tonvask folder, the one the launcher starts the program
// in: $XDG_DATA_HOME/tonvask, or ~/.local/share/tonvask.
#pragma once

#include <string>

// Sets `folder` to it, first filling it from the installed demo folder when
// it is missing or empty, through the launcher installed beside this
// program. False, with `why`, when it cannot be had.
bool prepareUserFolder(std::string& folder, std::string& why);
