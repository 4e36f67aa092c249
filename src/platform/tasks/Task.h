#pragma once
// Frame tasks: C++20 coroutines run by the frame loop.
//
//   Task Blink(GameObject* o) { ... co_await WaitSeconds{0.5f}; ... }      // a member or free function
//   TaskHandle h = StartTask(*this, Blink(obj), "blink");                   // runs at once to its first wait
//
// Waits: WaitSeconds (game time), WaitRealSeconds (real time), NextFrame, NextFixedStep, WaitUntil(pred),
// WaitTask(handle). A task belongs to the component that started it: StopTask ends it, and every task of a
// component ends for good when the component's object stops being active in the hierarchy.
//
// Coroutine lambdas must not capture: the lambda object dies before the task resumes. Pass values as
// parameters (they are copied into the coroutine frame) or use member functions.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

struct TaskHandle {
    uint32_t index = 0;  // slot + 1; 0 is none
    uint32_t generation = 0;
    bool IsNone() const { return index == 0; }
    friend bool operator==(const TaskHandle&, const TaskHandle&) = default;
};

enum class WaitKind { None, GameSeconds, RealSeconds, NextFrame, NextFixedStep, Until, OtherTask };

struct TaskWait {
    WaitKind kind = WaitKind::None;
    double seconds = 0;
    std::function<bool()> predicate;
    TaskHandle other;
};

class Task {
  public:
    struct promise_type {
        TaskWait wait;
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : mHandle(h) {}
    Task(Task&& o) noexcept : mHandle(std::exchange(o.mHandle, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            Reset();
            mHandle = std::exchange(o.mHandle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    // Hands the coroutine to the scheduler.
    Handle Release() { return std::exchange(mHandle, {}); }

  private:
    void Reset() {
        if (mHandle) mHandle.destroy();
        mHandle = {};
    }
    Handle mHandle;
};

namespace detail {
struct WaitAwaiter {
    TaskWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) noexcept { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Seconds of game time.
inline detail::WaitAwaiter WaitSeconds(double seconds) {
    return {{WaitKind::GameSeconds, seconds, {}, {}}};
}
// Seconds of real time.
inline detail::WaitAwaiter WaitRealSeconds(double seconds) {
    return {{WaitKind::RealSeconds, seconds, {}, {}}};
}
inline detail::WaitAwaiter NextFrame() {
    return {{WaitKind::NextFrame, 0, {}, {}}};
}
inline detail::WaitAwaiter NextFixedStep() {
    return {{WaitKind::NextFixedStep, 0, {}, {}}};
}
// Tested once per frame, from the next frame on.
template <typename Predicate>
detail::WaitAwaiter WaitUntil(Predicate predicate) {
    static_assert(
        std::is_trivially_destructible_v<Predicate>,
        "WaitUntil: capture only pointers and plain values. The compiler we build with destroys the "
        "temporaries of a co_await expression twice, so a capture that owns something (a shared_ptr, "
        "a string, a std::function) would be released twice; keep owned values in the task's frame "
        "and capture a pointer to them");
    return {{WaitKind::Until, 0, std::function<bool()>(predicate), {}}};
}
// Until the other task has ended (or was never running).
inline detail::WaitAwaiter WaitTask(TaskHandle other) {
    return {{WaitKind::OtherTask, 0, {}, other}};
}

}  // namespace platform
