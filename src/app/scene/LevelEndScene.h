#pragma once
// Puts the level's end into the game scene: the level-complete screen (its state moved inside the panel and
// joined to the gameplay machine), the coin claim, the star prompt and the coin icons of the wallet's flight.
// Every control is bound to its handler here.
//
// Call it after SetupPuzzle and before the game manager is activated. What a layout file leaves out is
// logged and skipped; the level loop still runs (a missing panel simply never shows).

#include <nlohmann/json.hpp>

#include "platform/scene/World.h"

class GameManager;

void SetupLevelEnd(platform::World& world, platform::GameObject& canvas, GameManager& gm,
                   const nlohmann::json& settings);
