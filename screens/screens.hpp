// Everything drawn in the window: text, the framed button, the menu bar
// and the six panels, all placed by the layout table.
#pragma once

#include "screens/layout.hpp"

void setColour(const Colour& colour);
void fillRect(const Rect& rect, const Colour& colour);
void renderBitmapString(float x, float y, float z, void* font, const char* string);
void drawButton(const Button& button, Colour frame, const char* label);  // label: the button's own when null
void draw();
void drawPanels();  // the open panels, in their fixed order
