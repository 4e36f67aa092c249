/*
 * Decides which rod the player may lift from or drop on during two scripted lessons, and moves the
 * guides to match. Initialize comes first, since it supplies the level manager, the done flags and
 * the authored label opacities. CheckTutorialLevelStart then either shows the first lesson's
 * guides or starts the second lesson's opening as a coroutine. From there SelectStateTutorial
 * answers lifts and TargetingState answers drops, both from the same done and playable flags.
 * During the opening mInputClosed refuses lifts, until the routine ends or ResetObjects clears it.
 */
#include "tutorial/TutorialManager.h"

#include <tuple>
#include <utility>
#include <vector>

#include "base/Constants.h"
#include "base/Controls.h"
#include "base/Prefs.h"
#include "platform/input/Screen.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/ui/Ui.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"

using namespace platform;

namespace {
constexpr int kFirstLessonLevel = 0;
constexpr int kHardLessonLevel = 6;

// Every object in `root` and below that draws an image or a label, inactive ones included, in hierarchy
// order.
void CollectGraphics(const GameObject& root, std::vector<ObjRef>& out) {
    // One entry per object, even if it has both an image and a label, so a fade waits once for it
    // in each pass.
    if (root.GetComponent<Image>() || root.GetComponent<Text>())
        out.emplace_back(const_cast<GameObject*>(&root));
    for (ObjectId id : root.Children())
        if (GameObject* c = root.GetWorld().Get(id)) CollectGraphics(*c, out);
}

int GraphicCount(const GameObject* root) {
    std::vector<ObjRef> g;
    if (root) CollectGraphics(*root, g);
    return static_cast<int>(g.size());
}

// A faded graphic and the authored opacity of a label's outline and shadow, which fade with it.
struct Faded {
    ObjRef object;
    float outline = 0, shadow = 0;
};

void SetAlpha(const Faded& g, float alpha) {
    GameObject* o = g.object.Get();
    // A fade spans many frames, so an object may be gone by its turn; it is then passed over.
    if (!o) return;
    if (Image* i = o->GetComponent<Image>()) i->color.a = alpha;
    if (Text* t = o->GetComponent<Text>()) {
        t->color.a = alpha;
        // The outline keeps its share of the label's opacity: authored at 0.5, it gets 0.2 when
        // alpha is 0.4.
        t->outlineColor.a = g.outline * alpha;
        t->shadowColor.a = g.shadow * alpha;
    }
}
}  // namespace

int TutorialManager::CurrentLevel() const {
    // -1 equals neither lesson level, so without a level manager both lessons are off.
    return mLevelManager ? mLevelManager->CurrentLevel : -1;
}

bool TutorialManager::FirstLessonOn() const {
    return CurrentLevel() == kFirstLessonLevel && !mIsTutorialCompleted && mFirstLessonPlayable;
}

bool TutorialManager::HardLessonOn() const {
    return CurrentLevel() == kHardLessonLevel && !mIsHardVodezTutorialCompleted && mHardLessonPlayable;
}

bool TutorialManager::OpeningRunning() const {
    return GetWorld().IsTaskRunning(mOpening);
}

void TutorialManager::Initialize(LevelManager* levelManager) {
    mLevelManager = levelManager;
    const int level = CurrentLevel();
    mIsTutorialCompleted = level != kFirstLessonLevel;
    if (level != kFirstLessonLevel) mTutorialStep = 1;
    mIsHardVodezTutorialCompleted = Prefs::Store().GetInt(Constants::TutorialString, 0) != 0;
    // Has to be read before the hand is first moved; a later call would take the moved position
    // for the authored one.
    if (RectTransform* hand = mHand.Get()) mHandHome = hand->anchoredPosition;
    // The labels' outline and shadow opacity as laid out: the fades scale them.
    mLabelAlphas.clear();
    // Read once here and not at the start of each fade, because the fades overwrite these values:
    // after a closing fade they would read 0, and the outline could not come back.
    for (const ObjRef& r : {mKnodText, mTutorialArrow, mLetsUntangleItFirst}) {
        std::vector<ObjRef> found;
        if (const GameObject* o = r.Get()) CollectGraphics(*o, found);
        for (const ObjRef& f : found)
            if (const Text* t = f.Get()->GetComponent<Text>())
                mLabelAlphas.emplace_back(f.Id(),
                                          std::pair<float, float>{t->outlineColor.a, t->shadowColor.a});
    }
}

