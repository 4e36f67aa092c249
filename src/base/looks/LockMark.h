#pragma once
// The lock mark: how a handle in a locked slot looks.

#include <string_view>

#include "platform/render/MeshRenderer.h"
#include "platform/scene/GameObject.h"

namespace looks {

// The name of the lock mark's padlock part.
inline constexpr std::string_view kPadlockName = "Padlock";

// The renderer that shows the padlock of a lock mark (what a refused press flashes red): its padlock part,
// else the mark's own renderer; null when it has neither.
platform::MeshRenderer* LockPadlock(const platform::GameObject& lockMark);

}  // namespace looks
