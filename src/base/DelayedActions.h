#pragma once
// Runs an action after a delay, as a frame task on a component: it lives and stops with that component.

#include <functional>

#include "platform/scene/World.h"

struct DelayedActions {
    DelayedActions() = delete;
    // Waits `delay` seconds of game time on `holdLive`, then calls `action` (nothing when it is empty).
    static platform::TaskHandle DelayedAction(platform::Component& holdLive, std::function<void()> action,
                                              float delay);
};
