#pragma once
// Subscribers to one notification (the ad service's and the telemetry service's callbacks). Add returns an id
// for Remove; a subscriber added while the notification is delivered hears it from the next delivery on.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace platform {

template <typename... Args>
class Notification {
  public:
    int Add(std::function<void(Args...)> f) {
        mSubscribers.emplace_back(++mNextId, std::move(f));
        return mNextId;
    }
    void Remove(int id) {
        std::erase_if(mSubscribers, [id](const auto& s) { return s.first == id; });
    }
    size_t Count() const { return mSubscribers.size(); }
    bool Empty() const { return mSubscribers.empty(); }
    // Delivers to a copy of the list, so a subscriber may add or remove subscribers while it is called.
    void Invoke(Args... args) const {
        const auto current = mSubscribers;
        for (const auto& s : current)
            if (s.second) s.second(args...);
    }

  private:
    std::vector<std::pair<int, std::function<void(Args...)>>> mSubscribers;
    int mNextId = 0;
};

}  // namespace platform
