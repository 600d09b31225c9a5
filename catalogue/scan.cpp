// The catalogue scan: reading tvlibs.dll into the catalogue and checking
// that every library file opens (find), reading the first names into the
// selection list (findGLUT), and loading one library's nine sample paths
// into keys (load), with a word on each of its samples that cannot play.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/catalogue.hpp"
#include "catalogue/format.hpp"
#include "input/keys.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "shell/banner.hpp"
#include "shell/state.hpp"
#include "sound/sample_file.hpp"

// A path that names no regular file (a FIFO, a device, a folder) counts as
// one that cannot be opened, and is not opened: a FIFO would block.
static FILE* openFile(const char* path) {
    int fd = openRegularFile(path);
    FILE* file = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (fd >= 0 && !file) close(fd);
    return file;
}

// What a rewrite from the catalogue would lose of the registration file
// as the last scan found it; empty when it would lose nothing.
static char rewriteLoss[320];

const char* registrationLoss() { return rewriteLoss[0] ? rewriteLoss : nullptr; }

// Why the registration file exists but could not be read. A file that is
// simply absent is no loss: a rewrite creates it (and refuses to replace
// a link that leads nowhere with a plain file).
static void noteUnreadable(int error) {
    if (error == 0)
        std::snprintf(rewriteLoss, sizeof rewriteLoss, "it is not a regular file");
    else if (error != ENOENT)
        std::snprintf(rewriteLoss, sizeof rewriteLoss, "it cannot be read (%s)", std::strerror(error));
}

void find() {
    rewriteLoss[0] = '\0';
    // Like every file the catalogue reads, opened only if it is a regular
    // file: a FIFO in its place would hold a writer, and its lock, for good.
    F = openFile(REGISTRATION_FILE);
    if (!F) {
        noteUnreadable(errno);
        return;
    }
    WordReader in;
    beginWords(in, F);

    consolePrint("Initializing:|Finding Libraries");
    long long n = readCountInto(in, libs);
    consolePrint("|Loading Libraries");
    readEntries(in, n, rewriteLoss, sizeof rewriteLoss);
    consolePrint("|Closing Stream");
    std::fclose(F);
    F = nullptr;
    consoleClear();

    consolePrint("Validating Libraries:");
    for (int i = 0; i < libs; ++i) {
        FILE* library = openFile(libraries[i]);
        if (library) {
            std::fclose(library);
        } else {
            consolePrint("Error...\n\n");
            consolePrint("The library: %s cannot be found...\n\n", visible(lib_name[i]).c_str());
        }
    }
    consolePrint(" OK\n\n");
    consoleClear();
    printBanner();
}

void findGLUT() {
    S = openFile(REGISTRATION_FILE);
    if (!S) return;
    WordReader in;
    beginWords(in, S);
    readCountInto(in, libs2);
    readSelection(in, libs2);
    std::fclose(S);
    S = nullptr;
    // Rows beyond the file's count show nothing: a library removed or cut
    // from the file is no longer offered.
    for (int row = libs2 < SELECT_ROWS ? libs2 : SELECT_ROWS; row < SELECT_ROWS; ++row)
        librarSelect[row][0] = librarSelectFile[row][0] = '\0';
}

// One line for each sample of the library just read that cannot play.
static void reportSamples(const std::string written[NOTE_COUNT], int count) {
    for (int i = 0; i < count; ++i) {
        const bool cut = written[i].size() > static_cast<size_t>(NAME_SLOT - 1);
        std::string why =
            cut ? "its path is longer than " + slotLengthText() + " (it was cut)" : sampleProblem(keys[i]);
        // A cut path is shown as far as its slot holds it.
        std::string shown = visible(keys[i]) + (cut ? "..." : "");
        if (!why.empty())
            consolePrint("The sample of key %c, %s, cannot be played: %s...\n", noteKey(i), shown.c_str(),
                         why.c_str());
    }
}

void load(int iuser) {
    find();
    // Only a registered library can be loaded: a row beyond the catalogue
    // names nothing, whatever its slot still holds.
    bool registered = iuser >= 0 && iuser < libs;
    const char* name = registered ? lib_name[iuser] : "";
    consolePrint("\nLoading Library: %s|", visible(name).c_str());
    consolePrint("Reading File|");
    F = registered ? openFile(libraries[iuser]) : nullptr;
    if (!F) {
        // keys keep the last library's samples. The message follows the
        // banner, since anything printed before the clear is gone at once.
        consoleClear();
        printBanner();
        if (registered) {
            consolePrint("Error...\n\nThe library: %s could not be opened...\n\n", visible(name).c_str());
        } else {
            consolePrint("Error...\n\nNo library is registered at index %d...\n\n", iuser);
        }
        return;
    }
    consolePrint("Loading Information|");
    WordReader in;
    beginWords(in, F);
    std::string written[NOTE_COUNT];
    int count = readSamples(in, written);
    consolePrint("Loading Complete|\n\n");
    std::fclose(F);
    F = nullptr;
    consoleClear();
    printBanner();
    reportSamples(written, count);
}
