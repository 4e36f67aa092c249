#pragma once
// The lock mark: how a handle in a locked slot looks. The handle keeps its plug in its rope's colour, so
// the player still sees whose end it is, and a padlock stands in front of it, turned to the camera: a dark
// body as wide as one and a half plugs with a light shackle and keyhole, so a locked handle reads at a
// glance from across the board.
//
//   GameObject& lock = looks::BuildLockMark(world, handleObject, handleSize, lockedColor, false);
//   // lock's first renderer is the plug (the rope tints it); lock/Padlock is the padlock's body.

#include <string_view>

#include "platform/render/MeshRenderer.h"
#include "platform/scene/World.h"

namespace looks {

// The name of the lock mark's padlock part.
inline constexpr std::string_view kPadlockName = "Padlock";

// The shackle's and the keyhole's colour, light against the dark body.
inline constexpr platform::Color kPadlockShackle{0.88f, 0.9f, 0.93f, 1};

// Makes the lock mark, named "Locked", as a child of `handle`: `handleSize` is the handle's size in world
// units (its plug is drawn as the normal look is), `body` the padlock's colour, `active` whether it shows
// from the start.
platform::GameObject& BuildLockMark(platform::World& world, platform::GameObject& handle, float handleSize,
                                    const platform::Color& body, bool active);

// The renderer that shows the padlock of a lock mark (what a refused press flashes red): its padlock part,
// else the mark's own renderer; null when it has neither.
platform::MeshRenderer* LockPadlock(const platform::GameObject& lockMark);

// Keeps a padlock in front of its handle as the camera sees it, facing the camera: `Forward` world units
// from the handle towards the camera across the board, `Lift` above it. Runs after every frame's updates,
// so a handle's shake or its drawn pose carries the padlock along.
class LockFacing : public platform::ComponentT<LockFacing> {
  public:
    static constexpr std::string_view kTypeName = "LockFacing";

    float Forward = 0;
    float Lift = 0;

    void LateUpdate() override;
};

}  // namespace looks
