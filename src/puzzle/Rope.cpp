/*
 * Applies a rope's colours and skin, plays its refusal flash and finish steps, and draws its body
 * and handle looks between fixed steps. Colour goes from UpdateColors into SetRendererColors,
 * which tints the enabled renderer; the flash calls only the latter, so MyColor keeps the real
 * colour to return to. GetSmaller marks the rope finished and starts the resizer, while Finish
 * empties the slots and deactivates the object. Initialize must come first, because haptics,
 * sounds and callbacks go through the level manager it stores and are skipped while that is null.
 */
#include "puzzle/Rope.h"

#include "base/SoundManager.h"
#include "base/VibrationsManager.h"
#include "platform/log/Log.h"
#include "platform/render/MeshRenderer.h"
#include "puzzle/ChainRenderer.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/RopeActorComponent.h"
#include "puzzle/RopeResizer.h"

using namespace platform;

namespace {
void SetActive(const ObjRef& r, bool active) {
    if (GameObject* o = r.Get()) o->SetActive(active);
}

MeshRenderer* FirstMeshRenderer(const ObjRef& r) {
    GameObject* o = r.Get();
    return o ? o->GetComponentInChildren<MeshRenderer>(true) : nullptr;
}

constexpr Color kRed{1, 0, 0, 1};
}  // namespace

void Rope::Initialize(LevelManager* levelManager, int ropeIndex, RopeSolver* solver) {
    mSolver = solver;
    mLevelManager = levelManager;
    RopeIndex = ropeIndex;
    IsFinished = false;
    ResetHandles();
    UpdateColors(MyColor, true);
}

// The look lists run parallel to Handles but may be shorter; a handle without an entry in a list
// is passed over.
void Rope::ResetHandles() {
    for (size_t k = 0; k < Handles.size(); ++k) {
        if (k < NormalHandles.size()) SetActive(NormalHandles[k], true);
        if (k < LockedHandles.size()) SetActive(LockedHandles[k], false);
    }
}

void Rope::InitializeHandles() {
    // Handles at their authored x, facing outward.
    if (GameObject* h = Handles.size() > 0 ? Handles[0].Get() : nullptr) {
        // With the default values handle 0 stands at local x -1 and handle 1 at x 1, both at z -1,
        // turned a quarter turn in opposite directions about y.
        h->SetLocalPosition({Handle1X, 0, -1});
        h->SetLocalRotation(AngleAxisDegrees(-90, {0, 1, 0}));
    }
    if (GameObject* h = Handles.size() > 1 ? Handles[1].Get() : nullptr) {
        h->SetLocalPosition({Handle2X, 0, -1});
        h->SetLocalRotation(AngleAxisDegrees(90, {0, 1, 0}));
    }
}

void Rope::InitializeResizers() {
    // Hands on the manager stored by Initialize, so that has to run before this.
    if (RopeResizer* r = mRopeResizer.Get()) r->Initialize(mLevelManager);
}

void Rope::UpdateColors(const Color& color, bool inGame) {
    // Stored before any tinting, since the steps below and later flashes read MyColor rather than
    // the argument.
    MyColor = color;
    ChainRenderer* chain = mChainRenderer.Get();
    RopeActorComponent* actor = mRopeActor.Get();
    if (chain && chain->Enabled() && actor) {
        chain->UpdateRenderer(*actor);
        if (inGame) {
            chain->CreateLinkInstances(*actor);
            // The second update comes after the links are made, so they follow the rope in this
            // call and need not wait for the next LateUpdate.
            chain->UpdateRenderer(*actor);
        }
    }
    if (inGame) {
        for (size_t k = 0; k < Handles.size(); ++k) {
            for (const ObjRef* look : {k < LockedHandles.size() ? &LockedHandles[k] : nullptr,
                                       k < NormalHandles.size() ? &NormalHandles[k] : nullptr}) {
                if (!look) continue;
                if (MeshRenderer* r = FirstMeshRenderer(*look); r && r->material)
                    r->material->color = MyColor;
            }
        }
        TubeRenderer* tube = mExtrudedRenderer.Get();
        if (tube && tube->Enabled()) {
            // A skin material, when one was set, replaces the tube's own before tinting; otherwise
            // the tube keeps the copy OnCloned gave it.
            if (myRopeMaterial) tube->material = myRopeMaterial;
            if (tube->material) {
                tube->material->color = MyColor;
                tube->material->emission = MyColor * 0.5f;
            }
        }
    }
    SetRendererColors(MyColor, inGame);
}

