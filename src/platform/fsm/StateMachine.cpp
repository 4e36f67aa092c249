#include "platform/fsm/StateMachine.h"

namespace platform {

StateMachine* State::Machine() const {
    GameObject* parent = Object().Parent();
    return parent ? parent->GetComponent<StateMachine>() : nullptr;
}

void State::RequestChange(State* target) {
    if (StateMachine* m = Machine()) m->ChangeState(target);
}

void StateMachine::ChangeState(State* target) {
    if (!target) return;
    State* current = Current();
    if (current == target) return;
    if (target->Object().Parent() != &Object()) return;
    if (current) current->Object().SetActive(false);
    mCurrent = target;
    // A state object left active by the scene is entered like any other: only the current state may be active,
    // and entering runs its entry logic.
    if (target->Object().ActiveSelf()) target->Object().SetActive(false);
    target->Object().SetActive(true);
}

}  // namespace platform