void TutorialManager::StopOpening() {
    World& w = GetWorld();
    // Asked before the task is stopped and its handle cleared, since the last block acts only if
    // an opening was really cut short.
    const bool running = w.IsTaskRunning(mOpening);
    if (running) w.StopTask(mOpening);
    // The fade is a task of its own that the opening only waits for. Left running, it would go on
    // changing the opacities.
    if (w.IsTaskRunning(mFade)) w.StopTask(mFade);
    mOpening = {};
    mFade = {};
    if (running) {
        // The knot text and the message belong to the opening that was cut short.
        Controls::Show(mKnodText.Get(), false);
        Controls::Show(mLetsUntangleItFirst.Get(), false);
    }
}

void TutorialManager::ResetObjects() {
    // Stopped before anything is hidden, or the opening's next step could show a guide again.
    StopOpening();
    if (RectTransform* hand = mHand.Get()) Controls::Show(&hand->Object(), false);
    Controls::Show(mLeftHighlight.Get(), false);
    Controls::Show(mRightHighlight.Get(), false);
    Controls::Show(mTutorialArrow.Get(), false);
    // The opening reopens input only in its last lines, so one that was cut short needs it done
    // here.
    mInputClosed = false;
    // At step 1 the knot lesson's first lift keeps its text and message on screen.
    if (mTutorialStep != 1) {
        Controls::Show(mKnodText.Get(), false);
        Controls::Show(mLetsUntangleItFirst.Get(), false);
    }
}

void TutorialManager::CheckTutorialLevelStart(int level) {
    StopOpening();
    const size_t rods = mLevelManager ? mLevelManager->Rods.size() : 0;
    if (level == kHardLessonLevel) {
        if (mIsHardVodezTutorialCompleted) return;
        // At least four rods, because the lesson uses rods 2 and 3 and counting starts at 0.
        mHardLessonPlayable = rods > 3;
        if (!mHardLessonPlayable) {
            Log::Info("TutorialManager: level 7 has no rods 2 and 3; the knot lesson is skipped");
            return;
        }
        // Closed before the routine starts, so lifts are refused during its wait for the level
        // too.
        mInputClosed = true;
        mOpening = StartTask(*this, HardTutorialRoutine(), "HardTutorialRoutine");
        return;
    }
    if (level == kFirstLessonLevel) {
        mFirstLessonPlayable = rods > 1;
        if (!mFirstLessonPlayable && !mIsTutorialCompleted)
            Log::Info("TutorialManager: level 1 has no rods 0 and 1; the first-move lesson is skipped");
        // When the lesson is done or cannot be played, `show` is false and the calls below hide
        // the hand and the left highlight.
        const bool show = FirstLessonOn();
        if (RectTransform* hand = mHand.Get()) {
            hand->anchoredPosition = mHandHome;  // where the layout put it, unless rod 0 can be pointed at
            Controls::Show(&hand->Object(), show);
            if (show) PlaceAtRod(&hand->Object(), RodNamed(0), 0);
        }
        Controls::Show(mLeftHighlight.Get(), show);
        if (show) PlaceAtRod(mLeftHighlight.Get(), RodNamed(0), 0);
    }
}

bool TutorialManager::SelectStateTutorial(int rodName) {
    if (mInputClosed) return false;
    int allowed = -1;
    if (FirstLessonOn())
        allowed = 0;
    else if (HardLessonOn())
        allowed = 2;
    else
        return true;
    if (rodName != allowed) return false;
    // Clears the old guides before the new step shows its own; the other way round would hide them
    // again. The reset must also see the old step: 1 keeps the knot text and message up, while 2,
    // on a repeated lift, hides them.
    ResetObjects();
    // Each lesson's lift shows that lesson's next step, also when a restart makes the player lift again.
    mTutorialStep = allowed == 0 ? 1 : 2;
    ActivateTutorialStep();
    return true;
}

