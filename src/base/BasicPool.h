#pragma once
// A fixed-size pool of scene-object instances. An instance is in use exactly while it is active; the pool
// keeps no other record. Instances keep the parent, position and scale their last user gave them.

#include <vector>

#include "platform/scene/World.h"

class BasicPool {
  public:
    BasicPool() = default;
    // Makes `capacity` instances of `tmpl` under `parent`, each deactivated right after it is made.
    BasicPool(platform::GameObject* tmpl, platform::GameObject* parent, int capacity);

    // The first inactive instance, activated; none (with an error line) when all are in use.
    platform::GameObject* GetInstance();
    // Deactivates the object; it need not belong to the pool.
    void BackToPool(platform::GameObject* obj);

    platform::GameObject* Template() const { return mTemplate.Get(); }
    void SetTemplate(platform::GameObject* t) { mTemplate = t; }
    platform::GameObject* Parent() const { return mParent.Get(); }
    const std::vector<platform::ObjRef>& Objects() const { return mObjects; }
    void SetObjects(std::vector<platform::ObjRef> objects) { mObjects = std::move(objects); }

  private:
    platform::ObjRef mTemplate;
    platform::ObjRef mParent;
    std::vector<platform::ObjRef> mObjects;
};
