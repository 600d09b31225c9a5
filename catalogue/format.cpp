// Reading the registration file and the library files as words, the way
// the standard "%d" and "%s" conversions see them, but never writing past
// a name slot; and writing the registration file's one-item-a-line layout.
#include "catalogue/format.hpp"

#include <cstring>

#include "shell/state.hpp"

// The blanks of "%s": space, tab, line feed, carriage return, vertical tab
// and form feed. Any other byte, NUL included, belongs to a word.
static bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static bool isDigit(int c) { return c >= '0' && c <= '9'; }

static int next(WordReader& in) {
    if (in.heldCount > 0) return in.held[--in.heldCount];
    return std::getc(in.file);
}

static void giveBack(WordReader& in, int c) {
    if (c != EOF) in.held[in.heldCount++] = c;
}

static int skipBlanks(WordReader& in) {
    int c = next(in);
    while (isBlank(c)) c = next(in);
    return c;
}

void beginWords(WordReader& in, FILE* file) {
    in.file = file;
    in.heldCount = 0;
    in.cut = false;
    in.noCount = false;
}

// "%d": skips blanks, then an optional sign and decimal digits. Without a
// digit nothing is consumed but the blanks, and false is returned. Huge
// values saturate instead of overflowing.
static bool readCount(WordReader& in, long long& count) {
    int c = skipBlanks(in);
    int sign = 0;
    if (c == '+' || c == '-') {
        sign = c;
        c = next(in);
    }
    if (!isDigit(c)) {
        // Not a number: the word stays whole for the reads that follow.
        giveBack(in, c);
        if (sign) giveBack(in, sign);
        return false;
    }
    // Saturates far beyond any catalogue and far before long long overflows.
    const long long cap = 1LL << 60;
    long long value = 0;
    while (isDigit(c)) {
        value = value <= (cap - 9) / 10 ? value * 10 + (c - '0') : cap;
        c = next(in);
    }
    giveBack(in, c);
    count = sign == '-' ? -value : value;
    return true;
}

// "%s" into a name slot: its first 31 characters are stored and the rest of
// the word is skipped. At the end of the file nothing is stored.
// With `whole`, the word as written is kept there too, up to one character
// past the slot: enough to tell that it was cut.
static bool readWord(WordReader& in, char* slot, std::string* whole = nullptr) {
    int c = skipBlanks(in);
    if (c == EOF) return false;
    int length = 0;
    if (whole) whole->clear();
    while (c != EOF && !isBlank(c)) {
        if (length < NAME_SLOT - 1)
            slot[length++] = static_cast<char>(c);
        else
            in.cut = true;
        // Enough of the word as written to know, and show, that it was cut:
        // a word of megabytes is read past, never kept.
        if (whole && whole->size() < static_cast<size_t>(NAME_SLOT)) whole->push_back(static_cast<char>(c));
        c = next(in);
    }
    slot[length] = '\0';
    giveBack(in, c);
    return true;
}

static bool skipWord(WordReader& in) {
    int c = skipBlanks(in);
    if (c == EOF) return false;
    while (c != EOF && !isBlank(c)) c = next(in);
    giveBack(in, c);
    return true;
}

// A read count brought into 0..MAX_LIBS.
static int clampToCatalogue(long long count) {
    if (count < 0) return 0;
    if (count > MAX_LIBS) return MAX_LIBS;
    return static_cast<int>(count);
}

long long readCountInto(WordReader& in, int& stored) {
    long long n = stored;
    if (readCount(in, n)) {
        stored = clampToCatalogue(n);
    } else {
        // A file of blanks alone holds nothing to lose.
        int c = skipBlanks(in);
        in.noCount = c != EOF;
        giveBack(in, c);
    }
    return n;
}

// Reads n words into the slots from 0 on, every word even after a loss,
// and says which was the first to be cut or missing: -1 when none was,
// else its index; `missing` tells which of the two.
static long long readColumn(WordReader& in, char (*slots)[NAME_SLOT], int n, bool& missing) {
    long long first = -1;
    missing = false;
    for (int i = 0; i < n; ++i) {
        in.cut = false;
        if (!readWord(in, slots[i])) {
            if (first < 0) first = i, missing = true;
            break;
        }
        if (in.cut && first < 0) first = i;
    }
    return first;
}