bool TutorialManager::TargetingState(int rodName) {
    if (FirstLessonOn()) {
        if (rodName != 1) return false;
        FinishTutorial();
        return true;
    }
    if (HardLessonOn()) {
        if (rodName != 3) return false;
        HardTutorialCompleted();
        return true;
    }
    // A new player between the lessons, on levels 1 to 5, gets no reset from a drop; that starts
    // once both lessons are done.
    if (mIsTutorialCompleted && mIsHardVodezTutorialCompleted) ResetObjects();
    return true;
}

void TutorialManager::FinishTutorial() {
    mIsTutorialCompleted = true;
    ResetObjects();
    // TargetingState calls this on level 0 only, so this branch serves other callers that end the
    // tutorial on level 6.
    if (CurrentLevel() == kHardLessonLevel) HardTutorialCompleted();
}

void TutorialManager::HardTutorialCompleted() {
    mIsHardVodezTutorialCompleted = true;
    Prefs::Store().SetInt(Constants::TutorialString, 1);
    ResetObjects();
}

void TutorialManager::NextStep() {
    ResetObjects();
    // Steps past 2 have no guides in ActivateTutorialStep, so advancing further just leaves them
    // hidden.
    ++mTutorialStep;
    ActivateTutorialStep();
}

void TutorialManager::ActivateTutorialStep() {
    if (mTutorialStep == 1) {
        // Lifted from rod 0: drop it on rod 1.
        PointHandAt(1, kStepOneHand);
        Controls::Show(mRightHighlight.Get(), true);
        PlaceAtRod(mRightHighlight.Get(), RodNamed(1), 0);
    } else if (mTutorialStep == 2) {
        // Lifted from rod 2: drop it on rod 3.
        PointHandAt(3, kStepTwoHand);
    }
}

void TutorialManager::PlaceHand(const float (&anchored)[2]) {
    RectTransform* hand = mHand.Get();
    if (!hand) return;
    hand->anchoredPosition = Vec2(anchored[0], anchored[1]);
    Controls::Show(&hand->Object(), true);
}

const Rod* TutorialManager::RodNamed(int rodName) const {
    if (!mLevelManager) return nullptr;
    // Matches the rod's own RodName and not its place in the list; entries whose rod no longer
    // exists are passed over.
    for (const Ref<Rod>& r : mLevelManager->Rods)
        if (const Rod* rod = r.Get(); rod && rod->RodName == rodName) return rod;
    return nullptr;
}

bool TutorialManager::PlaceAtRod(GameObject* guide, const Rod* rod, float pixelsDown) const {
    const Camera* cam = Camera::Main(GetWorld());
    RectTransform* rt = guide ? guide->GetComponent<RectTransform>() : nullptr;
    const Canvas* canvas = guide ? guide->GetComponentInParent<Canvas>() : nullptr;
    if (!rod || !cam || !rt || !canvas) return false;
    const int w = Screen::Width(), h = Screen::Height();
    UiRect now;
    if (!UiScreenRect(*guide, w, h, now)) return false;
    const Vec3 s = cam->WorldToScreenPoint(rod->Object().Position());
    // Turns pixels into canvas units: at scale 2, a target 100 pixels to the right and 50 below
    // moves the anchored position by (50, -25).
    const float scale = canvas->ScaleFactor(w, h);
    // pivot.y counts up from the bottom edge, which is max.y on screen. A guide from y 100 to 200
    // with pivot.y 0.25 has its pivot at 175.
    const Vec2 pivotNow(now.min.x + now.Size().x * rt->pivot.x, now.max.y - now.Size().y * rt->pivot.y);
    const Vec2 target(s.x, s.y + pixelsDown);
    // Screen pixels grow downwards, canvas units upwards.
    rt->anchoredPosition += Vec2((target.x - pivotNow.x) / scale, (pivotNow.y - target.y) / scale);
    return true;
}

void TutorialManager::PointHandAt(int rodName, const float (&fallback)[2]) {
    // The fallback goes first because PlaceAtRod may leave the hand unmoved. When it succeeds, the
    // fallback has no effect on where the hand ends up.
    PlaceHand(fallback);
    if (RectTransform* hand = mHand.Get()) PlaceAtRod(&hand->Object(), RodNamed(rodName), 0);
}

