/*
 * Gives the gameplay states their shared tools: finding what the pointer is on, refusing a move,
 * and reaching the partners in mLinks. Initialize has to run before the rest, since the lookups
 * read mLinks and yield null while a link is unset. A pick tries an exact physics ray first and
 * falls back to the distance on screen. A refusal gathers the pieces to shake here and leaves the
 * shaking to GameplayStateMachine.
 */
#include "gameplay/GameplayState.h"

#include <algorithm>
#include <limits>

#include "base/Constants.h"
#include "base/VibrationsManager.h"
#include "base/looks/LockMark.h"
#include "gameplay/GameplayStateMachine.h"
#include "gameplay/InputManager.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "puzzle/LevelManager.h"
#include "puzzle/PhysicsCollider.h"
#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeCollisionManager.h"
#include "puzzle/RopeController.h"
#include "tutorial/TutorialManager.h"

using namespace platform;

// The links are copied, so later changes to the caller's struct do not reach the state.
// GameStateMachine stays null when the owning machine is of another type.
void GameplayState::Initialize(const GameplayLinks& links) {
    mLinks = links;
    mInitialized = true;
    GameStateMachine = dynamic_cast<GameplayStateMachine*>(Machine());
}

// A missing camera or physics gives the same empty result as a ray that hits nothing.
std::optional<PuzzleRayHit> GameplayState::CastPointerRay(uint32_t layerMask) const {
    const Camera* camera = Camera::Main(GetWorld());
    GameObject* root = mLinks.SolverRoot.Get();
    PuzzlePhysics* physics = root ? root->GetComponent<PuzzlePhysics>() : nullptr;
    if (!camera || !physics) return std::nullopt;
    const Ray ray = camera->ScreenPointToRay(Input::Instance().PointerPosition());
    return physics->Raycast(ray.origin, ray.direction, 50, layerMask);
}

namespace {
constexpr float kReachPixels = 44;
constexpr float kReachWidth = 540, kReachHeight = 960;

// Projects `p` on the segment and clamps to its ends. For a = (0, 0), b = (10, 0), p = (13, 4), t
// is 130 / 100, clamped to 1, and the distance to (10, 0) is 5. A segment of no length counts as
// the point `a`, which avoids a division by zero.
float DistanceToSegment(const Vec2& p, const Vec2& a, const Vec2& b) {
    const Vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + t * ab));
}
}  // namespace

// The tighter side sets the scale: 1080 x 1200 gives min(2, 1.25) = 1.25, so 55 px.
float FingerReachPixels(int screenWidth, int screenHeight) {
    const float scale = std::min(static_cast<float>(screenWidth) / kReachWidth,
                                 static_cast<float>(screenHeight) / kReachHeight);
    return kReachPixels * std::max(1.0f, scale);
}

Rod* NearestRodOnScreen(const Camera& camera, const std::vector<Ref<Rod>>& rods, const Vec2& screen,
                        float reach) {
    Rod* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const Ref<Rod>& ref : rods) {
        Rod* rod = ref.Get();
        if (!rod || !rod->Object().ActiveInHierarchy()) continue;
        for (const PhysicsCollider* c : rod->Object().GetComponentsInChildren<PhysicsCollider>()) {
            // A rod may carry colliders for other purposes; the layers are a bit mask, and only
            // those with the rod bit can be picked.
            if ((c->Def.layers & Constants::RodLayer) == 0) continue;
            Vec3 a, b;
            float radius = 0;
            c->CapsuleEnds(a, b, radius);
            const Vec3 sa = camera.WorldToScreenPoint(a), sb = camera.WorldToScreenPoint(b);
            if (sa.z <= 0 || sb.z <= 0) continue;  // behind the camera
            const float d = DistanceToSegment(screen, {sa.x, sa.y}, {sb.x, sb.y});
            // The strict comparison keeps the earlier rod on a tie, while a distance of exactly
            // `reach` still counts.
            if (d <= reach && d < bestDistance) {
                best = rod;
                bestDistance = d;
            }
        }
    }
    return best;
}

