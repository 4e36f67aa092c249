/*
 * Builds a row of link objects for a rope and moves them to follow it. CreateLinkInstances asks
 * the rope actor how many links fit and clones the templates; UpdateRenderer asks the same actor
 * for that many poses and writes them to the links. KeepStepPoses stores the poses that
 * UpdateRenderer blends from. mLinks and mBaseScales run in parallel, one entry per link, so they
 * are filled and cleared together.
 */
#include "puzzle/ChainRenderer.h"

#include <algorithm>

#include "platform/render/MeshRenderer.h"
#include "platform/rope/RopeSolver.h"
#include "puzzle/RopeActorComponent.h"

using namespace platform;

namespace {
// q and -q are the same rotation, so b is negated when the two lie on opposite sides; the blend
// then takes the shorter way round. A straight mix of unit quaternions comes out shorter than 1,
// hence the normalize.
Quat Nlerp(const Quat& a, Quat b, float t) {
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(a * (1 - t) + b * t);
}
}  // namespace

void ChainRenderer::SetLinkTemplates(std::vector<ObjRef> templates, const Vec3& linkScale) {
    mTemplates = std::move(templates);
    mLinkScale = linkScale;
}

void ChainRenderer::DestroyLinkInstances() {
    for (const ObjRef& l : mLinks)
        if (GameObject* o = l.Get()) {
            o->SetActive(false);
            GetWorld().Destroy(o);
        }
    mLinks.clear();
    mBaseScales.clear();
    mBuiltFrom.clear();
    mPreviousPoses.clear();
}

void ChainRenderer::CreateLinkInstances(const RopeActorComponent& actor) {
    std::vector<const GameObject*> templates;
    for (const ObjRef& t : mTemplates)
        if (const GameObject* o = t.Get()) templates.push_back(o);
    // With no live template or no actor the count is 0, which fails the test below and removes the
    // links already there.
    const int count =
        templates.empty() || !actor.HasActor() ? 0 : actor.Actor().ChainLinkCount(linkPitch, mLinkScale);
    // The same skin put on again (a store page shown, a colour change) keeps the links it has.
    bool upToDate = count > 0 && static_cast<int>(mLinks.size()) == count && mBuiltScale == mLinkScale &&
                    mBuiltFrom.size() == mTemplates.size();
    for (size_t k = 0; upToDate && k < mTemplates.size(); ++k) upToDate = mBuiltFrom[k] == mTemplates[k].Id();
    // One link destroyed from outside is enough to rebuild the whole row.
    for (const ObjRef& l : mLinks) upToDate = upToDate && l.Get();
    if (upToDate) return;
    DestroyLinkInstances();
    if (count == 0 || Object().IsTemplate()) return;
    mBuiltScale = mLinkScale;
    mBuiltFrom.clear();
    for (const ObjRef& t : mTemplates) mBuiltFrom.push_back(t.Id());
    // One material per template for this rope's links.
    std::vector<MaterialPtr> materials(templates.size());
    for (size_t k = 0; k < templates.size(); ++k)
        if (const MeshRenderer* r = templates[k]->GetComponentInChildren<MeshRenderer>(true))
            materials[k] = CloneMaterial(r->material);
    mLinks.reserve(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j) {
        // Only templates still alive take part: with two of them, links 0 to 4 use 0, 1, 0, 1, 0.
        const size_t k = static_cast<size_t>(j) % templates.size();
        GameObject& link = GetWorld().Instantiate(*templates[k], &Object());
        link.SetName("Link" + std::to_string(j));
        for (MeshRenderer* r : link.GetComponentsInChildren<MeshRenderer>(true)) r->material = materials[k];
        mBaseScales.push_back(templates[k]->LocalScale());
        mLinks.emplace_back(&link);
    }
}

void ChainRenderer::KeepStepPoses(const RopeActorComponent& actor) {
    if (mLinks.empty() || !actor.HasActor()) return;
    actor.Actor().ChainLinks(static_cast<int>(mLinks.size()), mLinkScale, mPreviousPoses);
}

void ChainRenderer::UpdateRenderer(const RopeActorComponent& actor, float alpha) {
    if (mLinks.empty() || !actor.HasActor()) return;
    std::vector<RopeLinkPose>& poses = mPoses;
    actor.Actor().ChainLinks(static_cast<int>(mLinks.size()), mLinkScale, poses);
    if (alpha < 1 && mPreviousPoses.size() == poses.size() && actor.HasPreviousStep()) {
        // A negative alpha counts as 0, the pose before the step. At 0.25, a link that moved from
        // 0 to 0.4 is drawn at 0.1.
        const float t = std::max(alpha, 0.0f);
        for (size_t j = 0; j < poses.size(); ++j) {
            const RopeLinkPose& before = mPreviousPoses[j];
            poses[j].position = glm::mix(before.position, poses[j].position, t);
            poses[j].rotation = Nlerp(before.rotation, poses[j].rotation, t);
            poses[j].scale = glm::mix(before.scale, poses[j].scale, t);
        }
    }
    for (size_t j = 0; j < mLinks.size() && j < poses.size(); ++j) {
        GameObject* link = mLinks[j].Get();
        if (!link) continue;
        link->SetPosition(poses[j].position);
        link->SetRotation(poses[j].rotation);
        // The pose's scale multiplies the template's own scale, not the link's current one, so it
        // does not build up from frame to frame.
        link->SetLocalScale(mBaseScales[j] * poses[j].scale);
    }
}

void ChainRenderer::OnCloned(const CloneMap&) {
    // A copy starts with no links of its own: the template's links (if any) belong to the template.
    mLinks.clear();
    // Links are appended at the end, so entries left here would pair the copy's new links with the
    // wrong scales.
    mBaseScales.clear();
    mBuiltFrom.clear();
    mPreviousPoses.clear();
}
