#pragma once
// Test components that write every lifecycle call they receive to a shared event list, so a test can assert
// on the exact order of calls across components, the frame loop, tasks and tweens.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/scene/World.h"

namespace platform::testing {

struct EventLog {
    std::vector<std::string> events;

    void Add(std::string e) { events.push_back(std::move(e)); }
    // The events so far, and a fresh start.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
    int Count(const std::string& e) const {
        return static_cast<int>(std::count(events.begin(), events.end(), e));
    }
};

// Records "<tag>.<Call>" for every lifecycle call; a hook per call name lets a test act inside the call.
class Probe : public ComponentT<Probe> {
  public:
    static constexpr std::string_view kTypeName = "Probe";
    using Hook = std::function<void(Probe&)>;

    Probe(EventLog* log, std::string tag) : log(log), tag(std::move(tag)) {}

    EventLog* log;
    std::string tag;
    int value = 0;                   // a plain field, to see it copied
    std::map<std::string, Hook> on;  // "Awake", "Update", ...

    void Awake() override { Record("Awake"); }
    void OnEnable() override { Record("OnEnable"); }
    void Start() override { Record("Start"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void Update() override { Record("Update"); }
    void LateUpdate() override { Record("LateUpdate"); }
    void OnDisable() override { Record("OnDisable"); }
    void OnDestroy() override { Record("OnDestroy"); }

  private:
    void Record(const std::string& call) {
        if (log) log->Add(tag + "." + call);
        auto it = on.find(call);
        if (it != on.end() && it->second) {
            Hook hook = it->second;  // the hook may replace itself
            hook(*this);
        }
    }
};

// A component with no behaviour: an owner for tasks, a target for tweens.
class Plain : public ComponentT<Plain> {
  public:
    static constexpr std::string_view kTypeName = "Plain";
};

}  // namespace platform::testing
