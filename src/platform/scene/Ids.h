#pragma once
// Generational handles: an index into a slot table plus the slot's generation when the handle was made.
// Zero is none. A handle to a destroyed object reads as gone because its slot's generation has moved on.

#include <cstdint>
#include <functional>

namespace platform {

struct ObjectId {
    uint32_t index = 0;       // slot + 1; 0 means none
    uint32_t generation = 0;

    bool IsNone() const { return index == 0; }
    friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

}  // namespace platform

template <>
struct std::hash<platform::ObjectId> {
    size_t operator()(const platform::ObjectId& id) const noexcept {
        return (static_cast<size_t>(id.generation) << 32) ^ id.index;
    }
};
