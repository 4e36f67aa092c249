/*
 * Turns the command line into options and runs autoplay, the window or the headless game, whose
 * result becomes the exit code; bad options or a failed Init print a message to stderr and give 2.
 */
#include <cstdio>

#include "app/AppOptions.h"
#include "app/Autoplay.h"
#include "app/GameApp.h"

#ifdef KNOTLESS_HAVE_WINDOW
#include "app/window/RunWindow.h"
#endif

int main(int argc, char** argv) {
    AppOptions options;
    std::string message;
    bool exitNow = false;
    if (!ParseAppOptions(argc, argv, options, message, exitNow)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 2;
    }
    if (exitNow) {
        std::printf("%s", message.c_str());
        return 0;
    }
    if (options.autoplay) return RunAutoplay(options);
    GameApp app;
#ifdef KNOTLESS_HAVE_WINDOW
    // In a build without the window code, the headless run below follows whatever options.headless
    // says.
    if (!options.headless) {
        if (!app.Init(options, message)) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 2;
        }
        return RunWindow(app, options);
    }
#endif
    if (!app.Init(options, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 2;
    }
    return app.RunHeadless();
}
