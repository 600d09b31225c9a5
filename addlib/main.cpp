// tonvask-addlib: makes a library from the user's own sample files in the
// folder Tonvask runs in. Without -C that is the launcher's folder, made
// from the installed demo on first use just as the launcher makes it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addlib/make_library.hpp"
#include "addlib/user_folder.hpp"
#include "input/keys.hpp"
#include "platform/console.hpp"

// The help; KEYS stands for the note keys, in their order.
static const char USAGE[] =
    "Usage: tonvask-addlib [-C FOLDER] NAME FILE...\n"
    "       tonvask-addlib [-C FOLDER] NAME FOLDER-OF-SAMPLES\n"
    "\n"
    "Makes the Tonvask library NAME from 1 to 9 sample files, played by the keys\n"
    "KEYS in this order, or from the first nine sample files of a\n"
    "folder in natural name order (2 before 10). Any format Tonvask plays will do:\n"
    "WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3. The files are copied into libs/ of\n"
    "the working folder under short names, and NAME is registered in tvlibs.dll.\n"
    "\n"
    "  -C FOLDER  work in FOLDER (default: the folder the launcher tonvask-launch\n"
    "             starts Tonvask in, $XDG_DATA_HOME/tonvask or\n"
    "             ~/.local/share/tonvask, made from the demo folder if missing)\n"
    "  --help     print this help\n"
    "\n"
    "NAME is the name the Library list shows: one word of at most 31 bytes, in any\n"
    "letters. The window draws those its font has, the Western European ones\n"
    "(Latin-1: a e i o u with their accents, \xc3\x9f, \xc3\xb8, \xc3\xa6, \xc3\xa7, \xc3\xb1...), and any "
    "other as '?'.\n"
    "Its folder in libs/ keeps the letters folded to plain ones: Fl\xc3\xb6jt in libs/flojt.\n"
    "Nothing is changed when the library cannot be made.\n";

// Puts the note keys, joined by single spaces, in place of the help's one upper-case "KEYS"; the
// search is case-sensitive, so the lower-case "keys" just before it is left as it is.
static std::string usage() {
    std::string keys, text = USAGE;
    for (const NoteKey& k : NOTE_KEYS) keys += std::string(keys.empty() ? "" : " ") + k.key;
    return text.replace(text.find("KEYS"), 4, keys);
}

// Options count only before the first word. "--" ends them, and a lone "-" is taken as a word. A
// later "-x" is a file name, so "NAME -C dir" treats "-C" as a sample path.
int main(int argc, char** argv) {
    std::string folder;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
        // A "-C" with nothing after it falls through to the unknown-option branch and exits with
        // 2.
        if (arg == "-C" && i + 1 < argc && words.empty()) {
            folder = argv[++i];
        } else if (arg == "--" && words.empty()) {
            for (++i; i < argc; ++i) words.push_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-' && words.empty()) {
            std::fprintf(stderr, "tonvask-addlib: unknown option %s\n%s", visible(argv[i]).c_str(),
                         usage().c_str());
            return 2;
        } else {
            words.push_back(arg);
        }
    }
    // At least the library name and one source are needed, else the help goes to stderr with
    // status 2.
    if (words.size() < 2) {
        std::fputs(usage().c_str(), stderr);
        return 2;
    }
    // Sample paths are taken as the user typed them, from where they typed them.
    char here[4096];
    // When the working folder cannot be read, `here` is emptied and relative paths stay as typed.
    if (!getcwd(here, sizeof here)) here[0] = '\0';
    // Starts at 1 because words[0] is the library name. Relative sample paths are made absolute
    // here, because the chdir below would otherwise make them relative to the library's folder.
    for (size_t i = 1; i < words.size(); ++i) {
        if (!words[i].empty() && words[i][0] != '/' && here[0]) words[i] = std::string(here) + "/" + words[i];
    }
    std::string why;
    // Without -C, prepareUserFolder fills `folder`, or fails with a reason in `why`.
    if (folder.empty() && !prepareUserFolder(folder, why)) {
        std::fprintf(stderr, "tonvask-addlib: %s\n", why.c_str());
        return 1;
    }
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "tonvask-addlib: cannot work in %s: %s\n", visible(folder.c_str()).c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Every word after the name is a source, either files or a single folder.
    std::vector<std::string> sources(words.begin() + 1, words.end());
    return makeLibrary(words[0], sources) ? 0 : 1;
}
