// The text console: clearing it, titling it and printing to it. Clears and
// titles are terminal sequences, written only when standard output is a
// terminal; redirected to a file or a pipe, a clear is a line break and a
// title nothing, so a log of a run reads as plain lines.
#pragma once

#include <string>

void consoleClear();                   // home the cursor, erase screen and scroll-back; a line break in a log
void consoleTitle(const char* title);  // set the terminal window's title
// While `into` is set, printed text is appended there instead and clears do
// nothing: for a command that reports the catalogue's outcome in its own
// words. nullptr goes back to the terminal.
void consoleCapture(std::string* into);
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));  // printf, then flush
// Text that came from a file, made safe to print: UTF-8 as it is, a byte
// of an older file (from 0xA0 up, no UTF-8) as its Latin-1 letter in
// UTF-8, and control bytes as visible escapes such as \x1b.
std::string visible(const char* text);
// Standard error sent nowhere while a library that prints its own warnings
// (the MP3 decoder under libsndfile) is at work, and back again: the
// terminal shows Tonvask's words. The first returns what the second takes.
int muteStandardError();
void restoreStandardError(int saved);
