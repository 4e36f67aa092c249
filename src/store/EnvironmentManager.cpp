/*
 * Applies an environment to the scene: pieces first, then backdrop and light, then rope colours.
 * SetEnvoriment by index decides whether the clones already standing can stay, destroys the clones
 * of all entries if not, and passes that decision to Apply, which hands it to each piece. Each
 * piece remembers its own clone in InsObj, and that reference is what later switches and
 * CloneCount rely on.
 */
#include "store/EnvironmentManager.h"

#include <algorithm>

#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rope.h"

using namespace platform;

void EnvorimentInfo::SetActive(bool makeClone) {
    GameObject* obj = Object.Get();
    if (!obj) return;
    // The walk runs before the visibility change below: hiding the piece first would make it
    // inactive, and none of its renderers would get the material.
    if (Material) {
        // Only what is active now: a hidden piece (or a hidden part of it) keeps its material.
        std::vector<const GameObject*> stack{obj};
        while (!stack.empty()) {
            const GameObject* o = stack.back();
            stack.pop_back();
            if (!o->ActiveInHierarchy()) continue;
            for (MeshRenderer* r : o->GetComponents<MeshRenderer>()) r->material = Material;
            for (ObjectId c : o->Children())
                if (const GameObject* child = o->GetWorld().Get(c)) stack.push_back(child);
        }
    }
    obj->SetActive(!Close);
    if (instantiate && makeClone) {
        World& world = obj->GetWorld();
        // The copy is made without a parent, so the piece's position and rotation are read here
        // and set on the copy again.
        const Vec3 position = obj->Position();
        const Quat rotation = obj->Rotation();
        GameObject& copy = world.Instantiate(*obj, nullptr);
        copy.SetName(obj->Name() + " (clone)");
        copy.SetPosition(position);
        copy.SetRotation(rotation);
        // The copy is switched on explicitly because the piece it was made from may just have been
        // hidden by Close.
        copy.SetActive(true);
        InsObj = &copy;
    }
}

void EnvironmentManager::SetEnvoriment(int envorimentIndex) {
    const int count = static_cast<int>(EnvorimentInfo.size());
    if (envorimentIndex < 0 || envorimentIndex >= count) {
        Log::Error("EnvironmentManager: no environment " + std::to_string(envorimentIndex) + "; using " +
                   std::to_string(kDefaultEnvironment));
        envorimentIndex = kDefaultEnvironment;
        // A list with fewer than six entries has no default either; the scene is then left as it
        // is.
        if (envorimentIndex >= count) return;
    }
    CompleteEnvoriment& info = EnvorimentInfo[static_cast<size_t>(envorimentIndex)];
    // The environment already on keeps its clones when every one of them is still there.
    bool keep = envorimentIndex == mCurrent;
    // One missing clone is enough to rebuild them all. An entry without cloning pieces passes this
    // test, so applying it again destroys nothing.
    for (const ::EnvorimentInfo& piece : info.Envoriments)
        if (piece.instantiate && !piece.InsObj) keep = false;
    if (!keep) {
        // All entries are searched, not just the current one, so no clone with a live reference
        // outlasts the switch.
        for (CompleteEnvoriment& e : EnvorimentInfo)
            for (::EnvorimentInfo& piece : e.Envoriments)
                if (GameObject* clone = piece.InsObj.Get()) {
                    // Hidden first, so it is out of sight no matter when the destruction takes
                    // effect.
                    clone->SetActive(false);
                    GetWorld().Destroy(clone);
                    piece.InsObj = ObjRef();
                }
    }
    mCurrent = envorimentIndex;
    Apply(info, !keep);
}

// Leaves mCurrent alone, so CurrentIndex still names the entry last chosen by index.
void EnvironmentManager::SetEnvoriment(CompleteEnvoriment& info) {
    Apply(info, true);
}

void EnvironmentManager::Apply(CompleteEnvoriment& info, bool makeClones) {
    for (::EnvorimentInfo& piece : info.Envoriments) piece.SetActive(makeClones);
    // An entry without a look of its own leaves the camera and light with the values they had.
    if (info.Look.set) {
        if (Camera* cam = mCamera.Get()) {
            cam->backgroundTop = info.Look.backdropTop;
            cam->backgroundBottom = info.Look.backdropBottom;
        }
        if (Light* light = mLight.Get()) {
            light->color = info.Look.light;
            light->intensity = info.Look.lightIntensity;
            light->skyAmbient = info.Look.skyAmbient;
            light->groundAmbient = info.Look.groundAmbient;
        }
    }
    LevelManager* levels = mLevelManager.Get();
    if (!levels) return;
    // Never past the colours the environment has, nor past the templates or ropes there are.
    const size_t colours = info.RopeMaterials.size();
    // With three colours and five templates, templates 0 to 2 are recoloured and the other two
    // keep theirs. A null material likewise leaves its rope unchanged.
    for (size_t i = 0; i < colours && i < levels->mRopeTemplates.size(); ++i) {
        GameObject* t = levels->mRopeTemplates[i].Get();
        Rope* rope = t ? t->GetComponent<Rope>() : nullptr;
        if (rope && info.RopeMaterials[i]) rope->UpdateColors(info.RopeMaterials[i]->color, false);
    }
    for (size_t i = 0; i < colours && i < levels->Ropes.size(); ++i)
        if (Rope* rope = levels->Ropes[i].Get(); rope && info.RopeMaterials[i])
            rope->UpdateColors(info.RopeMaterials[i]->color, true);
}

int EnvironmentManager::CloneCount() const {
    int n = 0;
    // Counts live references, so a clone destroyed elsewhere drops out by itself.
    for (const CompleteEnvoriment& e : EnvorimentInfo)
        for (const ::EnvorimentInfo& piece : e.Envoriments)
            if (piece.InsObj) ++n;
    return n;
}

void EnvironmentManager::OnCloned(const CloneMap& map) {
    mLevelManager.Remap(map);
    mCamera.Remap(map);
    mLight.Remap(map);
}
