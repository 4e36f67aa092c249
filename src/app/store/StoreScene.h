#pragma once
// The store's part of the game scene: the skin and environment managers with their looks and environments
// from assets/store and assets/environments, and (once the game manager is up) the store overlay and the gift
// screen with their layouts.

#include <string>

#include "platform/scene/World.h"

class GameApp;
class GameManager;
class LevelManager;
struct GameView;

struct StoreSceneRefs {
    GameManager* gameManager = nullptr;
    LevelManager* levelManager = nullptr;
    const GameView* view = nullptr;
    platform::GameObject* canvas = nullptr;  // the screen layout, holding Store (store.json)
    std::string error;                       // the first content problem (also logged)
};

// Before the game manager wakes: the managers and their content, and the store overlay (not yet created),
// set on the game manager.
void BuildStoreLooks(platform::World& world, GameApp& app, StoreSceneRefs& refs);
// After it woke (the first level exists): the store is created, which puts the saved cosmetics on.
void StartStore(platform::World& world, GameApp& app, StoreSceneRefs& refs);
