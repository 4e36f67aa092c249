#pragma once
// Generational handles: an index into a slot table plus the slot's generation when the handle was made.
// Zero is none. A handle to a destroyed object reads as gone because its slot's generation has moved on.
//
// The scene's objects, the frame tasks and the tweens all hold these; they sit in a module of their own
// below all three, so none of those has to include another to name an object.

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

struct ObjectId {
    uint32_t index = 0;  // slot + 1; 0 means none
    uint32_t generation = 0;

    bool IsNone() const { return index == 0; }
    friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

// A slot for a new entry of a generational table: a freed one when there is one (its generation has already
// moved on), else a new one at the end.
template <typename Slot>
uint32_t TakeSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freeSlots) {
    if (!freeSlots.empty()) {
        const uint32_t slot = freeSlots.back();
        freeSlots.pop_back();
        return slot;
    }
    slots.emplace_back();
    return static_cast<uint32_t>(slots.size() - 1);
}

}  // namespace platform

template <>
struct std::hash<platform::ObjectId> {
    size_t operator()(const platform::ObjectId& id) const noexcept {
        return (static_cast<size_t>(id.generation) << 32) ^ id.index;
    }
};
