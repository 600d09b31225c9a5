// Console layer for terminals that understand ANSI/xterm sequences. Every
// write is flushed at once: progress messages that end no line must still
// be seen before the clear that follows them.
#include "platform/console.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

static bool toTerminal() { return isatty(fileno(stdout)) == 1; }

static std::string* captured = nullptr;

void consoleCapture(std::string* into) { captured = into; }

void consoleClear() {
    if (captured) return;
    // In a log the steps a terminal would show one after another stand on
    // lines of their own.
    if (!toTerminal()) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    // Home, erase the screen, then the scroll-back the screen would leave.
    std::fputs("\033[H\033[2J\033[3J", stdout);
    std::fflush(stdout);
}

void consoleTitle(const char* title) {
    if (!toTerminal()) return;
    std::printf("\033]0;%s\007", title);
    std::fflush(stdout);
}

void consolePrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (captured) {
        va_list again;
        va_copy(again, args);
        int length = std::vsnprintf(nullptr, 0, format, again);
        va_end(again);
        if (length > 0) {
            std::string text(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(text.data(), text.size(), format, args);
            text.pop_back();
            *captured += text;
        }
    } else {
        std::vprintf(format, args);
        std::fflush(stdout);
    }
    va_end(args);
}

// Length of the valid UTF-8 sequence at s that is not a C1 control, or 0.
static int printableSequence(const unsigned char* s) {
    int length = s[0] >= 0xf0 ? 4 : s[0] >= 0xe0 ? 3 : s[0] >= 0xc2 ? 2 : 0;
    if (length == 0 || s[0] > 0xf4) return 0;
    for (int i = 1; i < length; ++i)
        if ((s[i] & 0xc0) != 0x80) return 0;
    // C1 controls (U+0080..U+009F) act like ESC sequences in many terminals.
    if (s[0] == 0xc2 && s[1] < 0xa0) return 0;
    if (s[0] == 0xe0 && s[1] < 0xa0) return 0;  // overlong
    if (s[0] == 0xf0 && s[1] < 0x90) return 0;  // overlong
    if (s[0] == 0xf4 && s[1] > 0x8f) return 0;  // beyond U+10FFFF
    if (s[0] == 0xed && s[1] > 0x9f) return 0;  // surrogates
    return length;
}

std::string visible(const char* text) {
    std::string shown;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        if (*s >= 0x20 && *s < 0x7f) {
            shown += static_cast<char>(*s++);
        } else if (int length = printableSequence(s)) {
            shown.append(reinterpret_cast<const char*>(s), static_cast<size_t>(length));
            s += length;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", *s++);
            shown += escape;
        }
    }
    return shown;
}

int muteStandardError() {
    std::fflush(stderr);
    int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) close(nowhere);
    return saved;
}

void restoreStandardError(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}
