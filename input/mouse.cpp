// The mouse-button callback: every click on the menu bar and the panels
// takes effect here. It compares the pointer with regions of window pixels
// derived from the layout table (a resized window's pixels are first mapped
// onto the layout), sets the panel and focus flags, chooses the voice and
// starts the catalogue operations. Press and release are handled alike, and
// every step runs on every event, so one click can act on several open
// panels at once.
#include <GL/glut.h>

#include <cstdlib>

#include "catalogue/catalogue.hpp"
#include "input/input.hpp"
#include "screens/layout.hpp"
#include "screens/panel_table.hpp"
#include "shell/shell.hpp"
#include "shell/state.hpp"

// A click region in window pixels of the layout (origin top left, y down,
// inclusive bounds).
namespace {
struct Region {
    int x1, y1, x2, y2;
};
}  // namespace

static constexpr bool in(const Region& r, int x, int y) {
    return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

// The region of a button's hit rectangle: its columns x1 to x2 and its rows
// from the top edge to the bottom edge, both ends taken.
static constexpr Region regionOf(const Button& b) {
    const Rect& r = b.hit;
    return {static_cast<int>(r.x1), LAYOUT_HEIGHT - static_cast<int>(r.y2), static_cast<int>(r.x2),
            LAYOUT_HEIGHT - static_cast<int>(r.y1)};
}

static constexpr Region LEAVE = regionOf(LEAVE_BUTTON);
static constexpr Region SAVE = regionOf(SAVE_BUTTON);

static constexpr Region rowRegion(int k) { return regionOf(listRow(k)); }
static constexpr Region MASK_REGION = regionOf(MASK_FIELD);
static constexpr Region NAME_REGION = regionOf(NAME_FIELD);

// The row of the list under the pointer, or -1.
static int rowAt(int x, int y) {
    for (int k = 0; k < SELECT_ROWS; ++k)
        if (in(rowRegion(k), x, y)) return k;
    return -1;
}

static int menuAt(int x, int y) {
    for (int i = LIBRARY; i < MENU_ITEMS; ++i)
        if (in(regionOf(MENU[i]), x, y)) return i;
    return -1;
}

// Closing the Add Library panel takes the focus from both fields and
// rewinds their write positions; the texts stay for the next opening.
static void closeAddLibrary() {
    addLib = 'n';
    maskType = 'n';
    libMaskRed = 0.0f;
    nameType = 'n';
    libNameRed = 0.0f;
    AddMaskInt = 0;
    AddNameInt = 0;
}

static void clickAddLibrary(int x, int y) {
    if (in(MASK_REGION, x, y)) {
        libMaskRed = 1.0f;
        maskType = 'y';
    } else if (in(NAME_REGION, x, y)) {
        libNameRed = 1.0f;
        nameType = 'y';
    } else if (in(SAVE, x, y)) {
        add_Lib(AddLibNameMask, AddLibName);
        closeAddLibrary();
    } else if (in(LEAVE, x, y)) {
        closeAddLibrary();
    }
}

static void clickRemoveLibrary(int x, int y) {
    int row = rowAt(x, y);
    if (row >= 0) {
        iUser2 = row;
        // Closed before the removal, so the release of the same click finds
        // the panel shut and removes nothing more.
        revLib = 'n';
        rev_lib(iUser2);
    } else if (in(LEAVE, x, y)) {
        revLib = 'n';
    }
}

static void clickMode(int x, int y) {
    if (in(rowRegion(0), x, y)) {
        sound = 's';
        mode = 'n';
    } else if (in(rowRegion(1), x, y)) {
        sound = 'b';
        mode = 'n';
    } else if (in(LEAVE, x, y)) {
        mode = 'n';
    }
}

// A row loads its library and leaves the panel open for another choice.
static void clickLibrarySelect(int x, int y) {
    int row = rowAt(x, y);
    if (row >= 0) {
        iUser2 = row;
        load(iUser2);
    } else if (in(LEAVE, x, y)) {
        lib = 'n';
    }
}

// Opening a panel leaves the others as they are; the list panels and the
// Add Library panel read the registered names afresh each time.
static void clickMenuBar(int x, int y) {
    switch (menuAt(x, y)) {
        case LIBRARY:
            findGLUT();
            lib = 'y';
            break;
        case MODE:
            mode = 'y';
            break;
        case ADD_LIB:
            findGLUT();
            addLib = 'y';
            break;
        case RMV_LIB:
            findGLUT();
            revLib = 'y';
            break;
        case HELP:
            help = 'y';
            break;
        case ABOUT:
            about = 'y';
            break;
        case EXIT:
            // A normal exit, so the sound's registered tear-downs run.
            std::exit(0);
        default:
            break;
    }
}

static void clickPanel(Panel panel, int x, int y) {
    switch (panel) {
        case ABOUT_PANEL:
            if (in(LEAVE, x, y)) about = 'n';
            return;
        case HELP_PANEL:
            if (in(LEAVE, x, y)) help = 'n';
            return;
        case REMOVE_LIBRARY_PANEL:
            return clickRemoveLibrary(x, y);
        case ADD_LIBRARY_PANEL:
            return clickAddLibrary(x, y);
        case MODE_PANEL:
            return clickMode(x, y);
        case LIBRARY_SELECT_PANEL:
            return clickLibrarySelect(x, y);
    }
}

static void leftButton(int x, int y) {
    // Every panel's step runs on every event, the topmost panel's first,
    // each testing the panel's flag as it begins: one click can act on
    // several open panels, and a panel an earlier step closed is passed
    // over. (Where Add Library's and Remove Library's regions meet, a field
    // on a row, one takes the focus and the other removes a library: neither
    // reads what the other changes, so their order between them changes
    // nothing.)
    for (int i = PANEL_COUNT - 1; i >= 0; --i)
        if (*PANELS[i].open == 'y') clickPanel(PANELS[i].panel, x, y);
    clickMenuBar(x, y);
}

// A right click in a field of the open Add Library panel takes the focus
// away from it.
static void rightButton(int x, int y) {
    if (addLib != 'y') return;
    if (in(MASK_REGION, x, y)) {
        maskType = 'n';
        libMaskRed = 0.0f;
    }
    if (in(NAME_REGION, x, y)) {
        nameType = 'n';
        libNameRed = 0.0f;
    }
}

// The layout pixel under window pixel `at` of a window `size` pixels wide
// (or high) showing `layout` pixels stretched: the one the pixel's centre
// falls in. At the layout's own size every pixel maps onto itself.
static int toLayout(int at, int size, int layout) {
    if (size <= 0) return at;
    return static_cast<int>((2LL * at + 1) * layout / (2LL * size));
}

void myMouse(int button, int, int x, int y) {
    askForFrame();  // what the click changes is shown at once
    // The picture is stretched over the whole window, so the regions are too.
    x = toLayout(x, appW, LAYOUT_WIDTH);
    y = toLayout(y, appH, LAYOUT_HEIGHT);
    if (button == GLUT_LEFT_BUTTON)
        leftButton(x, y);
    else if (button == GLUT_RIGHT_BUTTON)
        rightButton(x, y);
}
