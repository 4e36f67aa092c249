// level_capture IN.json [OUT.json] [--settle SECONDS]
//
// Replays the action form of one level file in the headless game (the animated build), lets the ropes settle
// and writes the file again with its stored-state form captured from the solver: every rope's eleven particle
// arrays and handle poses, every rod's position and slots. OUT defaults to IN; a Solution in the file is
// kept. Also prints the tangle check of the settled board, so a designer sees which ropes the game will call
// tangled. `knotless_levels bake` does the same for many files side by side.

#include <cstdio>
#include <string>

#include "LevelTools.h"

using namespace leveltools;

int main(int argc, char** argv) {
    std::string in, out;
    double settle = 3.0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--settle" && i + 1 < argc)
            settle = std::stod(argv[++i]);
        else if (in.empty())
            in = a;
        else
            out = a;
    }
    if (in.empty()) {
        std::fprintf(stderr, "usage: level_capture IN.json [OUT.json] [--settle SECONDS]\n");
        return 2;
    }
    if (out.empty()) out = in;
    LevelDoc doc;
    std::string error;
    if (!ReadLevel(in, doc, error)) {
        std::fprintf(stderr, "level_capture: %s\n", error.c_str());
        return 1;
    }
    const BakeResult b = Bake(doc.level, settle, ScratchDir("capture"));
    if (!b.ok) {
        std::fprintf(stderr, "level_capture: %s\n", b.why.c_str());
        return 1;
    }
    doc.loaded = b.loaded;
    doc.hasLoaded = true;
    if (!WriteLevel(out, doc, error)) {
        std::fprintf(stderr, "level_capture: %s\n", error.c_str());
        return 1;
    }
    const PlayResult start = Play(doc, 1, {}, false, ScratchDir("capture"), 3.0);  // past the first lesson
    std::string tangled;
    for (int r : start.tangled) tangled += " " + std::to_string(r);
    std::printf("%s: %zu ropes, %zu rods, built at %.2f s; tangled:%s\n", out.c_str(),
                doc.loaded.Ropes.size(), doc.loaded.Rods.size(), b.builtAt,
                tangled.empty() ? " none" : tangled.c_str());
    return 0;
}
