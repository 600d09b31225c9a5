// The six dialog panels, painted over the frame after the menu bar in the
// panel table's order. They only show the interface state, placed by the
// layout table that the pointer handler's regions derive from too. All six
// share one opaque frame, so the last open panel in the order hides the
// ones before it.
#include <GL/glut.h>

#include <string>

#include "platform/program_path.hpp"
#include "screens/panel_table.hpp"
#include "screens/screens.hpp"
#include "shell/state.hpp"

// The common frame, with the panel's title in white on its title bar.
static void drawPanelFrame(const char* title) {
    fillRect(PANEL_BOX, BLACK);
    fillRect(PANEL_INSIDE, PANEL_FACE);
    fillRect(PANEL_TITLE_BAR, BLACK);
    setColour(WHITE);
    renderBitmapString(PANEL_TITLE_X, PANEL_TITLE_Y, 0, GLUT_BITMAP_HELVETICA_12, title);
}

// Black prose in the small font, without a rectangle behind it.
static void drawProse(float x, float y, const char* text) {
    setColour(BLACK);
    renderBitmapString(x, y, 0, GLUT_BITMAP_HELVETICA_12, text);
}

// All 13 rows are drawn whatever the slots hold; an empty slot is an empty
// row, and a slot left from an earlier filling still shows its name.
static void drawListPanel(const char* title) {
    drawPanelFrame(title);
    for (int k = 0; k < SELECT_ROWS; ++k) drawButton(listRow(k), BLACK, librarSelect[k]);
    drawButton(LEAVE_BUTTON, BLACK, nullptr);
}

static void drawModePanel() {
    drawPanelFrame("Mode");
    // Neither row marks the voice in use.
    drawButton(listRow(0), BLACK, "Speaker Sound");
    drawButton(listRow(1), BLACK, "System Beep");
    drawButton(LEAVE_BUTTON, BLACK, nullptr);
}

// A field's frame turns red while it has the focus, and both can at once.
static void drawAddLibraryPanel() {
    drawPanelFrame("Add Library");
    drawProse(labelX(MASK_CAPTION), labelY(MASK_CAPTION), "Library Mask Name:");
    drawButton(MASK_FIELD, {libMaskRed, 0.0f, 0.0f}, AddLibNameMask);
    drawProse(labelX(NAME_CAPTION), labelY(NAME_CAPTION), "Library Filename:");
    drawButton(NAME_FIELD, {libNameRed, 0.0f, 0.0f}, AddLibName);
    drawButton(SAVE_BUTTON, BLACK, nullptr);
    drawButton(LEAVE_BUTTON, BLACK, nullptr);
}

static void drawHelpPanel() {
    drawPanelFrame("Help");
    drawProse(PROSE_X, 450, "For help with Tonvask, view the manual.");
    drawButton(LEAVE_BUTTON, BLACK, nullptr);
}

// The home page is the manual that lies with the running program, found
// once: the installed one, or the sources' one for a program in its build
// folder.
static void drawAboutPanel() {
    static const std::string home = "Home page: " + manualAddressFor(programFolder());
    drawPanelFrame("About");
    drawProse(PROSE_X, 450, "Tonvask is written by the Tonvask developers.");
    drawProse(PROSE_X, 430, "Audio by OpenAL (https://www.openal.org)");
    drawProse(PROSE_X, 410, "Graphics by GLUT (https://freeglut.sourceforge.net)");
    drawProse(PROSE_X, 370, home.c_str());
    drawProse(PROSE_X, 350, "All feedback is welcomed...");
    drawButton(LEAVE_BUTTON, BLACK, nullptr);
}

static void drawPanel(Panel panel) {
    switch (panel) {
        case LIBRARY_SELECT_PANEL:
            return drawListPanel("Library Select");
        case MODE_PANEL:
            return drawModePanel();
        case ADD_LIBRARY_PANEL:
            return drawAddLibraryPanel();
        case REMOVE_LIBRARY_PANEL:
            return drawListPanel("Remove Library");
        case HELP_PANEL:
            return drawHelpPanel();
        case ABOUT_PANEL:
            return drawAboutPanel();
    }
}

void drawPanels() {
    for (const PanelEntry& p : PANELS)
        if (*p.open == 'y') drawPanel(p.panel);
}
