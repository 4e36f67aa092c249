#include "base/looks/LockMark.h"

using namespace platform;

namespace looks {

MeshRenderer* LockPadlock(const GameObject& lockMark) {
    if (const GameObject* padlock = lockMark.Find(kPadlockName))
        if (MeshRenderer* r = padlock->GetComponent<MeshRenderer>()) return r;
    return lockMark.GetComponent<MeshRenderer>();
}

}  // namespace looks
