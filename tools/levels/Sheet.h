#pragma once
// The contact sheet: the real game (window build, off-screen) draws every level's start; the pictures are
// shrunk into one grid with each level's index and solution length under it.

#include <string>
#include <vector>

namespace leveltools {

struct SheetRequest {
    std::vector<std::string> files;  // in level order
    std::string out;                 // the PNG
    std::string game;                // the knotless executable
    int cols = 8;
    int jobs = 1;
    int thumbWidth = 150, thumbHeight = 266;
};

// Returns how many levels were drawn (-1 when nothing could be); `error` says what went wrong with the rest.
int MakeSheet(const SheetRequest& request, std::string& error);

}  // namespace leveltools