bool readEntries(WordReader& in, long long n, char* lost, size_t room) {
    int kept = clampToCatalogue(n);
    bool missing = false;
    long long badName = readColumn(in, lib_name, kept, missing);
    bool nameMissing = missing;
    // Every name precedes every path, so the names beyond the catalogue must
    // be passed over before the first path; a short file ends this early.
    for (long long i = kept; i < n; ++i) {
        if (!skipWord(in)) break;
    }
    long long badPath = readColumn(in, libraries, kept, missing);
    const bool wordsAfter = skipWord(in);
    // Say the first loss in the file's order: the count, then names, then
    // paths, then what follows them.
    if (in.noCount) {
        std::snprintf(lost, room,
                      "its first word is not a count of libraries; make it the number of libraries the file "
                      "names, then try again");
    } else if (n < 0) {
        std::snprintf(
            lost, room,
            "its count, %lld, is negative; make it the number of libraries the file names, then try "
            "again",
            n);
    } else if (badName >= 0 && nameMissing) {
        std::snprintf(lost, room, "it holds fewer words than its count of %lld calls for", n);
    } else if (badName >= 0) {
        std::snprintf(lost, room, "the name of library %lld is longer than %d characters", badName + 1,
                      NAME_SLOT - 1);
    } else if (n > MAX_LIBS) {
        std::snprintf(lost, room, "it registers %lld libraries, more than the %d it can hold", n, MAX_LIBS);
    } else if (badPath >= 0 && missing) {
        std::snprintf(lost, room, "it holds fewer words than its count of %lld calls for", n);
    } else if (badPath >= 0) {
        std::snprintf(lost, room, "the path of library %lld is longer than %d characters", badPath + 1,
                      NAME_SLOT - 1);
    } else if (wordsAfter) {
        std::snprintf(
            lost, room,
            "it holds words after its %lld libraries, which a rewrite would lose; move them to a file "
            "of their own, or correct the count, then try again",
            n);
    } else {
        return false;
    }
    return true;
}

void readSelection(WordReader& in, int n) {
    int rows = n < SELECT_ROWS ? n : SELECT_ROWS;
    for (int i = 0; i < rows; ++i) readWord(in, librarSelect[i]);
    bool more = true;
    for (int i = rows; i < n && more; ++i) more = skipWord(in);
    for (int i = 0; i < rows; ++i)
        if (!more || !(more = readWord(in, librarSelectFile[i]))) librarSelectFile[i][0] = '\0';
}

int readSamples(WordReader& in, std::string written[NOTE_COUNT]) {
    int read = 0;
    while (read < NOTE_COUNT && readWord(in, keys[read], &written[read])) ++read;
    return read;
}

std::string slotLengthText() { return std::to_string(NAME_SLOT - 1) + " characters"; }

std::string unfitWord(const char* word, const char* prefix) {
    const size_t room = NAME_SLOT - 1 - std::strlen(prefix);
    if (!word || word[0] == '\0') return "is empty";
    // Bounded: a text field that filled its slot without a NUL must not be
    // read beyond it.
    size_t length = strnlen(word, NAME_SLOT);
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (c <= ' ' || c == 0x7f) return "holds a blank or a control character";
    }
    if (length <= room) return "";
    return "is longer than " + slotLengthText() + (prefix[0] ? std::string(" with ") + prefix : "");
}

bool writeLayout(FILE* out, int n, int skip, const char* addName, const char* addFile) {
    int count = n - (skip >= 0 && skip < n ? 1 : 0) + (addName ? 1 : 0);
    std::fprintf(out, " %d\n", count);
    for (int i = 0; i < n; ++i) {
        if (i != skip) std::fprintf(out, " %s\n", lib_name[i]);
    }
    if (addName) std::fprintf(out, " %s\n", addName);
    for (int i = 0; i < n; ++i) {
        if (i != skip) std::fprintf(out, " %s\n", libraries[i]);
    }
    if (addName) std::fprintf(out, " libs/%s\n", addFile);
    return std::ferror(out) == 0;
}