// Tints only the body and leaves MyColor and the handle looks alone, which lets the flash pass in
// temporary colours. The tint is recorded even when no renderer is enabled to show it. Emission is
// half the colour, so a red of 0.8 glows at 0.4.
void Rope::SetRendererColors(const Color& color, bool inGame) {
    mBodyColor = color;
    if (ChainRenderer* chain = mChainRenderer.Get(); chain && chain->Enabled()) {
        // The links of one rope share a material per template, so this touches a handful of materials.
        for (const ObjRef& l : chain->LinkInstances()) {
            GameObject* link = l.Get();
            MeshRenderer* r = link ? link->GetComponentInChildren<MeshRenderer>(true) : nullptr;
            if (!r || !r->material) continue;
            r->material->color = color;
            r->material->emission = color * 0.5f;
        }
    }
    TubeRenderer* tube = mExtrudedRenderer.Get();
    if (tube && tube->Enabled() && inGame && tube->material) {
        tube->material->color = color;
        tube->material->emission = color * 0.5f;
    }
}

void Rope::CreateChainLinks(const std::vector<ObjRef>& objects, const Vec3& linkScale, bool inGame) {
    ChainRenderer* chain = mChainRenderer.Get();
    // Leaving before the tube is switched off means a rope without a chain renderer keeps its tube
    // as body.
    if (!chain) return;
    if (TubeRenderer* tube = mExtrudedRenderer.Get()) tube->SetEnabled(false);
    // Must be enabled before the tint at the end, because SetRendererColors passes over a disabled
    // chain.
    chain->SetEnabled(true);
    chain->SetLinkTemplates(objects, linkScale);
    RopeActorComponent* actor = mRopeActor.Get();
    if (inGame && actor) chain->CreateLinkInstances(*actor);
    if (actor) chain->UpdateRenderer(*actor);
    SetRendererColors(MyColor, inGame);
}

void Rope::CreateRopeSkin(const MaterialPtr& material, bool inGame) {
    if (ChainRenderer* chain = mChainRenderer.Get()) {
        chain->DestroyLinkInstances();
        chain->SetEnabled(false);
    }
    TubeRenderer* tube = mExtrudedRenderer.Get();
    if (tube) tube->SetEnabled(true);
    // Materials are shared: every rope tints a copy of the skin's, in its own colour.
    myRopeMaterial = CloneMaterial(material);
    // A template keeps the material only in myRopeMaterial; OnCloned then copies it for each
    // clone, and UpdateColors puts that copy on the tube in game.
    if (inGame && tube) tube->material = myRopeMaterial;
    SetRendererColors(MyColor, inGame);
}

bool Rope::IsChain() const {
    const ChainRenderer* chain = mChainRenderer.Get();
    return chain && chain->Enabled();
}

void Rope::GetSmaller() {
    // A repeated call ends here, so the sound, the haptic and the shrinking start once until
    // Initialize clears the flag.
    if (IsFinished) return;
    ResetHandles();
    if (VibrationsManager* haptics = mLevelManager ? mLevelManager->Links().VibrationsManager.Get() : nullptr)
        haptics->PlayPowerOff();
    if (SoundManager* sounds = mLevelManager ? mLevelManager->Links().SoundManager.Get() : nullptr)
        sounds->Play(Sound::RopeFinished);
    IsFinished = true;
    if (RopeResizer* r = mRopeResizer.Get()) r->GetSmaller();
}

void Rope::Finish() {
    if (mLevelManager) {
        for (const Ref<Rod>& rodRef : mLevelManager->Rods) {
            Rod* rod = rodRef.Get();
            if (!rod) continue;
            // Only the reference inside the slot's record is cleared; the record itself stays. The
            // slot's object must still resolve before ids are compared, so two empty references
            // never count as a match.
            for (const ObjRef& h : Handles)
                for (const PathPtr& p : rod->Paths)
                    if (p->Handle && p->Handle->RopeHandle.Get() && p->Handle->RopeHandle.Id() == h.Id())
                        p->Handle->RopeHandle = ObjRef();
        }
    }
    // The puff stands a little towards the board centre from handle 0.
    const GameObject* h0 = Handles.empty() ? nullptr : Handles[0].Get();
    // Scaling by 0.88 moves the point 12 percent of the way to the origin: (2, 1, 0) becomes
    // (1.76, 0.88, 0). Without handle 0 the puff stands at the origin.
    mPuffPosition = h0 ? h0->Position() * 0.88f : Vec3(0);
    const LevelLinks* links = mLevelManager ? &mLevelManager->Links() : nullptr;
    if (links && links->RopeVanished)
        links->RopeVanished(mPuffPosition);  // the puff, which plays the success haptic too
    else if (VibrationsManager* haptics = links ? links->VibrationsManager.Get() : nullptr)
        haptics->PlaySuccess();
    // Comes last, after the handle position has been read and the slots freed. It also takes the
    // rope's actor out of the solver, through OnDisable of RopeActorComponent on the child.
    Object().SetActive(false);
}

