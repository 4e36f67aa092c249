#pragma once
// The tutorial: the first-move lesson on the first level and the hard-knot lesson on level 7 (CurrentLevel
// 6).
//
// The component moves nothing itself. Before a handle is lifted and before a lifted handle is placed, the
// gameplay states ask it whether the rod the player touched is allowed; it answers and moves its guidance
// (a pointing hand, two highlights, the knot text, an arrow and a message, all laid out in the screen files).
//
//   level 0, first-move lesson not done    lift from rod 0 only, drop on rod 1 only; the drop ends the lesson
//   level 6, hard-knot lesson not done     nothing while the opening plays; then lift from rod 2 only and
//   drop
//                                          on rod 3 only; the drop ends the lesson and stores "VodezTutorial"
//   any other level, or the lesson done    any rod
//
// The hand and the highlights point at the rods through the main camera; the anchored positions below are
// where the hand goes when no rod can be pointed at (no camera, no such rod).
// A lesson whose level lacks the rods it points at is skipped with a log line, so the level can be played.
// The first-move lesson is not stored: a saved level past 0 marks it done at start.

#include <string_view>
#include <utility>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/World.h"

class LevelManager;
class Rod;
namespace platform {
class RectTransform;
}

class TutorialManager : public platform::ComponentT<TutorialManager> {
  public:
    static constexpr std::string_view kTypeName = "TutorialManager";

    // Hand positions when no rod can be pointed at (anchored position of the hand, canvas units).
    static constexpr float kStepOneHand[2] = {260.0f, -209.0f};
    static constexpr float kStepTwoHand[2] = {-272.93f, -465.0f};
    static constexpr float kOpeningHand[2] = {228.32f, 0.0f};
    // The fades of the opening: ten passes, each image and label a little after the one before.
    static constexpr int kFadePasses = 10;
    static constexpr float kFadeWait = 0.05f;  // seconds of game time per graphic and pass

    // ---- Guidance, set in the scene
    platform::Ref<platform::RectTransform> mHand;
    platform::ObjRef mKnodText;
    platform::ObjRef mLeftHighlight;
    platform::ObjRef mLetsUntangleItFirst;
    platform::ObjRef mTutorialArrow;
    platform::ObjRef mRightHighlight;

    // ---- Lesson state
    bool IsTutorialCompleted() const { return mIsTutorialCompleted; }
    bool IsHardVodezTutorialCompleted() const { return mIsHardVodezTutorialCompleted; }
    int TutorialStep() const { return mTutorialStep; }
    // The hard-knot lesson's opening is playing (input closed).
    bool InputClosed() const { return mInputClosed; }
    bool OpeningRunning() const;

    // ---- Called by the game
    // The tutorial sits below the game manager: it is handed the level it guides, never the hub.
    void Initialize(LevelManager* levelManager);
    void CheckTutorialLevelStart(int level);
    void ResetObjects();
    bool SelectStateTutorial(int rodName);
    bool TargetingState(int rodName);
    void FinishTutorial();
    // Bound to the lesson layout, if at all.
    void NextStep();
    void HardVodezTutorialSecondStep();

    // Seconds the opening of the hard-knot lesson takes once the level is built, for the guidance as laid
    // out.
    float OpeningSeconds() const;

    void OnCloned(const platform::CloneMap& map) override;

  private:
    void HardTutorialCompleted();
    void ActivateTutorialStep();
    platform::Task HardTutorialRoutine();
    platform::Task OpenCloseStep(platform::ObjRef step, float sec, bool close);
    void StopOpening();
    void PlaceHand(const float (&anchored)[2]);
    // Shows the hand at `fallback` (anchored), then on rod `rodName` through the main camera when it can.
    void PointHandAt(int rodName, const float (&fallback)[2]);
    // Moves a guide so its pivot sits on the rod's screen point, `pixelsDown` lower. False (unmoved) without
    // the rod, a camera or a canvas.
    bool PlaceAtRod(platform::GameObject* guide, const Rod* rod, float pixelsDown) const;
    const Rod* RodNamed(int rodName) const;
    bool FirstLessonOn() const;
    bool HardLessonOn() const;
    int CurrentLevel() const;

    LevelManager* mLevelManager = nullptr;
    bool mIsTutorialCompleted = false;
    bool mIsHardVodezTutorialCompleted = false;
    int mTutorialStep = 0;
    bool mInputClosed = false;
    // The lesson of the level just built can be played there (its rods exist).
    bool mFirstLessonPlayable = true;
    bool mHardLessonPlayable = true;
    platform::Vec2 mHandHome{0, 0};  // the hand's authored anchored position
    std::vector<std::pair<platform::ObjectId, std::pair<float, float>>> mLabelAlphas;  // outline, shadow
    platform::TaskHandle mOpening;
    platform::TaskHandle mFade;
};
