#pragma once
// A headless game on one fixture level, with the puzzle in its scene, driven by script command lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Script.h"
#include "app/puzzle/PuzzleSetup.h"
#include "base/Constants.h"
#include "core/GameManager.h"
#include "gameplay/GameplayStateMachine.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeCollisionManager.h"
#include "puzzle/RopeController.h"
#include "support/HeadlessGame.h"
#include "tutorial/TutorialManager.h"

// The screen point of a world position on the board, as a script's pointer commands take it ("540 900").
inline std::string ScreenOf(const platform::Vec3& world) {
    const platform::Vec3 s = platform::Camera::Main(*platform::World::Current())->WorldToScreenPoint(world);
    return std::to_string(static_cast<int>(s.x)) + " " + std::to_string(static_cast<int>(s.y));
}

class PuzzleGame {
  public:
    // `levels`: fixture file names (tests/fixtures/levels), played in this order.
    PuzzleGame(const std::string& name, std::initializer_list<std::string> levels, bool animated = false)
        : game(name) {
        const std::filesystem::path dir =
            std::filesystem::path(game.WriteFile("levels.keep", "")).parent_path() / "levels";
        std::filesystem::create_directories(dir);
        int i = 0;
        for (const std::string& l : levels) {
            std::string n = std::to_string(i++);
            n = std::string(3 - std::min<size_t>(3, n.size()), '0') + n + ".json";
            std::filesystem::copy_file(std::string(KNOTLESS_TESTS_DIR) + "/fixtures/levels/" + l, dir / n,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        game.options.levelsDir = dir.string();
        if (animated)
            game.options.configFile = game.WriteFile(
                "config.json", R"({"tag":"t","data":{"keys":["animation"],"values":["true"]}})");
    }

    // A whole fixture folder (tests/fixtures/FOLDER) as the level pack, with the tutorial's lessons on.
    PuzzleGame(const std::string& name, const std::string& folder) : game(name) {
        game.options.levelsDir = HeadlessGame::FixtureLevels(folder);
        lessons = true;
    }

    // Starts the run and waits until the level's board is ready for a press. Unless `lessons` is set, the
    // player is past both tutorial lessons, so every rod of level 1 and 7 can be played.
    bool Start() {
        platform::Input::Instance().Reset();
        if (!game.Start()) return false;
        if (!lessons) game.app->Prefs().SetInt(Constants::TutorialString, 1);
        if (savedLevel >= 0) game.app->Prefs().SetInt(Constants::LevelString, savedLevel);
        for (int i = 0; i < 60 * 30 && !Ready(); ++i) game.app->Frame(GameApp::kHeadlessFrameTime);
        if (!lessons && Ready() && Manager().TutorialManager) Manager().TutorialManager->FinishTutorial();
        return Ready();
    }
    bool lessons = false;
    int savedLevel = -1;  // "LastLevel" stored before the game scene starts; -1 leaves it
    bool Ready() const {
        GameManager* gm = GameManager::Instance();
        return gm && gm->LevelManager && gm->LevelManager->LevelCreated && !gm->LevelManager->Rods.empty() &&
               gm->GameplayStateMachine &&
               gm->GameplayStateMachine->Current() == gm->GameplayStateMachine->SelectState.Get();
    }

    // One script line without its time: "tap-rod 1".
    void Do(const std::string& command) {
        bool ok = true;
        std::vector<std::string> words = SplitScriptWords(command, ok);
        ASSERT_TRUE(ok && !words.empty()) << command;
        ScriptLine line;
        line.command = words[0];
        line.args.assign(words.begin() + 1, words.end());
        std::string error;
        ASSERT_TRUE(ScriptCommands::Instance().Run(*game.app, line, error)) << command << ": " << error;
    }
    void Run(double seconds) { game.RunSeconds(seconds); }
    // Plays a tap-mode move from rod `from` to rod `to` and lets the board settle a little.
    void TapMove(int from, int to) {
        Do("tap-rod " + std::to_string(from));
        Run(0.5);
        Do("tap-rod " + std::to_string(to));
        Run(1.2);
    }

    GameManager& Manager() const { return *GameManager::Instance(); }
    LevelManager& Levels() const { return *Manager().LevelManager; }
    GameplayStateMachine& Machine() const { return *Manager().GameplayStateMachine; }
    RopeCollisionManager& Collisions() const { return *Manager().CollisionManager; }
    RopeController& Controller() const { return *Manager().RopeController; }
    Rod& RodAt(int k) const { return *Levels().Rods.at(k); }
    Rope& RopeAt(int k) const { return *Levels().Ropes.at(k); }
    bool InState(const platform::Ref<GameplayState>& s) const { return Machine().Current() == s.Get(); }
    // Rope numbers on rod k's full slots, bottom first.
    std::vector<int> Stack(int k) const {
        std::vector<int> out;
        for (const PathPtr& p : RodAt(k).Paths)
            if (p->IsFull()) out.push_back(Rod::RopeOf(*p) ? Rod::RopeOf(*p)->RopeIndex : -1);
        return out;
    }
    size_t Count(const std::string& event) const { return game.Events(event).size(); }

    HeadlessGame game;
};
