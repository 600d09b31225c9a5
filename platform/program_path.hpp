// Where the running program lies, and the manual found from there.
#pragma once

#include <string>

std::string programFolder();  // the folder of the running executable, links resolved; "" if unknown

// The user's manual's file:// address for a program lying in `folder`: the
// manual installed beside it (<prefix>/share/doc/tonvask/manual.md for a
// program in <prefix>/lib/tonvask/), or, for the program in its build
// folder, the source tree's docs/manual.md. The first of them that exists.
std::string manualAddressFor(const std::string& folder);
// The window icon's PNG for a program lying in `folder`, found the same way:
// the one installed in <prefix>/share/icons, or the one made in the build
// folder.
std::string iconPathFor(const std::string& folder);
