// The library maker behind tonvask-addlib. Every check comes before any
// change; the samples and the library file are copied and flushed into a
// hidden folder in libs/ with no lock held, however long that takes; then,
// under the writers' lock and only for as long as a registration takes,
// the checks are made again, the folder is renamed into place and
// registered. An interruption never leaves a library half made or
// registered, and a refused registration takes the new folder away again.
#include "addlib/make_library.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "addlib/hidden_copy.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/format.hpp"
#include "catalogue/writer_lock.hpp"
#include "input/keys.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "shell/state.hpp"
#include "sound/sample_file.hpp"

namespace fs = std::filesystem;

static const char LIBRARY_FILE[] = "lib";  // the library file's name inside the library's folder

static bool notAdded(const std::string& why) {
    std::printf("tonvask-addlib: not added: %s; nothing was changed\n", visible(why.c_str()).c_str());
    return false;
}

// The order a person reads numbered names in: "2 C" before "10 C", letters
// compared without regard to case.
static bool naturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        if (std::isdigit(x) && std::isdigit(y)) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Compare the numbers by value: leading zeros aside, the longer is larger.
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj;
            int order = a.compare(si, ei - si, b, sj, ej - sj);
            if (order != 0) return order < 0;
            i = ei, j = ej;
            continue;
        }
        int lx = std::tolower(x), ly = std::tolower(y);
        if (lx != ly) return lx < ly;
        ++i, ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;  // a steady order for names equal but for case
}

// The first nine sample files of a folder in natural name order, and in
// `leftOut` the samples after them; files that are no samples, or that
// would not play, are passed over.
static std::vector<std::string> samplesInFolder(const std::string& folder,
                                                std::vector<std::string>& leftOut) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end(), naturalLess);
    std::vector<std::string> samples;
    for (const std::string& n : names) {
        std::string path = folder + "/" + n;
        if (!sampleProblem(path.c_str()).empty()) continue;
        if (samples.size() < NOTE_COUNT)
            samples.push_back(path);
        else
            leftOut.push_back(n);
    }
    return samples;
}

// The longest folder name inside libs/ whose sample paths all fit a slot:
// "libs/" + name + "/a.flac" (the longest extension kept) in 31 characters.
constexpr size_t MAX_FOLDER_NAME = NAME_SLOT - 1 - (sizeof LIBS_FOLDER - 1) - (sizeof "/a.flac" - 1);

// The name's letters folded to ASCII by the C library's transliteration
// table (Flöjt: Flojt, Škoda: Skoda, Straße: Strasse), or the name as it is
// where it is no UTF-8 or the table is not to be had.
static std::string foldedToAscii(const std::string& name) {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!utf8) return name;
    locale_t previous = uselocale(utf8);
    std::string folded = name;
    iconv_t convert = iconv_open("ASCII//TRANSLIT", "UTF-8");
    if (convert != reinterpret_cast<iconv_t>(-1)) {
        std::string in = name, out(name.size() * 4 + 16, '\0');
        char* from = in.data();
        char* to = out.data();
        size_t left = in.size(), room = out.size();
        if (iconv(convert, &from, &left, &to, &room) != static_cast<size_t>(-1))
            folded = out.substr(0, out.size() - room);
        iconv_close(convert);
    }
    uselocale(previous);
    freelocale(utf8);
    return folded;
}

// The folder's name inside libs/: the name with its letters folded to
// ASCII and in lower case, with anything but letters, digits, '-' and '_'
// made a '-', cut where a longer one would not leave its sample paths room.
static std::string folderName(const std::string& name) {
    std::string slug;
    for (unsigned char c : foldedToAscii(name))
        slug += std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(std::tolower(c)) : '-';
    return slug.substr(0, MAX_FOLDER_NAME);
}

// The sample's extension in lower case, kept when it is short and plain, so
// the copies still say what they are.
static std::string extensionOf(const std::string& path) {
    std::string base = fs::path(path).filename().string();
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = base.substr(dot + 1);
    if (ext.empty() || ext.size() > 4) return "";
    for (char& c : ext) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return "";
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return "." + ext;
}

