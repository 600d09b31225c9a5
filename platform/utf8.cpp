// Reading UTF-8 as the window and the console show it, where a byte that
// starts no sequence is an older file's Latin-1 letter, not an error.
#include "platform/utf8.hpp"

// The length of the sequence a lead byte begins, or 0 for a byte that
// begins none.
static int leadLength(unsigned char lead) {
    return lead > 0xf4 ? 0 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
}

int utf8Length(const unsigned char* s) {
    const int length = leadLength(s[0]);
    if (length == 0) return 0;
    for (int i = 1; i < length; ++i)
        if ((s[i] & 0xc0) != 0x80) return 0;
    if (s[0] == 0xe0 && s[1] < 0xa0) return 0;  // overlong
    if (s[0] == 0xf0 && s[1] < 0x90) return 0;  // overlong
    if (s[0] == 0xf4 && s[1] > 0x8f) return 0;  // beyond U+10FFFF
    if (s[0] == 0xed && s[1] > 0x9f) return 0;  // surrogates
    return length;
}

// A lead byte whose continuation runs into the end of the text.
static int cutLength(const unsigned char* s) {
    const int length = leadLength(s[0]);
    if (length == 0) return 0;
    int i = 1;
    while (i < length && (s[i] & 0xc0) == 0x80) ++i;
    return i < length && s[i] == '\0' ? i : 0;
}

unsigned nextCharacter(const unsigned char*& s) {
    if (const int length = utf8Length(s)) {
        unsigned c = s[0] & (0x7f >> length);
        for (int i = 1; i < length; ++i) c = c << 6 | (s[i] & 0x3f);
        s += length;
        return c;
    }
    if (const int cut = cutLength(s)) {
        s += cut;
        return CUT_CHARACTER;
    }
    return *s++;
}

std::string utf8Of(unsigned c) {
    std::string bytes;
    if (c < 0x80) {
        bytes += static_cast<char>(c);
    } else if (c < 0x800) {
        bytes += static_cast<char>(0xc0 | c >> 6);
        bytes += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        bytes += static_cast<char>(0xe0 | c >> 12);
        bytes += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        bytes += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        bytes += static_cast<char>(0xf0 | c >> 18);
        bytes += static_cast<char>(0x80 | (c >> 12 & 0x3f));
        bytes += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        bytes += static_cast<char>(0x80 | (c & 0x3f));
    }
    return bytes;
}
