#pragma once
// What the puzzle is handed at start-up: its partners in the scene, and the calls by which it tells the
// layers above it what happened on the board. The game manager fills one and gives it to
// LevelManager::Initialize; rods, ropes and resizers reach it through their level manager. The puzzle never
// sees the game manager.
//
// An empty callback does nothing, so tests and tools can build a puzzle with none of the layers above it.

#include <functional>

#include "platform/math/Math.h"
#include "platform/scene/World.h"

class RopeController;
class RopeCollisionManager;
class SoundManager;
class VibrationsManager;

struct LevelLinks {
    // ---- Partners: the puzzle's own managers, the haptics and the sounds
    platform::Ref<::RopeController> RopeController;
    platform::Ref<RopeCollisionManager> CollisionManager;
    platform::Ref<::VibrationsManager> VibrationsManager;
    platform::Ref<::SoundManager> SoundManager;

    // ---- Upward
    // The pass test found every rod passed: the level is won (`show`: the confetti after `delay` seconds of
    // game time and the level-complete panel after twice that).
    std::function<void(bool show, float delay)> LevelPassed;
    // A rod passed its finish test and its rope began to shrink.
    std::function<void()> RopeFinished;
    // A finished rope vanished; `puffPosition` in world units. With none set, the success haptic plays alone.
    std::function<void(const platform::Vec3& puffPosition)> RopeVanished;
    // A rope got overstretched: the player's current move goes back to where it came from.
    std::function<void()> MoveTurnedBack;
    // A build begins: the guidance of the level before goes (before any rod or rope is made).
    std::function<void()> LevelBuildStarted;
    // A build has placed every rope and lock, just before it counts as created; the argument is CurrentLevel.
    std::function<void(int level)> LevelBuilt;
    // A build finished: the level is on the board.
    std::function<void()> LevelCreated;
    // The debug level option chose another level: play it from the start.
    std::function<void()> Restart;
};
