#pragma once
// Where the game keeps the player's files when no folder is given on the command line.

#include <filesystem>

namespace platform {

// "$XDG_DATA_HOME/knotless", or "~/.local/share/knotless" when XDG_DATA_HOME is unset, empty or relative (a
// relative value is ignored, as the XDG base directory rules ask). Without any home folder it falls back to
// "knotless-data" in the working folder. Nothing is created here.
std::filesystem::path DefaultDataFolder();

}  // namespace platform