// "" once the copy of `from` is whole and on disk as `name` in the hidden
// copy, else the system's reason (a full disk says "No space left on
// device"). The sample is opened as the player opens it: a regular file,
// or nothing.
static std::string copyFile(const std::string& from, const std::string& name) {
    int in = openRegularFile(from.c_str());
    if (in < 0) return errno ? std::strerror(errno) : "it is no regular file";
    int out = createInCopy(name.c_str());
    int error = out < 0 ? errno : 0;
    static char chunk[1 << 16];
    while (!error) {
        ssize_t got = read(in, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t at = 0; at < got && !error;) {
            ssize_t put = write(out, chunk + at, static_cast<size_t>(got - at));
            if (put >= 0)
                at += put;
            else if (errno != EINTR)
                error = errno;
        }
    }
    // Readable by all, whatever the umask, as the samples of the demo are.
    if (!error && (fchmod(out, 0644) != 0 || fsync(out) != 0)) error = errno;
    if (out >= 0 && close(out) != 0 && !error) error = errno;
    close(in);
    return error ? std::strerror(error) : "";
}

// Runs a catalogue routine without its console output: the scan's progress
// and banner are the window's, not this command's.
template <typename Fn>
static void silently(Fn fn) {
    std::string said;
    consoleCapture(&said);
    fn();
    consoleCapture(nullptr);
}

// The sample files a library is made of, checked: a folder's first nine
// samples (the rest in `leftOut`), or the files given. Empty, with `why`,
// when they will not do.
static std::vector<std::string> chooseSamples(const std::vector<std::string>& sources, std::string& why,
                                              std::vector<std::string>& leftOut) {
    if (sources.size() == 1 && fs::is_directory(sources[0])) {
        std::vector<std::string> samples = samplesInFolder(sources[0], leftOut);
        if (samples.empty()) why = "the folder " + sources[0] + " holds no sample file Tonvask can play";
        return samples;
    }
    if (sources.empty() || sources.size() > NOTE_COUNT) {
        why = "give 1 to 9 sample files, or one folder";
        return {};
    }
    for (const std::string& s : sources) {
        std::string problem = sampleProblem(s.c_str());
        if (!problem.empty()) {
            why = s + ": " + problem;
            return {};
        }
    }
    return sources;
}

// Whether the registration as it stands takes a library `name` in
// `folder`: the name is new, there is room, the file can be rewritten and
// the folder is free. A folder that a killed run placed and never
// registered is taken away, so that it blocks no name for good. "" when it
// does, else why not.
static std::string registrationRefuses(const std::string& name, const std::string& folder) {
    silently(find);
    for (int i = 0; i < libs; ++i) {
        if (name == lib_name[i]) return "a library named " + name + " is registered already";
    }
    if (const char* loss = registrationLoss()) return std::string("tvlibs.dll cannot be saved: ") + loss;
    if (libs >= MAX_LIBS) return "the catalogue already holds " + std::to_string(MAX_LIBS) + " libraries";
    struct stat existing;
    if (lstat(folder.c_str(), &existing) == 0) {
        const std::string inside = folder + "/";
        for (int i = 0; i < libs; ++i)
            if (std::strncmp(libraries[i], inside.c_str(), inside.size()) == 0)
                return folder + " exists already: it holds the library " + lib_name[i];
        if (!removeUnregistered(folder.substr(sizeof LIBS_FOLDER - 1))) return folder + " exists already";
    }
    return "";
}

// Copies the samples and writes the library file into the hidden copy,
// every file and the folder itself flushed to disk, so that a registration
// written after it never names a library whose files a power cut took away.
static std::string fillCopy(const std::vector<std::string>& samples,
                            const std::vector<std::string>& targets) {
    std::string listing;
    for (size_t i = 0; i < samples.size(); ++i) {
        std::string why = copyFile(samples[i], fs::path(targets[i]).filename().string());
        if (!why.empty()) return "cannot copy " + samples[i] + " (" + why + ")";
        listing += targets[i] + "\n";
    }
    errno = 0;
    int fd = createInCopy(LIBRARY_FILE);
    FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (fd >= 0 && !out) close(fd);
    bool written = out && std::fputs(listing.c_str(), out) >= 0 && std::fflush(out) == 0 && fsync(fd) == 0;
    if (out && std::fclose(out) != 0) written = false;
    if (!written || !syncCopy())
        return "cannot write the library file (" + std::string(std::strerror(errno ? errno : EIO)) + ")";
    return "";
}

// The library's folder in libs/ and its sample paths, one for each sample,
// named for its key; "" when they fit their slots, else why not.
static std::string namePaths(const std::string& name, const std::vector<std::string>& samples,
                             std::string& folder, std::vector<std::string>& targets) {
    folder = LIBS_FOLDER + folderName(name);
    for (size_t i = 0; i < samples.size(); ++i)
        targets.push_back(folder + "/" + noteKey(static_cast<int>(i)) + extensionOf(samples[i]));
    for (const std::string& t : targets) {
        if (t.size() > static_cast<size_t>(NAME_SLOT - 1))
            return "the name is too long for its sample paths (" + t + " is over " + slotLengthText() + ")";
    }
    return "";
}

