#pragma once
// Components: the game's behaviour, attached to scene objects.
//
// Lifecycle of one component (each call at most as described):
//   Awake       once, when its object is first active in the hierarchy (at once if it already is)
//   OnEnable    every time its object becomes active in the hierarchy (after Awake the first time)
//   Start       once, before its first FixedUpdate or Update
//   FixedUpdate every fixed step of 0.02 s while active
//   Update      every frame while active, from the frame after its activation on
//   LateUpdate  every frame, after every Update, the frame's tasks and tweens
//   OnDisable   every time its object stops being active in the hierarchy (its tasks stop first)
//   OnDestroy   once, when its object is destroyed at the end of a frame (only if it was awoken)

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ids/Ids.h"

namespace platform {

class GameObject;
class World;
class CloneMap;

class Component {
  public:
    virtual ~Component() = default;

    GameObject& Object() const { return *mObject; }
    ObjectId ObjectIdOf() const;
    World& GetWorld() const;
    // True while the object is active in the hierarchy and the component is enabled.
    bool IsActive() const;
    bool Enabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    bool IsAwoken() const { return mAwoken; }

    virtual std::string_view TypeName() const = 0;
    // Deep copy for template instantiation: fields as they are now. References into the copied tree are
    // fixed up afterwards in OnCloned.
    virtual std::unique_ptr<Component> Clone() const = 0;
    virtual void OnCloned(const CloneMap&) {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

  protected:
    Component() = default;
    Component(const Component& other) : mEnabled(other.mEnabled) {}
    Component& operator=(const Component&) = delete;

  private:
    friend class World;
    GameObject* mObject = nullptr;
    bool mEnabled = true;
    bool mAwoken = false;
    bool mStarted = false;
    bool mDestroyed = false;
    size_t mRegistryIndex = 0;
    int64_t mEnabledFrame = -1;  // the frame of its latest OnEnable: no per-frame calls in that frame
};

// Base for concrete components: supplies Clone() and TypeName() from the class itself.
//   class Rod : public ComponentT<Rod> { public: static constexpr std::string_view kTypeName = "Rod"; ... };
template <typename Derived, typename Base = Component>
class ComponentT : public Base {
  public:
    std::string_view TypeName() const override { return Derived::kTypeName; }
    std::unique_ptr<Component> Clone() const override {
        static_assert(std::is_copy_constructible_v<Derived>,
                      "a component must be copyable to be instantiated from a template; hold handles, not "
                      "unique_ptr, in its fields");
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace platform
