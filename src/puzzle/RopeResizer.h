#pragma once
// Watches a rope's length every frame: reports an overstretched rope once (until it comes back below the
// limit), and drives the shrink of a finished rope. Sits on the rope actor's object; disabled until
// Initialize, so nothing is reported while a level is being built.

#include <vector>

#include "platform/scene/World.h"

class LevelManager;
class Rope;
class RopeActorComponent;

class RopeResizer : public platform::ComponentT<RopeResizer> {
  public:
    static constexpr std::string_view kTypeName = "RopeResizer";

    float mSpeed = 0.2f;  // growth of the handles' y scale per second during the shrink
    std::vector<platform::ObjRef> Handles;
    float MaxRopeLength = 2.3f;  // world units
    // A finished rope vanishes once it is this short (world units)...
    static constexpr float kVanishLength = 0.3f;
    // ... or this many seconds after its rest length has reached the floor, for a rope wound tight around
    // its rod or caught on another that stops getting shorter above the vanishing length.
    static constexpr float kMostSecondsAtFloor = 0.5f;

    void Initialize(LevelManager* levelManager);
    void GetSmaller() { mGetSmaller = true; }
    bool IsShrinking() const { return mGetSmaller; }
    bool IsWaiting() const { return mWait; }

    void Awake() override { SetEnabled(false); }
    void Update() override;
    void OnCloned(const platform::CloneMap& map) override {
        for (auto& h : Handles) h.Remap(map);
    }

  private:
    bool mWait = false;
    platform::Ref<Rope> mRope;
    platform::Ref<RopeActorComponent> mRopeActor;
    LevelManager* mLevelManager = nullptr;
    bool mGetSmaller = false;
    float mSecondsAtFloor = 0;  // of the shrink, with the rest length at its floor
};
