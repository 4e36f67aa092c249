#pragma once
// Draws a rope as a chain of link objects made from link templates, posed every frame from the rope solver's
// link poses (each link turned a quarter about the rope from the one before, as a chain hangs).
//
//   chain.SetLinkTemplates({&ovalLink}, {0.09f, 0.09f, 0.09f});
//   chain.CreateLinkInstances(actor);   // links for the rope's rest length; replaces the old ones
//   chain.UpdateRenderer(actor);        // poses them along the rope as it is now
//   chain.UpdateRenderer(actor, alpha); // ... or between the last two fixed steps (Clock::stepAlpha)
//
// Link j is made from template j % count, so two templates alternate (a link, a bead, a link ...). A template
// is authored one unit long along its local +z; links follow each other at `linkPitch` of that length, so
// neighbours overlap and read as interlocked. The links are children of this object: they hide, show and go
// with the rope.

#include <vector>

#include "platform/render/Material.h"
#include "platform/rope/RopeTypes.h"
#include "platform/scene/World.h"

class RopeActorComponent;

class ChainRenderer : public platform::ComponentT<ChainRenderer> {
  public:
    static constexpr std::string_view kTypeName = "ChainRenderer";

    // Along the rope, one link every linkPitch x the template's length x linkScale.z.
    float linkPitch = 0.72f;

    void SetLinkTemplates(std::vector<platform::ObjRef> templates, const platform::Vec3& linkScale);
    const std::vector<platform::ObjRef>& LinkTemplates() const { return mTemplates; }
    const platform::Vec3& LinkScale() const { return mLinkScale; }

    // Makes one link for every pitch of the rope's rest length, replacing the links made before unless they
    // came from the same templates and scale. Each rope gets its own copy of every template's material, so
    // tinting one rope's links leaves the others alone.
    void CreateLinkInstances(const RopeActorComponent& actor);
    // Poses the links along the rope; does nothing before CreateLinkInstances. Below alpha 1, each link
    // stands alpha of the way from its pose before the last fixed step to its pose after it (see
    // RopeActorComponent::HasPreviousStep); at 1, or with no previous step, where the rope is now.
    void UpdateRenderer(const RopeActorComponent& actor, float alpha = 1);
    // Before a solver step, from the rope actor: the link poses of the state the step starts from.
    void KeepStepPoses(const RopeActorComponent& actor);
    // The links made, in order along the rope; an entry reads as gone once its object is destroyed.
    const std::vector<platform::ObjRef>& LinkInstances() const { return mLinks; }
    void DestroyLinkInstances();

    void OnCloned(const platform::CloneMap& map) override;

  private:
    std::vector<platform::ObjRef> mTemplates;
    platform::Vec3 mLinkScale{1, 1, 1};
    std::vector<platform::ObjRef> mLinks;
    std::vector<platform::Vec3> mBaseScales;     // each link's template scale, multiplied by the pose's
    std::vector<platform::RopeLinkPose> mPoses;  // scratch, capacity kept
    std::vector<platform::RopeLinkPose> mPreviousPoses;  // before the last step, capacity kept
    // What the links were made from, so the same skin put on again keeps them.
    std::vector<platform::ObjectId> mBuiltFrom;
    platform::Vec3 mBuiltScale{0};
};
