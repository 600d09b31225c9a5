// One writer of the registration file at a time, across processes: two
// windows, or a window and tonvask-addlib, each scan and rewrite in turn,
// so no one's change is lost under another's.
#pragma once

#include <string>

// Takes the writers' lock, waiting a few seconds for another writer, or
// enters it again where this process holds it already. "" once held; else
// the sentence that says why not, and the caller changes nothing.
std::string holdRegistration();
void releaseRegistration();  // one release for each hold that succeeded
