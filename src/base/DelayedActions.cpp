/*
 * Wraps the wait and the call in a coroutine started on the given component.
 */
#include "base/DelayedActions.h"

namespace {
// Parameters are taken by value so the coroutine keeps its own copy after DelayedAction returns.
platform::Task DelayedRoutine(std::function<void()> action, float delay) {
    co_await platform::WaitSeconds(delay);
    if (action) action();
}
}  // namespace

platform::TaskHandle DelayedActions::DelayedAction(platform::Component& holdLive,
                                                   std::function<void()> action, float delay) {
    return platform::StartTask(holdLive, DelayedRoutine(std::move(action), delay), "DelayedAction");
}
