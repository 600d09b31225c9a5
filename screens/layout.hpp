// The window's one layout: every button, row, field and panel as one
// rectangle in the 800 x 600 drawing space (origin bottom left, y up), with
// its label and colours. The drawing paints these rectangles and the
// pointer handler derives its click regions from the same ones, so that a
// moved button moves its region with it.
#pragma once

// The drawing space. A window of another size shows it stretched.
inline constexpr int LAYOUT_WIDTH = 800;
inline constexpr int LAYOUT_HEIGHT = 600;

struct Colour {
    float red, green, blue;
};

// The palette: everything is grey, black or white but a text field's
// frame, whose red the state holds (1 while the field has the focus).
inline constexpr Colour BLACK = {0.0f, 0.0f, 0.0f};
inline constexpr Colour WHITE = {1.0f, 1.0f, 1.0f};
inline constexpr Colour BACKGROUND = {0.4f, 0.4f, 0.4f};   // behind everything
inline constexpr Colour TITLE_TEXT = {0.6f, 0.6f, 0.6f};   // the program's title, on the background
inline constexpr Colour PANEL_FACE = {0.6f, 0.6f, 0.6f};   // inside a panel's frame
inline constexpr Colour MENU_FACE = {0.6f, 0.6f, 0.6f};    // menu-bar buttons
inline constexpr Colour ROW_FACE = {0.5f, 0.5f, 0.5f};     // list rows, Mode rows and text fields
inline constexpr Colour BUTTON_FACE = {0.7f, 0.7f, 0.7f};  // a panel's Leave and Save

struct Rect {
    float x1, y1, x2, y2;  // left, bottom, right, top
};

// A framed button: a frame of the frame colour, a face two units inside it,
// and a black label whose baseline starts at labelX, labelY. Rows and fields
// take their label from the state; `label` is then null.
struct Button {
    Rect frame;
    Colour face;
    float labelX, labelY;
    const char* label;
};

// Where the program's title (with its version) stands on the background.
inline constexpr float TITLE_X = 320, TITLE_Y = 270;

// The menu bar: seven buttons that touch, along the window's bottom edge;
// button i spans x 3+105i to 107+105i.
enum MenuItem { LIBRARY, MODE, ADD_LIB, RMV_LIB, HELP, ABOUT, EXIT, MENU_ITEMS };
constexpr Button menuButton(int i, float labelX, const char* label) {
    return {{3.0f + 105 * i, 3, 107.0f + 105 * i, 27}, MENU_FACE, labelX, 10, label};
}
inline constexpr Button MENU[MENU_ITEMS] = {
    menuButton(LIBRARY, 25, "Library"),   menuButton(MODE, 135, "Mode"),
    menuButton(ADD_LIB, 230, "Add Lib."), menuButton(RMV_LIB, 335, "Rmv. Lib."),
    menuButton(HELP, 455, "Help"),        menuButton(ABOUT, 553, "About"),
    menuButton(EXIT, 665, "Exit"),
};

// Every panel shares one frame: a black box, its grey face, and a black
// title bar over its top with the title in white.
inline constexpr Rect PANEL_BOX = {198, 98, 602, 502};
inline constexpr Rect PANEL_INSIDE = {200, 100, 600, 500};
inline constexpr Rect PANEL_TITLE_BAR = {198, 482, 602, 502};
inline constexpr float PANEL_TITLE_X = 202, PANEL_TITLE_Y = 487;

// Row k of a list, 24 units high, one unit below row k-1; row 0 at the top.
// The Mode panel's two rows are rows 0 and 1.
constexpr Button listRow(int k) {
    return {{208, 453.0f - 25 * k, 594, 477.0f - 25 * k}, ROW_FACE, 225, 460.0f - 25 * k, nullptr};
}

// The Add Library panel's two fields sit where list rows 1 and 3 sit, each
// under its caption.
inline constexpr Button MASK_FIELD = listRow(1);
inline constexpr Button NAME_FIELD = listRow(3);
inline constexpr float FIELD_CAPTION_X = 225, MASK_CAPTION_Y = 460, NAME_CAPTION_Y = 410;

// A panel's buttons along its bottom edge: Save, where a panel has it, to
// the left of Leave.
inline constexpr Button LEAVE_BUTTON = {{508, 102, 594, 126}, BUTTON_FACE, 527, 108, "Leave"};
inline constexpr Button SAVE_BUTTON = {{421, 102, 507, 126}, BUTTON_FACE, 445, 108, "Save"};

// Prose in the small font: the left edge of a panel's text and its lines.
inline constexpr float PROSE_X = 202;