void Rope::StopControlAndGetack() {
    const LevelLinks* links = mLevelManager ? &mLevelManager->Links() : nullptr;
    if (VibrationsManager* haptics = links ? links->VibrationsManager.Get() : nullptr) haptics->PlayFailure();
    if (SoundManager* sounds = links ? links->SoundManager.Get() : nullptr) sounds->Play(Sound::Refusal);
    // A flash still running is stopped first; otherwise two tasks would write different tints in
    // the same step.
    if (GetWorld().IsTaskRunning(mColorAnimationRoutine)) GetWorld().StopTask(mColorAnimationRoutine);
    mColorAnimationRoutine = StartTask(*this, ColorAnimation(), "ColorAnimation");
    if (links && links->MoveTurnedBack) links->MoveTurnedBack();
}

// Two rounds of ten steps to red and ten back make 40 fixed steps, 0.8 seconds at 50 Hz. The blend
// uses i + 1, so i = 4 is halfway and i = 9 reaches the target fully; the last step therefore
// leaves the body in MyColor. MyColor is read anew at each step, so a colour change during the
// flash is picked up.
Task Rope::ColorAnimation() {
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 10; ++i) {
            SetRendererColors(LerpColor(MyColor, kRed, static_cast<float>(i + 1) * 0.1f), true);
            co_await NextFixedStep();
        }
        for (int i = 0; i < 10; ++i) {
            SetRendererColors(LerpColor(kRed, MyColor, static_cast<float>(i + 1) * 0.1f), true);
            co_await NextFixedStep();
        }
    }
    mColorAnimationRoutine = {};
}

bool Rope::IsColorAnimating() const {
    return GetWorld().IsTaskRunning(mColorAnimationRoutine);
}

GameObject* Rope::NextHandle(Rod* rod) {
    const int count = static_cast<int>(Handles.size());
    // The index starts at -1, so a rope with two handles gives handle 0, then handle 1; a third
    // call without a rod falls through to the error.
    if (!rod && mLastGivenIndex + 1 < count) {
        ++mLastGivenIndex;
        return Handles[mLastGivenIndex].Get();
    }
    if (rod) {
        const auto& paths = rod->Paths;
        for (int k = 0; k < count; ++k) {
            for (size_t j = 0; j < paths.size(); ++j) {
                const PathPtr& p = paths[j];
                // The none check keeps an unset handle from matching a slot whose reference is
                // empty too.
                if (!p->Handle || p->Handle->RopeHandle.Id() != Handles[k].Id() || Handles[k].Id().IsNone())
                    continue;
                // The lowest slot holding handle k: usable when nothing lies on top of it.
                if (j + 1 == paths.size() || !paths[j + 1]->IsFull()) return Handles[k].Get();
                // This handle is covered, so the search goes on with the next one. With handle 0
                // in slot 0 and handle 1 in slot 1, handle 0 is passed over and handle 1 is
                // returned if slot 2 is not full or does not exist.
                break;
            }
        }
    }
    Log::Error("Handle Error");
    return nullptr;
}

// The index found here also selects the looks, since NormalHandles and LockedHandles share the
// order of Handles.
int Rope::HandleIndexOf(const GameObject* handle) const {
    if (!handle) return -1;
    for (size_t k = 0; k < Handles.size(); ++k)
        if (Handles[k].Id() == handle->Id()) return static_cast<int>(k);
    return -1;
}

GameObject* Rope::ShownLook(const GameObject* handle) const {
    const int k = HandleIndexOf(handle);
    if (k < 0) return nullptr;
    // The locked list is searched first, so the locked look wins if both are active.
    for (const auto* looks : {&LockedHandles, &NormalHandles})
        if (k < static_cast<int>(looks->size()))
            if (GameObject* o = (*looks)[k].Get(); o && o->ActiveSelf()) return o;
    return nullptr;
}

Rope* Rope::Owner(const GameObject* handle) {
    return handle ? handle->GetComponentInParent<Rope>() : nullptr;
}

