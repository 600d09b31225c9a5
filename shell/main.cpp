// Tonvask's entry: prepares the console, creates the one window, registers
// the callbacks and hands control to GLUT's main loop for good. Nothing is
// read and no note's device is opened here; that waits for the user. Only
// the sound backend is chosen: a child process asks OpenAL Soft whether
// its PipeWire backend finds a server (see platform/sound_backend).
#include <GL/glut.h>

#include "input/input.hpp"
#include "platform/console.hpp"
#include "platform/key_repeat.hpp"
#include "platform/program_path.hpp"
#include "platform/sound_backend.hpp"
#include "platform/window_identity.hpp"
#include "shell/banner.hpp"
#include "shell/shell.hpp"
#include "shell/state.hpp"
#include "shell/version.hpp"

int main(int argc, char** argv) {
    consoleClear();
    printBanner();
    consoleTitle(TONVASK_TITLE);
    quietSoundLibraries();
    chooseSoundBackend();

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(appWT, appHT);
    glutInitWindowPosition(100, 100);
    glutCreateWindow(TONVASK_TITLE);
    identifyWindow(iconPathFor(programFolder()));
    // A held key is one press: the keyboard's auto-repeat would replay a
    // note, or type a field's letter, some 25 times a second. Where the X
    // server sends a held key's repeats as presses alone, the key handler
    // tells them by the key still being down, and a second press, which
    // always follows a release, is never taken for one. GLUT's own way asks
    // the keyboard's state when it reads a release, and a key pressed again
    // a few milliseconds later (a paste, an auto-typing tool) is down by
    // then: it drops both. It serves only where the server cannot help.
    glutIgnoreKeyRepeat(detectKeyRepeat() ? 0 : 1);

    glutDisplayFunc(myDisplay);
    glutReshapeFunc(myReshape);
    glutMouseFunc(myMouse);
    glutMotionFunc(myMouseMotion);
    glutPassiveMotionFunc(myPassiveMotion);
    glutKeyboardFunc(myKey);
    glutKeyboardUpFunc(myKeyUp);
    glutSpecialFunc(mySpecialKey);
    glutSpecialUpFunc(mySpecialKeyUp);
    glutIdleFunc(myIdle);

    init();
    glutMainLoop();
    return 0;
}
