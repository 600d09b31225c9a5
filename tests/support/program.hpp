// The whole program from outside: build/tonvask started in a working
// folder on a pseudo-terminal under the test's private X server, driven
// with clicks and keys through XTest (xdotool), its console read back.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Program {
    pid_t pid = -1;
    int pty = -1;        // our side of its terminal
    std::string output;  // everything it wrote to the console so far
    std::string window;  // X window id, once found
    int status = -1;     // waitpid status once it has ended
};

// env entries are "NAME=value" to set or "NAME" alone to unset.
void applyEnv(const std::vector<std::string>& env);  // to this process, as a child does before exec
bool startProgram(Program& p, const std::string& cwd, const std::vector<std::string>& env = {});
// Any command the same way, found on PATH, as user `uid` (and group) when given.
bool startCommand(Program& p, const std::string& cwd, const std::vector<std::string>& argv,
                  const std::vector<std::string>& env = {}, int uid = -1);
// Finds the window titled TONVASK_TITLE, other than `besides` (another
// program's window, where two run at once).
bool waitForWindow(Program& p, double seconds = 20, const std::string& besides = "");
// The same for a window whose title matches `pattern` (xdotool's --name),
// such as another command's.
bool waitForWindowTitled(Program& p, const std::string& pattern, double seconds = 20,
                         const std::string& besides = "");
void readConsole(Program& p, double seconds);                           // collects output for that long
bool waitConsole(Program& p, const std::string& text, double seconds);  // until text appears
// A press and a release at window pixel (x, y), origin top left: button 1 left, 2 middle, 3 right.
void click(Program& p, int x, int y, int button = 1);
void pressKey(Program& p, const std::string& keysym);  // an X keysym name: "a", "Escape", "bracketleft"
// A note key, then a wait until its note is heard whole in the recording
// of OpenAL's file-writing backend. Each note's device creates the file
// anew, so the file is removed before the key: what is heard can only be
// this note, never what an earlier one left.
bool playAndHear(Program& p, const std::string& keysym, const std::string& recording);
void typeText(Program& p, const std::string& text);  // each character as a key
void settle(Program& p);                             // lets the program handle what was sent
bool running(Program& p);
bool waitExit(Program& p, double seconds);  // true once it has ended; status filled
void stopProgram(Program& p);               // ends it if still running and reaps it
std::string windowName(const Program& p);
bool windowSize(const Program& p, int& width, int& height);
std::string runCommand(const std::string& command);  // stdout of a shell command
std::string titlePattern();                          // the program's window title, as xdotool's exact --name
