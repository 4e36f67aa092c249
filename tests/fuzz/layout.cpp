// A screen layout file: built as the first screen (LoadLayout), and added over the shipped game screen as
// every later screen file is (AddLayout); then two frames of the world, so what the file set up runs once.

#include <string>

#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "app/layout/GameLayout.h"
#include "platform/scene/World.h"

KNOTLESS_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (fuzz::Quiet(), true);
    (void)ready;
    const std::string path = fuzz::WriteScratch("layout/screen.json", fuzz::Text(data, size));
    {
        platform::World world;
        std::string error;
        if (!LoadLayout(world, path, &error)) fuzz::ExpectOneLineNaming(path, error);
        world.Frame(1.0f / 60);
        world.Frame(1.0f / 60);
    }
    {
        platform::World world;
        std::string error;
        platform::GameObject* canvas = LoadLayout(world, fuzz::Assets() + "/layout/game.json", &error);
        if (!canvas) fuzz::Broken("the shipped game screen does not load", error);
        if (!AddLayout(world, *canvas, path, &error)) fuzz::ExpectOneLineNaming(path, error);
        world.Frame(1.0f / 60);
        world.Frame(1.0f / 60);
    }
    return 0;
}
