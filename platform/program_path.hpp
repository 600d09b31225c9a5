// Where the running program lies, and the manual found from there.
#pragma once

#include <string>

std::string programFolder();  // the folder of the running executable, links resolved; "" if unknown

// The manual's file:// address for a program lying in `folder`: the README
// installed beside it (<prefix>/share/doc/tonvask/ for a program in
// <prefix>/lib/tonvask/), or, for the program in its build folder, the
// source tree's README. The first of them that exists.
std::string manualAddressFor(const std::string& folder);
