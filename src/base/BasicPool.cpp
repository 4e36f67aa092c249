/*
 * Builds all instances up front and hands them out by scanning in order for the first inactive
 * one, so deactivating an object by any route frees it for reuse.
 */
#include "base/BasicPool.h"

#include "platform/log/Log.h"

using namespace platform;

BasicPool::BasicPool(GameObject* tmpl, GameObject* parent, int capacity) : mTemplate(tmpl), mParent(parent) {
    if (!tmpl) {
        Log::Error("BasicPool: no template given");
        return;
    }
    World& world = tmpl->GetWorld();
    for (int i = 0; i < capacity; ++i) {
        GameObject& obj = world.Instantiate(*tmpl, parent);
        obj.SetActive(false);
        mObjects.emplace_back(&obj);
    }
}

GameObject* BasicPool::GetInstance() {
    for (const ObjRef& ref : mObjects) {
        // A reference that no longer resolves is skipped, so a destroyed instance shrinks the pool
        // and is not replaced.
        GameObject* obj = ref.Get();
        if (obj && !obj->ActiveSelf()) {
            obj->SetActive(true);
            return obj;
        }
    }
    const GameObject* t = mTemplate.Get();
    Log::Error("There is none object left in the pool " + (t ? t->Name() : std::string()));
    return nullptr;
}

void BasicPool::BackToPool(GameObject* obj) {
    if (obj) obj->SetActive(false);
}
