/*
 * Keeps a scene object's pose, active state and place in the hierarchy. Only local values are
 * stored; world pose and activity are worked out on demand by walking up the parents, which are
 * looked up in the World by id. Calls that may change whether the object is active in the
 * hierarchy compare that state before and after, and on a difference let the World's Activate or
 * Deactivate make the lifecycle calls down the subtree.
 */
#include "platform/scene/GameObject.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/scene/World.h"

namespace platform {

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* o = this; o; o = o->Parent())
        if (!o->mActiveSelf) return false;
    return true;
}

bool GameObject::IsTemplate() const {
    const GameObject& root = mWorld->TemplateRoot();
    for (const GameObject* o = this; o; o = o->Parent())
        if (o == &root) return true;
    return false;
}

void GameObject::SetActive(bool active) {
    if (mActiveSelf == active) return;
    const bool before = ActiveInHierarchy();
    mActiveSelf = active;
    const bool after = ActiveInHierarchy();
    // Under an inactive parent only the flag changes and no lifecycle call runs; the World reads
    // the flag when the parent is activated later.
    if (before == after) return;
    if (after)
        mWorld->Activate(*this);
    else
        mWorld->Deactivate(*this);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    mComponents.push_back(std::move(c));
    // Registration sets the component's pointer to this object, which AwakeAndEnable reads, so it
    // comes first. On an inactive object Awake waits for Activate.
    mWorld->RegisterComponent(*this, *raw);
    if (ActiveInHierarchy()) mWorld->AwakeAndEnable(*raw);
}

GameObject* GameObject::Parent() const {
    return mWorld->Get(mParent);
}

Mat4 GameObject::LocalToWorld() const {
    Mat4 m = glm::translate(Mat4(1.0f), mLocalPosition) * glm::mat4_cast(mLocalRotation) *
             glm::scale(Mat4(1.0f), mLocalScale);
    if (const GameObject* p = Parent()) return p->LocalToWorld() * m;
    return m;
}

Vec3 GameObject::Position() const {
    if (const GameObject* p = Parent()) return p->TransformPoint(mLocalPosition);
    return mLocalPosition;
}

Quat GameObject::Rotation() const {
    if (const GameObject* p = Parent()) return p->Rotation() * mLocalRotation;
    return mLocalRotation;
}

// Multiplies axis by axis and ignores the rotations in between: a parent at 2 and a local 3 give
// 6.
Vec3 GameObject::LossyScale() const {
    if (const GameObject* p = Parent()) return p->LossyScale() * mLocalScale;
    return mLocalScale;
}

Vec3 GameObject::TransformPoint(const Vec3& local) const {
    return Vec3(LocalToWorld() * Vec4(local, 1.0f));
}

Vec3 GameObject::InverseTransformPoint(const Vec3& world) const {
    return Vec3(glm::inverse(LocalToWorld()) * Vec4(world, 1.0f));
}

void GameObject::SetPosition(const Vec3& p) {
    if (const GameObject* parent = Parent())
        mLocalPosition = parent->InverseTransformPoint(p);
    else
        mLocalPosition = p;
}

void GameObject::SetRotation(const Quat& q) {
    if (const GameObject* parent = Parent())
        mLocalRotation = glm::normalize(glm::inverse(parent->Rotation()) * q);
    else
        mLocalRotation = q;
}

void GameObject::LookAt(const Vec3& worldTarget, const Vec3& up) {
    SetRotation(LookRotation(worldTarget - Position(), up));
}

void GameObject::RotateAround(const Vec3& point, const Vec3& axis, float degrees) {
    const Quat q = AngleAxisDegrees(degrees, axis);
    // Half a turn about the y axis through the origin takes (1, 0, 0) to (-1, 0, 0); the object
    // itself then turns by the same amount.
    SetPosition(point + q * (Position() - point));
    SetRotation(q * Rotation());
}

void GameObject::SetParent(GameObject* parent, bool keepWorld) {
    if (parent == Parent()) return;
    for (const GameObject* p = parent; p; p = p->Parent())
        if (p == this) return;  // never under itself
    // The world pose is computed through the parent, so it has to be read before Unlink clears it.
    const Vec3 pos = Position();
    const Quat rot = Rotation();
    const Vec3 scale = LossyScale();
    const bool before = ActiveInHierarchy();
    mWorld->Unlink(*this);
    mWorld->Link(*this, parent);
    if (keepWorld) {
        SetPosition(pos);
        SetRotation(rot);
        const Vec3 ps = parent ? parent->LossyScale() : Vec3(1);
        // A world scale of 2 under a parent of scale 4 becomes a local 0.5. Where the parent's
        // scale is 0, the world value is stored instead of dividing by zero.
        mLocalScale = Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                           ps.z != 0 ? scale.z / ps.z : scale.z);
    }
    // Runs after the pose is restored, so OnEnable and OnDisable see the object in its new place.
    const bool after = ActiveInHierarchy();
    if (before != after) {
        if (after)
            mWorld->Activate(*this);
        else
            mWorld->Deactivate(*this);
    }
}

GameObject* GameObject::Child(size_t i) const {
    return i < mChildren.size() ? mWorld->Get(mChildren[i]) : nullptr;
}

int GameObject::SiblingIndex() const {
    const GameObject* p = Parent();
    const std::vector<ObjectId>& list = p ? p->mChildren : mWorld->mRoots;
    auto it = std::find(list.begin(), list.end(), mId);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void GameObject::SetSiblingIndex(int index) {
    GameObject* p = Parent();
    std::vector<ObjectId>& list = p ? p->mChildren : mWorld->mRoots;
    std::erase(list, mId);
    // The object is already out of the list, so the list's size is the end position: moving A to 2
    // in A, B, C leaves B, C and gives B, C, A.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, mId);
}

void GameObject::SetAsLastSibling() {
    SetSiblingIndex(1 << 30);
}

GameObject* GameObject::Find(std::string_view path) const {
    const size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (ObjectId id : mChildren) {
        GameObject* c = mWorld->Get(id);
        if (!c || c->Name() != head) continue;
        if (slash == std::string_view::npos) return c;
        // Siblings may share a name: if this one lacks the rest of the path, the search goes on to
        // the next match.
        if (GameObject* found = c->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

bool GameObject::IsChildOf(const GameObject& ancestor) const {
    for (const GameObject* p = Parent(); p; p = p->Parent())
        if (p == &ancestor) return true;
    return false;
}

}  // namespace platform
