#pragma once
// A scene object: name, own active flag, transform (local position, rotation, scale; parent; sibling order),
// layer, and components. Owned by the World; hold other objects through ObjectId or Ref<T>, not pointers
// kept across frames.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ids/Ids.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class World;

class GameObject {
  public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    ObjectId Id() const { return mId; }
    World& GetWorld() const { return *mWorld; }
    const std::string& Name() const { return mName; }
    void SetName(std::string name) { mName = std::move(name); }

    // ---- Activation
    bool ActiveSelf() const { return mActiveSelf; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    // Objects under the template root are never active in the hierarchy.
    bool IsTemplate() const;

    // ---- Layer (a single bit index 0..31; a layer mask is 1 << layer)
    int Layer() const { return mLayer; }
    void SetLayer(int layer) { mLayer = layer; }
    uint32_t LayerMask() const { return 1u << mLayer; }

    // ---- Transform (world units, degrees where Euler angles are used)
    const Vec3& LocalPosition() const { return mLocalPosition; }
    const Quat& LocalRotation() const { return mLocalRotation; }
    const Vec3& LocalScale() const { return mLocalScale; }
    void SetLocalPosition(const Vec3& p) { mLocalPosition = p; }
    void SetLocalRotation(const Quat& q) { mLocalRotation = q; }
    void SetLocalScale(const Vec3& s) { mLocalScale = s; }
    void SetLocalEulerAngles(const Vec3& degrees) { mLocalRotation = EulerDegrees(degrees); }

    Vec3 Position() const;
    Quat Rotation() const;
    Vec3 LossyScale() const;
    void SetPosition(const Vec3& p);
    void SetRotation(const Quat& q);
    Mat4 LocalToWorld() const;
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    Vec3 Forward() const { return Rotation() * Vec3(0, 0, 1); }
    Vec3 Up() const { return Rotation() * Vec3(0, 1, 0); }
    Vec3 Right() const { return Rotation() * Vec3(1, 0, 0); }
    void LookAt(const Vec3& worldTarget, const Vec3& up = Vec3(0, 1, 0));
    void RotateAround(const Vec3& point, const Vec3& axis, float degrees);

    // ---- Hierarchy
    GameObject* Parent() const;
    // Keeps the world pose unless keepWorld is false. A null parent makes the object a scene root.
    void SetParent(GameObject* parent, bool keepWorld = true);
    const std::vector<ObjectId>& Children() const { return mChildren; }
    size_t ChildCount() const { return mChildren.size(); }
    GameObject* Child(size_t i) const;
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    // A child by path of names, "TopBar/RestartButton"; inactive objects included.
    GameObject* Find(std::string_view path) const;
    bool IsChildOf(const GameObject& ancestor) const;

    // ---- Components
    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    template <typename T>
    T* GetComponent() const {
        for (const auto& c : mComponents)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : mComponents)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first, this object first.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->Parent())
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return mComponents; }

  private:
    friend class World;
    GameObject(World& world, ObjectId id, std::string name)
        : mWorld(&world), mId(id), mName(std::move(name)) {}
    void Attach(std::unique_ptr<Component> c);

    World* mWorld;
    ObjectId mId;
    std::string mName;
    bool mActiveSelf = true;
    bool mDestroyPending = false;
    int mLayer = 0;
    Vec3 mLocalPosition{0, 0, 0};
    Quat mLocalRotation{1, 0, 0, 0};
    Vec3 mLocalScale{1, 1, 1};
    ObjectId mParent;
    std::vector<ObjectId> mChildren;
    std::vector<std::unique_ptr<Component>> mComponents;
};

}  // namespace platform