void Rope::LateUpdate() {
    // The tube, or the chain's links, and the handles follow the simulated rope, drawn the frame's step alpha
    // of the way from the state before the last fixed step to the state after it.
    RopeActorComponent* actor = mRopeActor.Get();
    // An actor component that has not joined a solver counts as no actor, which sends the pivots
    // back to their handles.
    if (!actor || !actor->HasActor()) actor = nullptr;
    const float alpha = GetWorld().Time().stepAlpha;
    // With DrawTube off no pivots are made, but existing ones are still lined up with their
    // handles, so the looks do not stay at an old drawn pose.
    if (DrawTube || !mDrawnHandles.empty()) DrawHandles(DrawTube ? actor : nullptr, alpha);
    if (!DrawTube || !actor) return;
    if (ChainRenderer* chain = mChainRenderer.Get(); chain && chain->Enabled())
        chain->UpdateRenderer(*actor, alpha);
    TubeRenderer* tube = mExtrudedRenderer.Get();
    if (!tube || !tube->Enabled()) return;
    // Uses the same alpha as the handle pivots, so the tube's ends and the handles are drawn at
    // the same moment.
    actor->DrawnPositions(alpha, mLine);
    tube->SetCentreLine(mLine, actor->Actor().Radius());
}

void Rope::DrawHandles(const RopeActorComponent* actor, float alpha) {
    // Runs at the first draw and again only if the number of handles changes.
    if (mDrawnHandles.size() != Handles.size()) {
        mDrawnHandles.clear();
        for (size_t k = 0; k < Handles.size(); ++k) {
            GameObject* handle = Handles[k].Get();
            if (!handle) {
                // An empty entry keeps the pivot list parallel to Handles, so the loop below can
                // use one index for both.
                mDrawnHandles.emplace_back();
                continue;
            }
            GameObject& pivot = GetWorld().Create("Drawn", handle);
            // Only looks directly under the handle move to the pivot. Passing false keeps their
            // local poses, and as the new pivot has yet to be posed, they follow it from there.
            for (const auto* looks : {&NormalHandles, &LockedHandles})
                if (GameObject* look = k < looks->size() ? (*looks)[k].Get() : nullptr;
                    look && look->Parent() == handle)
                    look->SetParent(&pivot, false);
            mDrawnHandles.emplace_back(&pivot);
        }
    }
    for (size_t k = 0; k < mDrawnHandles.size(); ++k) {
        GameObject* pivot = mDrawnHandles[k].Get();
        const GameObject* handle = Handles[k].Get();
        if (!pivot || !handle) continue;
        const ObjectId id = handle->Id();
        // A handle that is neither end of the actor has no kept poses and takes the fallback
        // below.
        const bool isEnd = actor && (actor->StartHandle.Id() == id || actor->EndHandle.Id() == id);
        const RopeEnd end = actor && actor->StartHandle.Id() == id ? RopeEnd::Start : RopeEnd::End;
        RopePose drawn;
        if (isEnd && actor->DrawnHandlePose(end, alpha, drawn)) {
            pivot->SetPosition(drawn.position);
            pivot->SetRotation(drawn.rotation);
        } else {
            // A zero local pose puts the pivot exactly on its handle; used without an actor and
            // when there is no earlier step to blend from.
            pivot->SetLocalPosition(Vec3(0));
            pivot->SetLocalRotation(QuatIdentity());
        }
    }
}

void Rope::OnCloned(const CloneMap& map) {
    // References are remapped before any material is copied, so that the tube reached below is the
    // clone's and not the source's.
    for (auto* list : {&Handles, &NormalHandles, &LockedHandles})
        for (ObjRef& r : *list) r.Remap(map);
    mRopeActor.Remap(map);
    mRopeResizer.Remap(map);
    mExtrudedRenderer.Remap(map);
    mChainRenderer.Remap(map);
    // Each live rope tints its own tube.
    if (TubeRenderer* tube = mExtrudedRenderer.Get()) tube->material = CloneMaterial(tube->material);
    if (myRopeMaterial) myRopeMaterial = CloneMaterial(myRopeMaterial);
    // The copied task handle names the source's flash; kept, it would let a refusal on the clone
    // stop the other rope's animation.
    mColorAnimationRoutine = {};
    // Pivots cloned with the handles are taken over, so DrawHandles finds a full list and does not
    // build a second set.
    for (ObjRef& r : mDrawnHandles) r.Remap(map);
}
