#pragma once
// Pixels of an X display's screen, as the server holds them (what a player sees). Kept apart from the
// tests: Xlib's macros (None, Bool, Status) clash with GoogleTest's names.

#include <string>
#include <vector>

// The rectangle at (x, y) of size w x h of the display's root window, RGB row by row from the top; false
// when the display cannot be opened or read.
bool CaptureXScreen(const std::string& display, int x, int y, int w, int h, std::vector<unsigned char>& rgb);