Rod* GameplayState::RodUnderPointer() const {
    // A ray hit settles the search, even when the object hit has no Rod above it and the result is
    // null.
    if (auto hit = CastPointerRay(Constants::RodLayer)) return hit->object->GetComponentInParent<Rod>();
    // A fingertip is wider than a rod: a tap that misses every rod still chooses the one just beside it.
    const Camera* camera = Camera::Main(GetWorld());
    const LevelManager* levels = Levels();
    if (!camera || !levels) return nullptr;
    return NearestRodOnScreen(*camera, levels->Rods, Input::Instance().PointerPosition(),
                              FingerReachPixels(camera->PixelWidth(), camera->PixelHeight()));
}

// The pieces to shake depend on the reason, and any of them may be missing. The refusal is still
// passed to the machine with an empty list, so it is counted and reported even when nothing can
// shake.
void GameplayState::RefuseMove(Refusal why, Rod* rod) {
    if (why == Refusal::FullRod) PlayWarning();
    std::vector<GameObject*> shaken;
    // Only a locked handle sets this; the other refusals shake without a flash.
    MeshRenderer* flash = nullptr;
    switch (why) {
        case Refusal::LockedHandle:
            if (GameObject* lock = rod ? rod->LockMark() : nullptr) {
                shaken.push_back(lock);
                flash = looks::LockPadlock(*lock);
            }
            break;
        case Refusal::FullRod:
            if (rod) shaken = rod->DrawnPieces();
            break;
        case Refusal::NothingThere: {
            const RopeController* controller = Controller();
            GameObject* handle =
                controller && controller->MoveData ? controller->MoveData->HandleObject() : nullptr;
            const Rope* rope = Rope::Owner(handle);
            if (GameObject* look = rope ? rope->ShownLook(handle) : nullptr) shaken.push_back(look);
            break;
        }
    }
    // Across the screen, along the board.
    Vec3 across(1, 0, 0);
    if (const Camera* camera = Camera::Main(GetWorld())) {
        const Vec3 r = camera->Object().Right();
        // Dropping y keeps the shake level with the board. A camera whose right vector is almost
        // vertical leaves nearly nothing in x and z, so the world x axis stays in use.
        if (std::abs(r.x) + std::abs(r.z) > 1e-4f) across = Vec3(r.x, 0, r.z);
    }
    std::vector<RefusalShake::Piece> pieces;
    for (GameObject* o : shaken) pieces.push_back({o, o->LocalPosition()});
    if (GameStateMachine) GameStateMachine->ShowRefusal(why, pieces, flash, across);
    // Comes last, so a listener that asks the machine for its refusal counts finds this one
    // included.
    if (mLinks.MoveRefused) mLinks.MoveRefused(why);
}

// Without an input manager the pointer reads as idle, so the states see no press.
KeyState GameplayState::Key() const {
    InputManager* input = mLinks.InputManager.Get();
    return input ? input->CurrentKeyState() : KeyState::None;
}

RopeController* GameplayState::Controller() const {
    return mLinks.RopeController.Get();
}

LevelManager* GameplayState::Levels() const {
    return mLinks.LevelManager.Get();
}

RopeCollisionManager* GameplayState::Collisions() const {
    return mLinks.CollisionManager.Get();
}

TutorialManager* GameplayState::Tutorial() const {
    return mLinks.TutorialManager.Get();
}

// Does nothing until there is a collision manager with a solver.
void GameplayState::SetSimulation(bool on) const {
    if (RopeCollisionManager* c = Collisions(); c && c->Solver) c->Solver->SetEnabled(on);
}

// The haptic and the sound are independent: a missing manager silences only its own half.
void GameplayState::PlayActionMaded(Sound sound) const {
    if (VibrationsManager* haptics = mLinks.VibrationsManager.Get()) haptics->PlayActionMaded();
    if (SoundManager* sounds = mLinks.SoundManager.Get()) sounds->Play(sound);
}

void GameplayState::PlayWarning() const {
    if (VibrationsManager* haptics = mLinks.VibrationsManager.Get()) haptics->PlayWarning();
}

// CurrentLevel counts from zero, so 0 is reported as level 1, which is also the answer without a
// level manager.
int GameplayState::LevelNumber() const {
    const LevelManager* levels = Levels();
    return levels ? levels->CurrentLevel + 1 : 1;
}
