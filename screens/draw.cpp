// Text, the framed button, and one whole frame: background, title, the
// menu bar and then the open panels. Nothing is cached between frames;
// the same state always gives the same picture.
#include <GL/glut.h>

#include "platform/utf8.hpp"
#include "screens/screens.hpp"
#include "shell/version.hpp"

void setColour(const Colour& c) { glColor3f(c.red, c.green, c.blue); }

void fillRect(const Rect& r, const Colour& c) {
    setColour(c);
    glRectf(r.x1, r.y1, r.x2, r.y2);
}

// The bitmap fonts hold the Latin-1 letters: every character is drawn as
// its code point, read from UTF-8 (an older file's byte as its Latin-1
// letter), and one the font lacks as a single '?', so a name shows as many
// characters as it has.
void renderBitmapString(float x, float y, float z, void* font, const char* string) {
    glRasterPos3f(x, y, z);
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(string); *s != '\0';) {
        const unsigned c = nextCharacter(s);
        glutBitmapCharacter(font, c < 0x80 || (c >= 0xa0 && c <= 0xff) ? static_cast<int>(c) : '?');
    }
}

// The idiom of every button, row and field: a frame of the frame colour
// (black but for a focused text field), the button's face two units inside
// it, and a black label at its fixed position.
void drawButton(const Button& button, Colour frame, const char* label) {
    const Rect& r = button.frame;
    fillRect(r, frame);
    fillRect({r.x1 + 2, r.y1 + 2, r.x2 - 2, r.y2 - 2}, button.face);
    setColour(BLACK);
    renderBitmapString(labelX(button), labelY(button), 0.0f, GLUT_BITMAP_HELVETICA_18,
                       label ? label : button.label);
}

static void drawMenuBar() {
    for (const Button& button : MENU) drawButton(button, BLACK, nullptr);
}

void draw() {
    // Wider than any drawing space a window can stretch to.
    fillRect({0, 0, 1024, 1024}, BACKGROUND);
    setColour(TITLE_TEXT);
    renderBitmapString(TITLE_X, TITLE_Y, 0, GLUT_BITMAP_HELVETICA_18, TONVASK_TITLE);
    drawMenuBar();
    drawPanels();
}
