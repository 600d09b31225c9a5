// Adding and removing libraries: each scans the catalogue afresh, then
// rewrites the whole registration file from it. Input that the word format
// cannot hold is refused, since one stray blank would shift every later
// word of the file and corrupt every library after it.
//
// Another Tonvask, or tonvask-addlib, may write the same file: each writer
// holds the writers' lock from before its scan until its rewrite is in
// place, so none loses another's change; and a removal removes the library
// its row showed, never whatever another writer has moved to that index.
#include <cstring>

#include "catalogue/catalogue.hpp"
#include "catalogue/format.hpp"
#include "catalogue/save.hpp"
#include "catalogue/writer_lock.hpp"
#include "platform/console.hpp"
#include "shell/state.hpp"

static const char LIBS_FOLDER[] = "libs/";

static void addLocked(const char* new_lib_name, const char* new_lib) {
    find();
    int n = libs;
    const size_t slot = NAME_SLOT - 1;
    const char* why = unfitWord(new_lib_name, slot, "is longer than 31 characters");
    if (why) {
        consolePrint("Error...\n\nThe library was not added: the mask name %s...\n\n", why);
        return;
    }
    why = unfitWord(new_lib, slot - (sizeof LIBS_FOLDER - 1), "is longer than 31 characters with libs/");
    if (why) {
        consolePrint("Error...\n\nThe library was not added: the file name %s...\n\n", why);
        return;
    }
    // A file beyond the catalogue's capacity is refused by the rewrite
    // itself, which says what it would lose.
    if (n >= MAX_LIBS && !registrationLoss()) {
        consolePrint("Error...\n\nThe library was not added: the catalogue already holds %d libraries...\n\n",
                     MAX_LIBS);
        return;
    }
    // The new entry goes to the file only; the next scan brings it in.
    if (!saveRegistration(n, -1, new_lib_name, new_lib)) return;
    libs = n + 1;
}

void add_Lib(const char* new_lib_name, const char* new_lib) {
    if (!holdRegistration()) return;
    addLocked(new_lib_name, new_lib);
    releaseRegistration();
}

static void removeLocked(int rlib) {
    find();
    int n = libs;
    if (rlib < 0 || rlib >= n) return;
    // The row clicked shows a name read when the panel was opened; the file
    // may have changed since, under another window's hand.
    // (Where no rewrite is possible at all, the rewrite says why instead.)
    if (rlib < SELECT_ROWS && !registrationLoss() &&
        std::strncmp(librarSelect[rlib], lib_name[rlib], NAME_SLOT) != 0) {
        consolePrint(
            "Error...\n\nThe library list has changed; nothing was removed. Open Rmv. Lib. again...\n\n");
        return;
    }
    // The file is written first, so a failed write leaves memory as it was.
    if (!saveRegistration(n, rlib, nullptr, nullptr)) return;
    for (int i = rlib; i < n - 1; ++i) {
        std::memcpy(lib_name[i], lib_name[i + 1], NAME_SLOT);
        std::memcpy(libraries[i], libraries[i + 1], NAME_SLOT);
    }
    std::memset(lib_name[n - 1], 0, NAME_SLOT);
    std::memset(libraries[n - 1], 0, NAME_SLOT);
    libs = n - 1;
}

void rev_lib(int rlib) {
    if (!holdRegistration()) return;
    removeLocked(rlib);
    releaseRegistration();
}
