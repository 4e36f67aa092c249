/*
 * Builds a handle record; a null object is allowed and leaves it without a material.
 */
#include "puzzle/Path.h"

#include "platform/render/MeshRenderer.h"

using namespace platform;

Handle::Handle(GameObject* handle) : RopeHandle(handle) {
    const MeshRenderer* r = handle ? handle->GetComponentInChildren<MeshRenderer>(true) : nullptr;
    RopeMaterial = r ? r->material : nullptr;
}
