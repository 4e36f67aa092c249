#pragma once
// A coloured, simulated rope with a handle at each end: its handles and their normal and locked looks, its
// colour and tube, the red flash of an overstretched rope, and the finish sequence in which a solved rope
// shrinks, vanishes in a puff and frees its slots. The handle objects are direct children of this object;
// the rope actor and the resizer sit together on another child.

#include <vector>

#include "platform/render/Material.h"
#include "platform/render/TubeRenderer.h"
#include "platform/scene/World.h"

class LevelManager;
class Rod;
class RopeResizer;
class RopeActorComponent;
class ChainRenderer;
namespace platform {
class RopeSolver;
}

class Rope : public platform::ComponentT<Rope> {
  public:
    static constexpr std::string_view kTypeName = "Rope";

    // ---- Set in the template
    std::vector<platform::ObjRef> Handles;        // in handle order
    std::vector<platform::ObjRef> NormalHandles;  // per handle, the normal look
    std::vector<platform::ObjRef> LockedHandles;  // per handle, the look while its slot is locked
    platform::Ref<RopeActorComponent> mRopeActor;
    platform::Ref<RopeResizer> mRopeResizer;
    platform::Ref<platform::TubeRenderer> mExtrudedRenderer;
    platform::Ref<::ChainRenderer> mChainRenderer;  // disabled until a chain skin is put on
    platform::MaterialPtr myRopeMaterial;
    platform::Color MyColor;
    float Handle1X = -1;  // local x of handle 0 for the animated build
    float Handle2X = 1;   // local x of handle 1
    // The tube (or the chain) and the handle looks follow the simulated rope every frame, drawn between the
    // last two fixed steps; runs that draw nothing (headless) turn this off.
    bool DrawTube = true;

    // ---- Set by Initialize
    int RopeIndex = 0;  // 1-based
    bool IsFinished = false;

    void Initialize(LevelManager* levelManager, int ropeIndex, platform::RopeSolver* solver);
    void ResetHandles();
    void InitializeHandles();
    void InitializeResizers();
    void UpdateColors(const platform::Color& color, bool inGame);
    void SetRendererColors(const platform::Color& color, bool inGame);
    // The chain skin: the tube off, links from `objects` (link templates) at `linkScale`. A live rope
    // (inGame) makes its links at once; a template only keeps the setting for the ropes made from it.
    void CreateChainLinks(const std::vector<platform::ObjRef>& objects, const platform::Vec3& linkScale,
                          bool inGame);
    // The tube skin: the chain off, the tube drawn with `material` (a live rope gets its own copy).
    void CreateRopeSkin(const platform::MaterialPtr& material, bool inGame);
    bool IsChain() const;
    void GetSmaller();
    void Finish();
    void StopControlAndGetack();
    platform::Task ColorAnimation();
    // The next handle for the animated build (rod none), or the lowest handle of this rope on `rod` that is
    // at the top of the rope's handles there. Null (with "Handle Error") when none fits.
    platform::GameObject* NextHandle(Rod* rod);

    // Position of `handle` among Handles, or -1.
    int HandleIndexOf(const platform::GameObject* handle) const;
    // The look `handle` shows now (its locked look while its slot is locked, else its normal look), or null.
    platform::GameObject* ShownLook(const platform::GameObject* handle) const;
    // The rope owning a handle object: the Rope on its nearest ancestor that has one.
    static Rope* Owner(const platform::GameObject* handle);
    bool IsColorAnimating() const;
    // The body tint last applied (what the tube shows).
    const platform::Color& BodyColor() const { return mBodyColor; }
    int LastGivenIndex() const { return mLastGivenIndex; }
    // Where the last finish sequence put its puff (0.88 x handle 0's position).
    const platform::Vec3& PuffPosition() const { return mPuffPosition; }

    void LateUpdate() override;
    void OnCloned(const platform::CloneMap& map) override;

  private:
    // Poses each handle's looks for drawing: they hang from a pivot under the handle, made at the first
    // draw, which stands at the handle's pose between the last two fixed steps. The handle itself stays
    // where the game put it, and the looks keep the local poses the game gives them. No actor: the pivots
    // line up with their handles.
    void DrawHandles(const RopeActorComponent* actor, float alpha);

    int mLastGivenIndex = -1;
    platform::TaskHandle mColorAnimationRoutine;
    platform::RopeSolver* mSolver = nullptr;
    LevelManager* mLevelManager = nullptr;
    platform::Color mBodyColor;
    platform::Vec3 mPuffPosition{0};
    std::vector<platform::Vec3> mLine;
    std::vector<platform::ObjRef> mDrawnHandles;  // per handle, the pivot of its looks
};
