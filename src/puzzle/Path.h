#pragma once
// A rod slot (Path) and the rope end handle it holds (Handle). Both are shared records: a rod keeps its slots
// for its whole life in the pool, and a Handle record travels with its handle object from slot to slot, so
// moves and the animated build hold them by shared pointer rather than by copy.

#include <memory>

#include "platform/render/Material.h"
#include "platform/scene/World.h"

struct Handle {
    // The handle's scene object: a direct child of its rope's object. Cleared when the rope is finished.
    platform::ObjRef RopeHandle;
    // The material of the first mesh renderer on the handle object or below it, taken when the record is
    // made.
    platform::MaterialPtr RopeMaterial;

    explicit Handle(platform::GameObject* handle);
};

struct Path {
    // The anchor: a handle held by this slot stands exactly here.
    platform::ObjRef Target;
    bool Locked = false;
    std::shared_ptr<::Handle> Handle;

    Path() = default;
    explicit Path(platform::GameObject* target) : Target(target) {}

    // A slot whose record lost its handle object (a finished rope, a destroyed rope) counts as empty.
    bool IsFull() const { return Handle && Handle->RopeHandle.Get() != nullptr; }
};

using PathPtr = std::shared_ptr<Path>;
using HandlePtr = std::shared_ptr<Handle>;