// The hidden copy, filled: the samples under their keys' names and the
// library file. "" when it stands, else why not, and nothing of it is left.
static std::string makeHiddenCopy(const std::vector<std::string>& samples,
                                  const std::vector<std::string>& targets) {
    std::vector<std::string> names;
    for (const std::string& t : targets) names.push_back(fs::path(t).filename().string());
    names.push_back(LIBRARY_FILE);
    std::string why = beginHiddenCopy(names);
    if (why.empty()) {
        why = fillCopy(samples, targets);
        if (!why.empty()) endHiddenCopy(false);
    }
    return why;
}

// Under the lock: the checks again, the copy renamed into the library's
// folder and registered. "" when it is; else why not, and the copy is
// taken away again (endHiddenCopy).
static std::string placeAndRegister(const std::string& name, const std::string& folder) {
    std::string why = registrationRefuses(name, folder);
    if (why.empty()) why = placeCopy(folder.substr(sizeof LIBS_FOLDER - 1));
    if (why.empty()) {
        const std::string libraryFile = fs::path(folder).filename().string() + "/" + LIBRARY_FILE;
        silently([&] { why = addLibrary(name.c_str(), libraryFile.c_str()); });
    }
    if (why.empty()) markRegistered();
    return why;
}

// What the command prints of a library made and registered.
static void printMade(const std::string& name, const std::string& folder,
                      const std::vector<std::string>& samples, const std::vector<std::string>& targets,
                      const std::vector<std::string>& leftOut) {
    std::printf("Made the library %s in %s:\n", visible(name.c_str()).c_str(), folder.c_str());
    for (size_t i = 0; i < samples.size(); ++i)
        std::printf("  %c  %s  (from %s)\n", noteKey(static_cast<int>(i)), targets[i].c_str(),
                    visible(samples[i].c_str()).c_str());
    if (!leftOut.empty()) {
        std::printf("Left out, as nine keys are taken (%zu more):\n", leftOut.size());
        for (const std::string& n : leftOut) std::printf("     %s\n", visible(n.c_str()).c_str());
    }
    if (samples.size() < NOTE_COUNT) {
        std::string unset;
        for (size_t i = samples.size(); i < NOTE_COUNT; ++i)
            unset += std::string(" ") + noteKey(static_cast<int>(i));
        std::printf("No sample for the keys%s: they keep the sound of the library loaded before.\n",
                    unset.c_str());
    }
    std::printf("Registered %s in tvlibs.dll; choose it under Library.\n", visible(name.c_str()).c_str());
}

// Every check before any change; the copy with no lock held; then the
// checks again, the folder and its registration under the lock, with
// interruptions held back until what was done has been said.
bool makeLibrary(const std::string& name, const std::vector<std::string>& sources) {
    sweepHiddenCopies();
    if (std::string why = unfitWord(name.c_str()); !why.empty()) return notAdded("the name " + why);
    std::string why, folder;
    std::vector<std::string> leftOut, targets;
    std::vector<std::string> samples = chooseSamples(sources, why, leftOut);
    if (samples.empty()) return notAdded(why);
    why = namePaths(name, samples, folder, targets);
    if (why.empty()) why = registrationRefuses(name, folder);
    if (why.empty()) why = makeHiddenCopy(samples, targets);
    if (!why.empty()) return notAdded(why);

    // Interrupted while it waits, it dies as it would during the copy.
    std::string busy = holdRegistration();
    if (busy.empty()) {
        holdInterruptions(true);
        why = placeAndRegister(name, folder);
        releaseRegistration();
    } else {
        holdInterruptions(true);
    }
    const bool registered = busy.empty() && why.empty();
    const bool removed = endHiddenCopy(registered);
    bool made = false;
    if (!busy.empty()) {
        // The lock's refusal says itself that nothing was changed.
        std::printf("tonvask-addlib: not added: %s\n", visible(busy.c_str()).c_str());
    } else if (!registered && !removed) {
        std::printf("tonvask-addlib: not added: %s; %s could not be removed again\n",
                    visible(why.c_str()).c_str(), folder.c_str());
    } else if (!registered) {
        notAdded(why);
    } else {
        printMade(name, folder, samples, targets, leftOut);
        made = true;
    }
    // Said before any held signal is let through: a registration written
    // is always reported.
    std::fflush(stdout);
    holdInterruptions(false);
    return made;
}
