#pragma once
// The command line, shared by the window and headless front ends.

#include <cstdint>
#include <optional>
#include <string>

struct AppOptions {
    bool headless = false;
    uint64_t seed = 1;
    std::optional<double> seconds;  // run this long (game time), then stop
    std::optional<int64_t> frames;  // or this many frames
    std::string dataDir;            // empty: the default data folder
    std::string levelsDir;          // empty: assets/levels
    std::string settingsFile;       // overlays assets/settings.json
    std::string configFile;         // a remote configuration applied as the cached copy would be
    std::string telemetryOut;       // every queued record as one JSON line
    std::string scriptFile;
    std::string screenshotFile;
    std::string logOut;
    bool autoplay = false;          // play every level from its stored solution and report
    std::string hapticsOut;         // every played haptic as one JSON line
    std::string audioOut;           // every played sound as one JSON line, or the mix as a .wav
    int width = 540, height = 960;  // window size
    bool sizeGiven = false;         // --width or --height given: also the size of a --screenshot
};

// Parses argv. On failure returns false with a one-line message (exit status 2); on --help sets `exitNow`.
bool ParseAppOptions(int argc, char** argv, AppOptions& out, std::string& message, bool& exitNow);
// The assets folder: KNOTLESS_ASSETS at run time, else the one the binary was built from.
std::string AssetsDir();
