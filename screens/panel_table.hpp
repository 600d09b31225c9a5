// The six panels in the order they are drawn, each over the ones before it
// in one shared frame, so that the last open one is the one seen. The
// drawing walks this table forwards; clicks walk it backwards, the panel
// seen first.
#pragma once

#include "shell/state.hpp"

enum Panel {
    LIBRARY_SELECT_PANEL,
    MODE_PANEL,
    ADD_LIBRARY_PANEL,
    REMOVE_LIBRARY_PANEL,
    HELP_PANEL,
    ABOUT_PANEL
};

struct PanelEntry {
    Panel panel;
    char* open;  // its flag: 'y' while it is shown
};

inline constexpr PanelEntry PANELS[] = {
    {LIBRARY_SELECT_PANEL, &lib},    {MODE_PANEL, &mode}, {ADD_LIBRARY_PANEL, &addLib},
    {REMOVE_LIBRARY_PANEL, &revLib}, {HELP_PANEL, &help}, {ABOUT_PANEL, &about},
};
inline constexpr int PANEL_COUNT = sizeof PANELS / sizeof PANELS[0];
