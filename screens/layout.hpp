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
// and a black label placed from the frame, so that it moves with it. Rows
// and fields take their label from the state; `label` is then null. A click
// takes the button within `hit`, which is its frame unless said otherwise.
struct Button {
    Rect frame;              // drawn
    Rect hit;                // clicked
    Colour face;             // inside the frame
    float labelDX, labelDY;  // the label's baseline start, from the frame's bottom left
    const char* label;
};

constexpr Button framed(Rect frame, Colour face, float labelDX, float labelDY, const char* label) {
    return {frame, frame, face, labelDX, labelDY, label};
}
constexpr float labelX(const Button& b) { return b.frame.x1 + b.labelDX; }
constexpr float labelY(const Button& b) { return b.frame.y1 + b.labelDY; }

// Where the program's title (with its version) stands on the background.
inline constexpr float TITLE_X = 320, TITLE_Y = 270;

// The menu bar: seven buttons that touch, along the window's bottom edge;
// button i spans x 3+105i to 107+105i.
enum MenuItem { LIBRARY, MODE, ADD_LIB, RMV_LIB, HELP, ABOUT, EXIT, MENU_ITEMS };
constexpr Button menuButton(int i, float labelDX, const char* label) {
    return framed({3.0f + 105 * i, 3, 107.0f + 105 * i, 27}, MENU_FACE, labelDX, 7, label);
}
inline constexpr Button MENU[MENU_ITEMS] = {
    menuButton(LIBRARY, 22, "Library"),   menuButton(MODE, 27, "Mode"), menuButton(ADD_LIB, 17, "Add Lib."),
    menuButton(RMV_LIB, 17, "Rmv. Lib."), menuButton(HELP, 32, "Help"), menuButton(ABOUT, 25, "About"),
    menuButton(EXIT, 32, "Exit"),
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
    return framed({208, 453.0f - 25 * k, 594, 477.0f - 25 * k}, ROW_FACE, 17, 7, nullptr);
}

// The Add Library panel's two fields sit where list rows 1 and 3 sit, each
// under its caption, which stands where the row above it has its label.
inline constexpr Button MASK_FIELD = listRow(1);
inline constexpr Button NAME_FIELD = listRow(3);
inline constexpr Button MASK_CAPTION = listRow(0);
inline constexpr Button NAME_CAPTION = listRow(2);

// A panel's buttons along its bottom edge: Save, where a panel has it, to
// the left of Leave. Clicks take them one unit higher than they are drawn
// (y 103 to 127), where they were always taken: a click on a panel button's
// bottom row of pixels misses it, one on the row above it hits.
constexpr Button panelButton(float x1, float labelDX, const char* label) {
    return {{x1, 102, x1 + 86, 126}, {x1, 103, x1 + 86, 127}, BUTTON_FACE, labelDX, 6, label};
}
inline constexpr Button LEAVE_BUTTON = panelButton(508, 19, "Leave");
inline constexpr Button SAVE_BUTTON = panelButton(421, 24, "Save");

// Prose in the small font: the left edge of a panel's text and its lines.
inline constexpr float PROSE_X = 202;
