#pragma once
// Moves handles between slots (thin for now).

#include "platform/scene/World.h"

class GameManager;
class RopeOptions;

class RopeController : public platform::ComponentT<RopeController> {
public:
    static constexpr std::string_view kTypeName = "RopeController";
    void Initialize(GameManager* gameManager, RopeOptions* options) {
        mGameManager = gameManager;
        mOptions = options;
    }
    // Stops every handle leg in progress.
    void GameOver() {}

private:
    GameManager* mGameManager = nullptr;
    RopeOptions* mOptions = nullptr;
};
