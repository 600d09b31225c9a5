// Text as Tonvask stores and shows it: UTF-8, as every Linux desktop writes
// names, with the bytes of older files (Latin-1) kept as they are and read
// as the letters they were.
#pragma once

#include <string>

// What stands for a character cut short by the end of its text (a name cut
// by its slot in the middle of a letter): one character, never two.
constexpr unsigned CUT_CHARACTER = 0xFFFD;

// The length of the well-formed UTF-8 sequence at `s` (2 to 4 bytes; no
// overlong form, surrogate or code point past U+10FFFF), or 0.
int utf8Length(const unsigned char* s);
// The next character of a NUL-terminated text as a code point, and `s`
// moved past it: a UTF-8 sequence as its code point, a sequence cut short
// by the text's end as CUT_CHARACTER, any other byte as itself (a Latin-1
// letter of an older file).
unsigned nextCharacter(const unsigned char*& s);
// A code point's UTF-8 bytes.
std::string utf8Of(unsigned codePoint);
