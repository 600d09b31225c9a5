// Console layer for terminals that understand ANSI/xterm sequences. Every
// write is flushed at once: progress messages that end no line must still
// be seen before the clear that follows them.
#include "platform/console.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "platform/utf8.hpp"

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

// A byte as a visible escape, \xNN.
static void escape(std::string& shown, unsigned char byte) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    shown += text;
}

std::string visible(const char* text) {
    std::string shown;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        if (*s >= 0x20 && *s < 0x7f) {
            shown += static_cast<char>(*s++);
        } else if (const int length = utf8Length(s)) {
            // C1 controls (U+0080..U+009F) act like ESC sequences in many
            // terminals: escaped, every byte of them.
            const bool control = s[0] == 0xc2 && s[1] < 0xa0;
            for (int i = 0; i < length; ++i, ++s) {
                if (control)
                    escape(shown, *s);
                else
                    shown += static_cast<char>(*s);
            }
        } else if (*s >= 0xa0) {
            // A byte of an older file: its Latin-1 letter, as the terminal writes it.
            shown += utf8Of(*s++);
        } else {
            escape(shown, *s++);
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
