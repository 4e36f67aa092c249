#include "platform/fsm/StateMachine.h"

namespace platform {

StateMachine* State::Machine() const {
    if (StateMachine* joined = mJoined.Get()) return joined;
    GameObject* parent = Object().Parent();
    return parent ? parent->GetComponent<StateMachine>() : nullptr;
}

void State::OnCloned(const CloneMap& map) {
    mJoined.Remap(map);
}

void StateMachine::Join(State& state) {
    state.mJoined = this;
}

void State::RequestChange(State* target) {
    if (StateMachine* m = Machine()) m->ChangeState(target);
}

void StateMachine::ChangeState(State* target) {
    if (!target) return;
    State* current = Current();
    if (current == target) return;
    if (target->Machine() != this) return;
    if (current) current->Object().SetActive(false);
    mCurrent = target;
    // A state object left active by the scene is entered like any other: only the current state may be
    // active, and entering runs its entry logic.
    if (target->Object().ActiveSelf()) target->Object().SetActive(false);
    target->Object().SetActive(true);
}

}  // namespace platform