void TutorialManager::HardVodezTutorialSecondStep() {
    Controls::Show(mKnodText.Get(), false);
    RectTransform* hand = mHand.Get();
    if (!hand) return;
    Controls::Show(&hand->Object(), true);
    const Rod* empty = nullptr;
    if (mLevelManager)
        for (const Ref<Rod>& r : mLevelManager->Rods) {
            const Rod* rod = r.Get();
            if (!rod) continue;
            bool any = false;
            // A rod is empty when none of its paths is full, which includes a rod without paths.
            for (const PathPtr& p : rod->Paths) any = any || p->IsFull();
            if (!any) {
                empty = rod;
                break;
            }
        }
    // The first empty rod, 50 pixels lower; with none the hand stays where it is.
    PlaceAtRod(&hand->Object(), empty, 50.0f);
}

Task TutorialManager::HardTutorialRoutine() {
    LevelManager* levels = mLevelManager;
    co_await WaitUntil([levels] { return !levels || levels->LevelCreated; });
    Controls::Show(mKnodText.Get(), true);
    // Each fade is kept in mFade so that StopOpening can reach it. The arrow fades in and out,
    // then the message fades in and stays.
    mFade = StartTask(*this, OpenCloseStep(mTutorialArrow, 0.5f, false), "OpenCloseStep");
    co_await WaitTask(mFade);
    mFade = StartTask(*this, OpenCloseStep(mTutorialArrow, 0.5f, true), "OpenCloseStep");
    co_await WaitTask(mFade);
    mFade = StartTask(*this, OpenCloseStep(mLetsUntangleItFirst, 1.0f, false), "OpenCloseStep");
    co_await WaitTask(mFade);
    mFade = {};
    PointHandAt(2, kOpeningHand);  // lift from rod 2
    mInputClosed = false;
    // With the handle cleared, a later StopOpening finds no opening to cut short and leaves the
    // knot text and message alone.
    mOpening = {};
}

Task TutorialManager::OpenCloseStep(ObjRef step, float sec, bool close) {
    std::vector<Faded> graphics;
    if (GameObject* o = step.Get()) {
        std::vector<ObjRef> found;
        CollectGraphics(*o, found);
        for (const ObjRef& f : found) {
            // The 1s stand for graphics without a recorded label opacity, such as plain images.
            Faded g{f, 1, 1};
            for (const auto& [id, alphas] : mLabelAlphas)
                if (id == f.Id()) std::tie(g.outline, g.shadow) = alphas;
            graphics.push_back(g);
        }
        // A closing fade leaves the object active at opacity 0; ResetObjects is what hides it.
        o->SetActive(true);
    }
    for (int pass = 1; pass <= kFadePasses; ++pass) {
        // Counting from 1 makes the last pass land exactly on the end value: 0.1 up to 1 when
        // opening, 0.9 down to 0 when closing.
        const float t = static_cast<float>(pass) / kFadePasses;
        const float alpha = close ? 1.0f - t : t;
        for (const Faded& g : graphics) {
            SetAlpha(g, alpha);
            // Waits after each graphic and not after each pass, so three graphics take 10 * 3 *
            // 0.05 = 1.5 seconds.
            co_await WaitSeconds(kFadeWait);
        }
    }
    co_await WaitSeconds(sec);
}

float TutorialManager::OpeningSeconds() const {
    const float perGraphic = kFadePasses * kFadeWait;
    const int arrow = GraphicCount(mTutorialArrow.Get());
    const int message = GraphicCount(mLetsUntangleItFirst.Get());
    // Adds up the waits of HardTutorialRoutine, so a change to its hold times has to be made here
    // too. With one graphic in the arrow and one in the message: 1 + 0.5 + 0.5 + 0.5 + 1 = 3.5
    // seconds.
    return 2 * arrow * perGraphic + 0.5f + 0.5f + message * perGraphic + 1.0f;
}

void TutorialManager::OnCloned(const CloneMap& map) {
    // Points the scene references at the clone's own objects; the level manager and the label
    // opacities come from Initialize.
    mHand.Remap(map);
    for (ObjRef* r : {&mKnodText, &mLeftHighlight, &mLetsUntangleItFirst, &mTutorialArrow, &mRightHighlight})
        r->Remap(map);
}
