#pragma once
// Runs the frame tasks. Owned by the World; the game uses StartTask/StopTask on the world or component.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tasks/Task.h"

namespace platform {

class Component;

struct TaskClock {
    double gameTime = 0;
    double realTime = 0;
    int64_t frame = 0;
    int64_t fixedStep = 0;
};

class TaskScheduler {
  public:
    TaskScheduler() = default;
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;
    ~TaskScheduler();

    // Runs the task at once up to its first wait; none when it ended before waiting.
    TaskHandle Start(Component* owner, Task task, std::string name, const TaskClock& clock);
    void Stop(TaskHandle handle);
    void StopAllOf(const Component* owner);
    bool IsRunning(TaskHandle handle) const;
    const std::string* NameOf(TaskHandle handle) const;
    size_t RunningCount() const;

    // Resumes the tasks whose frame-pass wait (frame, time, predicate, other task) is over.
    void ResumeFrame(const TaskClock& clock);
    // Resumes the tasks waiting for a fixed step.
    void ResumeFixedStep(const TaskClock& clock);

  private:
    struct Slot {
        Task::Handle coroutine;
        Component* owner = nullptr;
        std::string name;
        uint32_t generation = 1;
        bool running = false;  // inside resume right now
        bool stopped = false;  // stop requested while running
        bool live = false;
        int64_t waitFrame = 0;  // frame / fixed step at which the current wait began
        double waitUntilTime = 0;
    };
    bool Due(const Slot& s, const TaskClock& clock, bool fixedPass) const;
    // Resumes one slot and records its next wait; frees it when it has ended.
    void Resume(uint32_t slot, const TaskClock& clock);
    void Free(uint32_t slot);

    std::vector<Slot> mSlots;
    std::vector<uint32_t> mFree;
    std::vector<uint32_t> mOrder;  // live slots in start order, so tasks resume deterministically
    std::vector<uint32_t> mScratch;
};

}  // namespace platform
