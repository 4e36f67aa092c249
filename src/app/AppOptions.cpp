/*
 * Turns the command line into the AppOptions record that the front ends read, and finds the assets
 * folder. Most options are written straight into the caller's record, while the two run limits
 * pass through locals first. Bad input does not end the process here: it comes back as false with
 * one line of text for the caller.
 */
#include "app/AppOptions.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <sstream>

// An empty KNOTLESS_ASSETS counts as unset, so the built-in folder applies then too.
std::string AssetsDir() {
    if (const char* env = std::getenv("KNOTLESS_ASSETS"); env && *env) return env;
    return KNOTLESS_DEFAULT_ASSETS_DIR;
}

bool ParseAppOptions(int argc, char** argv, AppOptions& o, std::string& message, bool& exitNow) {
    exitNow = false;
    CLI::App app{"Knotless: untangle the ropes."};
    app.add_flag("--headless", o.headless, "Run without a window on a virtual 1080 x 1920 screen");
    app.add_option("--seed", o.seed, "Seed of the random source");
    // AppOptions holds these limits as optionals, so they are copied at the end only when given.
    // That keeps "--seconds 0" apart from no limit at all.
    double seconds = 0;
    int64_t frames = 0;
    auto* secOpt = app.add_option("--seconds", seconds, "Stop after this many seconds of game time")
                       ->check(CLI::NonNegativeNumber)
                       ->check(CLI::Validator(
                           [](std::string& text) {
                               // NaN passes the check above (it is not below 0) and would never be reached.
                               const double v = std::strtod(text.c_str(), nullptr);
                               // CLI11 takes an empty string as accepted and other text as the
                               // reason for refusal. Infinity is refused too, since game time
                               // would never reach it.
                               return std::isfinite(v) ? std::string() : std::string("not a finite number");
                           },
                           "FINITE"));
    auto* frameOpt =
        app.add_option("--frames", frames, "Stop after this many frames")->check(CLI::NonNegativeNumber);
    // Giving both limits is a parse error, so at most one of the two optionals is set.
    secOpt->excludes(frameOpt);
    app.add_option("--data-dir", o.dataDir, "Folder of the saved progress and telemetry queue");
    app.add_option("--levels", o.levelsDir, "Folder of level files")->check(CLI::ExistingDirectory);
    app.add_option("--settings", o.settingsFile, "Settings file overlaying assets/settings.json")
        ->check(CLI::ExistingFile);
    app.add_option("--config", o.configFile, "Remote configuration (ConfigResponse JSON)")
        ->check(CLI::ExistingFile);
    app.add_option("--telemetry-out", o.telemetryOut, "Write every telemetry record as a JSON line");
    app.add_option("--script", o.scriptFile, "Scenario script: lines of SECONDS COMMAND ARGS")
        ->check(CLI::ExistingFile);
    app.add_option("--screenshot", o.screenshotFile,
                   "Render off-screen and write the frame at --seconds to FILE");
    app.add_option("--log-out", o.logOut, "Copy the debug log to FILE");
    app.add_flag("--autoplay", o.autoplay,
                 "Play every level of --levels from its Solution, one line each, then 'N passed, M failed'");
    app.add_option("--haptics-out", o.hapticsOut, "Write every played haptic as a JSON line");
    app.add_option("--audio-out", o.audioOut,
                   "Write every played sound as a JSON line (FILE.wav: the mix as a WAV file)");
    auto* widthOpt = app.add_option("--width", o.width, "Window width (and the --screenshot's, when given)")
                         ->check(CLI::PositiveNumber);
    auto* heightOpt =
        app.add_option("--height", o.height, "Window height (and the --screenshot's, when given)")
            ->check(CLI::PositiveNumber);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler has to come first; otherwise --help
        // would be reported as an error.
        message = app.help();
        exitNow = true;
        return true;
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        // Keeps the first line only, because callers are promised a one-line message.
        if (auto nl = what.find('\n'); nl != std::string::npos) what.resize(nl);
        message = "knotless: " + what + " (see --help)";
        return false;
    }
    if (secOpt->count()) o.seconds = seconds;
    if (frameOpt->count()) o.frames = frames;
    // One of the two is enough; the other keeps its default, so --width 1080 alone means 1080 x
    // 960.
    o.sizeGiven = widthOpt->count() > 0 || heightOpt->count() > 0;
    return true;
}
