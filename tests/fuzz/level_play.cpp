// A level file played in the running game: a level the loader accepts replaces the pack's one level, is
// built by a restart as the restart button builds it, and is played for about a second with a carry from
// rod 0 to rod 1. One headless game serves every input (a start takes far longer than a level under the
// sanitizers), so an input meets the game as a level the player restarts would.

#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "app/AppOptions.h"
#include "app/GameApp.h"
#include "app/Script.h"
#include "base/Constants.h"
#include "core/GameManager.h"
#include "puzzle/LevelData.h"
#include "puzzle/LevelManager.h"
#include "tutorial/TutorialManager.h"

namespace {

bool Ready() {
    const GameManager* gm = GameManager::Instance();
    return gm && gm->LevelManager && gm->LevelManager->LevelCreated && !gm->LevelManager->Rods.empty();
}

void Frames(GameApp& app, int count) {
    for (int i = 0; i < count; ++i) app.Frame(GameApp::kHeadlessFrameTime);
}

// A script line run at once ("tap-rod 0"); an answer of "no such rod" is part of the play.
void Do(GameApp& app, const std::string& command) {
    bool ok = true;
    std::vector<std::string> words = SplitScriptWords(command, ok);
    ScriptLine line;
    line.command = words[0];
    line.args.assign(words.begin() + 1, words.end());
    std::string error;
    ScriptCommands::Instance().Run(app, line, error);
}

GameApp& Game() {
    static GameApp* app = [] {
        fuzz::Quiet();
        fuzz::CopyAsset("levels/level_000.json", "play/levels/000.json");
        AppOptions options;
        options.headless = true;
        options.levelsDir = (fuzz::Scratch() / "play/levels").string();
        options.dataDir = (fuzz::Scratch() / "play/data").string();
        auto* game = new GameApp;  // lives as long as the process
        std::string error;
        if (!game->Init(options, error)) fuzz::Broken("the game does not start", error);
        game->Prefs().SetInt(std::string(Constants::TutorialString), 1);
        for (int i = 0; i < 60 * 30 && !Ready(); ++i) game->Frame(GameApp::kHeadlessFrameTime);
        if (!Ready()) fuzz::Broken("the game never shows its level");
        if (GameManager::Instance()->TutorialManager)
            GameManager::Instance()->TutorialManager->FinishTutorial();
        return game;
    }();
    return *app;
}

}  // namespace

KNOTLESS_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GameApp& app = Game();
    const std::string name = "level_000.json";
    LevelFile file;
    std::string error;
    if (!ParseLevelFile(std::string(fuzz::Text(data, size)), name, file, error)) {
        fuzz::ExpectOneLineNaming(name, error);
        return 0;
    }
    // The animated build of a level without its stored form takes seconds of play; the level target and
    // the tests cover its actions.
    if (!file.hasLoadedLevel) return 0;
    GameManager& gm = *GameManager::Instance();
    LevelManager& levels = *gm.LevelManager;
    for (size_t i = 0; i < levels.mLevels.size(); ++i) {
        levels.mLevels[i] = file.level;
        levels.mLoadedLevels[i] = file.loadedLevel;
        levels.mHasLoadedLevel[i] = true;
    }
    gm.Restart();
    Frames(app, 5);
    Do(app, "tap-rod 0");
    Frames(app, 30);
    Do(app, "tap-rod 1");
    Frames(app, 30);
    return 0;
}
