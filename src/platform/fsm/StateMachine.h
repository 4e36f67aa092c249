#pragma once
// A scene-object state machine. Each state is a component on its own child object of the machine's object;
// only the current state's object is active.
//
// ChangeState(target): nothing when the target is the current state (a state is never re-entered by a
// request) or is not a child of the machine. Otherwise the current state's object is deactivated (its tasks
// stop), the target becomes current and its object is activated: its entry logic (OnEnable) runs inside the
// call.

#include "platform/scene/World.h"

namespace platform {

class StateMachine;

class State : public Component {
public:
    // The machine whose child this state is, or null.
    StateMachine* Machine() const;
    // Asks this state's machine to change to `target`.
    void RequestChange(State* target);
};

class StateMachine : public Component {
public:
    void ChangeState(State* target);
    State* Current() const { return mCurrent.Get(); }
    bool IsCurrent(const State* s) const { return s && Current() == s; }

protected:
    StateMachine() = default;
    StateMachine(const StateMachine&) = default;
    void OnCloned(const CloneMap& map) override { mCurrent.Remap(map); }

private:
    Ref<State> mCurrent;
};

}  // namespace platform
