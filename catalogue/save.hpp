// Replacing tvlibs.dll whole without ever leaving it lost or half written.
#pragma once

#include <string>

// Writes the registration file from the catalogue as writeLayout does,
// through a new file in the same folder that is flushed to disk and then
// renamed over the old one. "" once it is in place; on any failure the old
// file is left exactly as it was, the new one is removed, and the sentence
// returned says why.
std::string saveRegistration(int n, int skip, const char* addName, const char* addFile);
