// How the desktop knows the window: its class, which docks and task bars
// match to the desktop entry, and its icon.
#pragma once

#include <string>

// Names the current GLUT window's class "tonvask", "Tonvask" (WM_CLASS) and
// gives it the icon in the PNG file at `iconPath` (_NET_WM_ICON), where that
// file can be read. Call right after the window is created.
void identifyWindow(const std::string& iconPath);
