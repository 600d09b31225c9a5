// Replacing tvlibs.dll whole without ever leaving it lost or half written.
#pragma once

#include <string>

// Writes the registration file from the catalogue as writeLayout does,
// through a new file in the same folder that is flushed to disk and then
// renamed over the old one. "" once it is in place; on any failure the old
// file is left exactly as it was, the new one is removed, and the sentence
// returned says why.
std::string saveRegistration(int n, int skip, const char* addName, const char* addFile);

// The file a rewrite replaces: tvlibs.dll itself, or what it links to, so
// that a registration file kept elsewhere through a link stays linked.
// Empty for a link that leads nowhere: it must not become a plain file.
std::string registrationTarget();
// The folder a path's file lies in: "." for a bare name, "/" at the top.
std::string folderOf(const std::string& path);
// A file named `name` in the folder of that file: where the writers' lock
// lies, so that every folder whose tvlibs.dll links to one file shares it.
std::string besideRegistration(const char* name);
