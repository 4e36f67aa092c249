// The rod, rope and board templates: the input stands in for each of the three files in turn, the other two
// being the shipped ones, and the templates are built as the game scene builds them.

#include <string>

#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "app/puzzle/PuzzleTemplates.h"
#include "platform/scene/World.h"

namespace {

const char* const kFiles[] = {"rod.json", "ropes.json", "board.json"};

void CopyShipped(const std::string& file) {
    fuzz::CopyAsset("templates/" + file, "templates/" + file);
}

}  // namespace

KNOTLESS_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        fuzz::Quiet();
        for (const char* file : kFiles) CopyShipped(file);
        return true;
    }();
    (void)ready;
    const std::string folder = (fuzz::Scratch() / "templates").string();
    for (const std::string replaced : kFiles) {
        fuzz::WriteScratch("templates/" + replaced, fuzz::Text(data, size));
        {
            platform::World world;
            PuzzleTemplates templates;
            std::string error;
            if (!LoadPuzzleTemplates(world, folder, templates, error))
                fuzz::ExpectOneLineNaming(folder, error);
            platform::GameObject& board = world.Create("Board");
            error.clear();
            if (!CreateBaseCollider(world, folder, board, error)) fuzz::ExpectOneLineNaming(folder, error);
            world.Frame(1.0f / 60);
        }
        CopyShipped(replaced);
    }
    return 0;
}
