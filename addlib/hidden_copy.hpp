// The hidden copy a new library is made in before it is registered: named
// for this process, removed when the process is interrupted, and swept by
// later runs once the process is gone.
#pragma once

#include <string>
#include <vector>

// Removes the hidden copies in libs/ whose process is gone (killed, or
// cut off by a power cut): a number no process has now, or this one's.
void sweepHiddenCopies();
// Makes libs/ if missing and this process's hidden folder in libs/ (its
// path in `folder`), which SIGINT, SIGTERM and SIGHUP now remove with the
// files `names` inside it, and libs/ if it was made for it. "" when it
// stands, else why not.
std::string beginHiddenCopy(const std::vector<std::string>& names, std::string& folder);
// Holds SIGINT, SIGTERM and SIGHUP back while the copy is placed and
// registered, so that an interruption finds it whole or gone; `false` lets
// a held one through.
void holdInterruptions(bool hold);
// The copy is placed (renamed into its library's folder), or it is
// removed now with libs/ if that was made for it; either way the signals
// no longer remove it.
void endHiddenCopy(bool placed);
