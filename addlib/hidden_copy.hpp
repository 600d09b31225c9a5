// The hidden copy a new library is made in before it is registered: a
// folder in libs/ that this run made, worked on only through descriptors
// of the folders it made, and owned by the kernel lock this run holds on
// it, whatever process number or namespace the run has.
#pragma once

#include <string>
#include <vector>

// Removes the hidden copies in libs/ that are this user's and whose lock
// no run holds: their run was killed, or cut off by a power cut. A copy of
// another user, or a live one, is left alone; one of this user's that
// cannot be removed is left, with a line that says so.
void sweepHiddenCopies();
// Makes libs/ if missing and a hidden copy in it, locked by this process,
// which SIGINT, SIGTERM and SIGHUP now remove with the files `names`
// inside it. "" when it stands, else why not.
std::string beginHiddenCopy(const std::vector<std::string>& names);
// Makes the file `name` in the copy, for writing: never through a link,
// never over anything. -1 with errno when it cannot.
int createInCopy(const char* name);
// Forces the copy's entries to disk. False, with errno, when it cannot.
bool syncCopy();
// Renames the copy into libs/`folder`, where nothing may stand, once libs/
// is seen to hold this run's copy under its name, and flushes libs/ and
// the working folder. "" when it is placed, else why not.
std::string placeCopy(const std::string& folder);
// The library placed is registered: the mark that says it is not yet goes.
void markRegistered();
// Whether libs/`folder` is a library a killed run placed and never
// registered (this user's, marked, and its lock free); if so it is
// removed, and true returned.
bool removeUnregistered(const std::string& folder);
// Holds SIGINT, SIGTERM and SIGHUP back while the copy is placed and
// registered, so that an interruption finds it whole or gone; `false` lets
// a held one through.
void holdInterruptions(bool hold);
// The copy is registered where it was placed; or else it is removed now,
// wherever it stands. Either way the signals no longer remove it. False
// when it could not be removed.
bool endHiddenCopy(bool registered);
