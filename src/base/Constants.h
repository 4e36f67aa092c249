#pragma once
// Constants shared across the game.

#include <string_view>

struct Constants {
    Constants() = delete;
    static constexpr unsigned RodLayer = 256;    // layer 8 as a mask: the rods' colliders
    static constexpr unsigned BaseLayer = 2048;  // layer 11 as a mask: the surface under the rods
    static constexpr int RodLayerIndex = 8;
    static constexpr int BaseLayerIndex = 11;
    static constexpr std::string_view LevelString = "LastLevel";
    static constexpr std::string_view TutorialString = "VodezTutorial";
};
