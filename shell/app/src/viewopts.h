// The View menu's display options and the page view's drag services inside
// the program.
#pragma once

#include <cstdint>

// Line Snap, Column Snap, Show Tabs & Returns, the picture switch, Show
// Column Guides and Show Loose Lines (commands 75, 74, 71, 67, 70, 72).
void view_options_command(int16_t command);
// Gives dragging and scrolling the main window's mouse, repaint and mode
// requests. Called when the page view is installed.
void app_drag_init(void);
