#pragma once
// A scene-object state machine. Each state is a component on its own object, a child of the machine's object
// or joined to the machine with Join (a state that belongs inside a screen panel); only the current state's
// object is active.
//
// ChangeState(target): nothing when the target is the current state (a state is never re-entered by a
// request) or is not one of the machine's states. Otherwise the current state's object is deactivated (its
// tasks stop), the target becomes current and its object is activated: its entry logic (OnEnable) runs
// inside the call when the object is then active in the hierarchy. A state whose object sits under an
// inactive parent (a closed panel) is current at once but entered only when that parent is shown, and left
// (tasks stopped) when it is hidden again.

#include "platform/scene/World.h"

namespace platform {

class StateMachine;

class State : public Component {
  public:
    // The machine this state was joined to, else the machine on its parent object, or null.
    StateMachine* Machine() const;
    // Asks this state's machine to change to `target`.
    void RequestChange(State* target);

  protected:
    State() = default;
    State(const State&) = default;
    void OnCloned(const CloneMap& map) override;

  private:
    friend class StateMachine;
    Ref<StateMachine> mJoined;
};

class StateMachine : public Component {
  public:
    void ChangeState(State* target);
    // Makes `state` one of this machine's states wherever its object is.
    void Join(State& state);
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
