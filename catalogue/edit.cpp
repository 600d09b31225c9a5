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
#include <string>

#include "catalogue/catalogue.hpp"
#include "catalogue/format.hpp"
#include "catalogue/save.hpp"
#include "catalogue/writer_lock.hpp"
#include "platform/console.hpp"
#include "shell/state.hpp"

// A refusal as the console shows it: after the error line, the sentence
// that says why, then the closing dots.
static void reportRefusal(const std::string& why) {
    if (!why.empty()) consolePrint("Error...\n\n%s...\n\n", why.c_str());
}

static std::string addLocked(const char* name, const char* file) {
    find();
    int n = libs;
    if (std::string why = unfitWord(name); !why.empty())
        return "The library was not added: the mask name " + why;
    if (std::string why = unfitWord(file, LIBS_FOLDER); !why.empty())
        return "The library was not added: the file name " + why;
    // A file beyond the catalogue's capacity is refused by the rewrite
    // itself, which says what it would lose.
    if (n >= MAX_LIBS && !registrationLoss())
        return "The library was not added: the catalogue already holds " + std::to_string(MAX_LIBS) +
               " libraries";
    // Two libraries of one name would be two rows a user cannot tell apart,
    // in every list; the file may hold such a pair, but none is added.
    for (int i = 0; i < n && !registrationLoss(); ++i) {
        if (std::strncmp(lib_name[i], name, NAME_SLOT) == 0)
            return "The library was not added: a library named " + visible(name) + " is registered already";
    }
    // The new entry goes to the file only; the next scan brings it in.
    std::string why = saveRegistration(n, -1, name, file);
    if (why.empty()) libs = n + 1;
    return why;
}

std::string addLibrary(const char* name, const char* file) {
    std::string why = holdRegistration();
    if (!why.empty()) return why;
    why = addLocked(name, file);
    releaseRegistration();
    return why;
}

void add_Lib(const char* new_lib_name, const char* new_lib) {
    reportRefusal(addLibrary(new_lib_name, new_lib));
}

static std::string removeLocked(int rlib) {
    find();
    int n = libs;
    if (rlib < 0 || rlib >= n) return "";
    // The row clicked shows a library read when the panel was opened; the
    // file may have changed since, under another window's hand. The row's
    // library is its name and its library file together: another of the
    // same name now at that index is not the one the row showed.
    // (Where no rewrite is possible at all, the rewrite says why instead.)
    if (rlib < SELECT_ROWS && !registrationLoss() &&
        (std::strncmp(librarSelect[rlib], lib_name[rlib], NAME_SLOT) != 0 ||
         std::strncmp(librarSelectFile[rlib], libraries[rlib], NAME_SLOT) != 0))
        return "The library list has changed; nothing was removed. Open Rmv. Lib. again";
    // The file is written first, so a failed write leaves memory as it was.
    std::string why = saveRegistration(n, rlib, nullptr, nullptr);
    if (!why.empty()) return why;
    for (int i = rlib; i < n - 1; ++i) {
        std::memcpy(lib_name[i], lib_name[i + 1], NAME_SLOT);
        std::memcpy(libraries[i], libraries[i + 1], NAME_SLOT);
    }
    std::memset(lib_name[n - 1], 0, NAME_SLOT);
    std::memset(libraries[n - 1], 0, NAME_SLOT);
    libs = n - 1;
    return "";
}

void rev_lib(int rlib) {
    std::string why = holdRegistration();
    if (why.empty()) {
        why = removeLocked(rlib);
        releaseRegistration();
    }
    reportRefusal(why);
}
