#include "platform/tasks/TaskScheduler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ids/Ids.h"
#include "platform/log/Log.h"

namespace platform {

void Task::promise_type::unhandled_exception() {
    // Exceptions never cross the frame loop: a task that throws is a programming error.
    Log::Error("A frame task threw an exception");
    std::abort();
}

TaskScheduler::~TaskScheduler() {
    for (Slot& s : mSlots)
        if (s.live && s.coroutine) s.coroutine.destroy();
}

TaskHandle TaskScheduler::Start(Component* owner, Task task, std::string name, const TaskClock& clock) {
    Task::Handle h = task.Release();
    if (!h) return {};
    const uint32_t slot = TakeSlot(mSlots, mFree);
    Slot& s = mSlots[slot];
    s.coroutine = h;
    s.owner = owner;
    s.name = std::move(name);
    s.live = true;
    s.running = false;
    s.stopped = false;
    mOrder.push_back(slot);
    TaskHandle handle{slot + 1, s.generation};
    Resume(slot, clock);
    return IsRunning(handle) ? handle : TaskHandle{};
}

void TaskScheduler::Resume(uint32_t slot, const TaskClock& clock) {
    Slot* s = &mSlots[slot];
    s->running = true;
    Task::Handle h = s->coroutine;
    h.resume();
    s = &mSlots[slot];  // the table may have grown while the task ran
    s->running = false;
    if (h.done() || s->stopped) {
        Free(slot);
        return;
    }
    const TaskWait& w = h.promise().wait;
    s->waitFrame = w.kind == WaitKind::NextFixedStep ? clock.fixedStep : clock.frame;
    if (w.kind == WaitKind::GameSeconds) s->waitUntilTime = clock.gameTime + w.seconds;
    if (w.kind == WaitKind::RealSeconds) s->waitUntilTime = clock.realTime + w.seconds;
}

void TaskScheduler::Free(uint32_t slot) {
    Slot& s = mSlots[slot];
    if (!s.live) return;
    if (s.coroutine) s.coroutine.destroy();
    s.coroutine = {};
    s.live = false;
    s.owner = nullptr;
    s.name.clear();
    ++s.generation;
    mFree.push_back(slot);
    mOrder.erase(std::find(mOrder.begin(), mOrder.end(), slot));
}

void TaskScheduler::Stop(TaskHandle handle) {
    if (!IsRunning(handle)) return;
    Slot& s = mSlots[handle.index - 1];
    if (s.running) {
        s.stopped = true;  // freed as soon as it suspends; it is never resumed again
        return;
    }
    Free(handle.index - 1);
}

void TaskScheduler::StopAllOf(const Component* owner) {
    if (!owner) return;
    const std::vector<uint32_t> order = mOrder;
    for (uint32_t slot : order) {
        Slot& s = mSlots[slot];
        if (s.live && s.owner == owner) Stop({slot + 1, s.generation});
    }
}

bool TaskScheduler::IsRunning(TaskHandle handle) const {
    if (handle.IsNone() || handle.index > mSlots.size()) return false;
    const Slot& s = mSlots[handle.index - 1];
    return s.live && !s.stopped && s.generation == handle.generation;
}

const std::string* TaskScheduler::NameOf(TaskHandle handle) const {
    return IsRunning(handle) ? &mSlots[handle.index - 1].name : nullptr;
}

size_t TaskScheduler::RunningCount() const {
    return mOrder.size();
}

namespace {
// Frame times are floats summed into double clocks: five frames of 0.02f add up to a hair under 0.1 s. A wait
// ends in the frame whose clock reaches its end within this slack, far below any frame length.
constexpr double kTimeSlack = 1e-5;
}  // namespace

bool TaskScheduler::Due(const Slot& s, const TaskClock& clock, bool fixedPass) const {
    const TaskWait& w = s.coroutine.promise().wait;
    if (fixedPass) return w.kind == WaitKind::NextFixedStep && clock.fixedStep > s.waitFrame;
    if (clock.frame <= s.waitFrame) return false;  // a wait begun this frame ends in a later frame
    switch (w.kind) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return true;
        case WaitKind::GameSeconds:
            return clock.gameTime + kTimeSlack >= s.waitUntilTime;
        case WaitKind::RealSeconds:
            return clock.realTime + kTimeSlack >= s.waitUntilTime;
        case WaitKind::Until:
            return !w.predicate || w.predicate();
        case WaitKind::OtherTask:
            return !IsRunning(w.other);
        case WaitKind::NextFixedStep:
            return false;
    }
    return false;
}

void TaskScheduler::ResumeFrame(const TaskClock& clock) {
    // Tasks started during this pass have already run their first part; they wait for a later frame.
    mScratch = mOrder;  // reused buffer: no allocation in a steady frame
    for (uint32_t slot : mScratch) {
        Slot& s = mSlots[slot];
        if (!s.live || s.stopped || s.running) continue;
        if (Due(s, clock, false)) Resume(slot, clock);
    }
}

void TaskScheduler::ResumeFixedStep(const TaskClock& clock) {
    mScratch = mOrder;
    for (uint32_t slot : mScratch) {
        Slot& s = mSlots[slot];
        if (!s.live || s.stopped || s.running) continue;
        if (Due(s, clock, true)) Resume(slot, clock);
    }
}

}  // namespace platform
