// The word format shared by the registration file and the library files:
// blank-separated words read into name slots, and the registration file's
// own layout when it is written back.
#pragma once

#include <cstdio>
#include <string>

#include "input/keys.hpp"

// The registration file, always in the working folder: read by the scan,
// replaced whole by the rewrite.
inline constexpr char REGISTRATION_FILE[] = "tvlibs.dll";
// Beside it (or beside the file it links to), the file whose lock every
// writer of it holds: never the registration file itself, which the
// rewrite replaces by a rename.
inline constexpr char REGISTRATION_LOCK[] = ".tvlibs.lock";

// A file being read as words. Holds back up to two characters so that a
// sign without digits after it can be returned to the word it starts.
struct WordReader {
    FILE* file;
    int held[2];
    int heldCount;
    bool cut;      // a word read so far was longer than its slot
    bool noCount;  // the file's first word was there but no count
};

void beginWords(WordReader& in, FILE* file);

// Reads the registration file's count. Stores it, brought into
// 0..MAX_LIBS, in `stored` and returns it as read, unbounded, for the
// entries to be read for. When the first word is no number, `stored` keeps
// its value and that value is returned.
long long readCountInto(WordReader& in, int& stored);

// Reads the n names and then the paths of the registration file into the
// catalogue; names beyond the catalogue's capacity are skipped to keep the
// paths in step. Returns what a rewrite from the catalogue would lose of
// the file (into `lost`, at most `room` bytes, with what the user can do),
// or false when nothing: a first word that is no count, a negative count,
// words cut or missing, more libraries than it holds, words after the
// entries.
bool readEntries(WordReader& in, long long n, char* lost, size_t room);
// The first min(n, 13) names into the selection list, and their paths
// beside them: two libraries may share a name, never a library file.
void readSelection(WordReader& in, int n);
// Nine sample paths into keys; returns how many the file held, each as
// written in `written`.
int readSamples(WordReader& in, std::string written[NOTE_COUNT]);

// The folder of the working folder that holds the libraries' files.
inline constexpr char LIBS_FOLDER[] = "libs/";
// The longest word a name slot holds, as messages say it: "31 characters".
std::string slotLengthText();
// Why a word cannot go into the registration file, or "" if it can: it is
// empty, holds a blank or a control character, or is longer than a slot
// holds after `prefix` (the folder a file name is written in). A word in a
// full name slot without its NUL is read no further than the slot.
std::string unfitWord(const char* word, const char* prefix = "");

// Writes the registration file in the program's layout: catalogue entries
// 0 to n-1 but `skip` (-1 for none), then, when addName is given, a new
// entry whose path is libs/ followed by addFile. False on a write error.
bool writeLayout(FILE* out, int n, int skip, const char* addName, const char* addFile);
