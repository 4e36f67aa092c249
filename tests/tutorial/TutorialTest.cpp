// The two lessons played through the headless game on their own level folder: index 0 has rods 0, 1 and 2
// with one rope from rod 0 to rod 1; index 6 has rods 0 to 3 with one rope on rods 2 and 3.

#include "platform/render/Camera.h"
#include "platform/ui/Ui.h"
#include "puzzle/PuzzleGame.h"

using namespace platform;

namespace {

// Fixture for driving one headless game at a time. The helpers look things up through the current
// world and the GameManager instance, so call them only after the game has started.
class Lessons : public ::testing::Test {
  protected:
    // Console logging is a static switch shared by the whole test program, so TearDown has to turn
    // it back on for the tests that follow.
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }

    // Replaces the game held by the fixture, so a reference returned by an earlier call dangles
    // afterwards. savedLevel is a zero-based index and has to be set before Start, which the tests
    // call themselves.
    PuzzleGame& Game(const std::string& name, int savedLevel = -1,
                     const std::string& folder = "tutorial_levels") {
        game = std::make_unique<PuzzleGame>(name, folder);
        game->savedLevel = savedLevel;
        return *game;
    }
    TutorialManager& Tutorial() const { return *GameManager::Instance()->TutorialManager; }
    GameObject& Guide(const std::string& path) const {
        return *World::Current()->Find("Canvas/Tutorial/" + path);
    }
    bool Shown(const std::string& path) const { return Guide(path).ActiveInHierarchy(); }
    // Lifted and Idle show whether a tap was accepted: a refused lift leaves SelectState in place,
    // and a refused drop leaves TargetingState.
    bool Lifted() const { return game->InState(game->Machine().TargetingState); }
    bool Idle() const { return game->InState(game->Machine().SelectState); }
    // How far (pixels) a guide's pivot is from rod k's screen point.
    float Off(const std::string& path, int k) const {
        GameObject& o = Guide(path);
        const RectTransform& rt = *o.GetComponent<RectTransform>();
        UiRect r;
        EXPECT_TRUE(UiScreenRect(o, 1080, 1920, r));
        // Screen y grows downwards while pivot.y counts from the rect's lower edge, hence the
        // subtraction from max.y. A rect from y 100 to 200 with pivot.y 0.25 has its pivot at 200
        // - 25 = 175.
        const Vec2 pivot(r.min.x + r.Size().x * rt.pivot.x, r.max.y - r.Size().y * rt.pivot.y);
        const Vec3 s =
            Camera::Main(*World::Current())->WorldToScreenPoint(game->RodAt(k).Object().Position());
        return glm::distance(pivot, Vec2(s.x, s.y));
    }
    // Runs the game for `settle` seconds after the command, so the state read next is the one the
    // tap led to.
    void Tap(int rod, double settle = 0.6) {
        game->Do("tap-rod " + std::to_string(rod));
        game->Run(settle);
    }
    size_t Passed() const { return game->Count("level_completed"); }

    std::unique_ptr<PuzzleGame> game;
};

TEST_F(Lessons, TheFirstLevelLiftsOnlyFromRodZeroAndDropsOnlyOnRodOne) {
    PuzzleGame& g = Game("first");
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    EXPECT_FALSE(Tutorial().IsTutorialCompleted());
    EXPECT_EQ(Tutorial().TutorialStep(), 0);
    EXPECT_TRUE(Shown("HandSpace/Hand"));
    EXPECT_TRUE(Shown("HandSpace/LeftHighlight"));
    EXPECT_LT(Off("HandSpace/LeftHighlight", 0), 2.0f) << "the highlight sits on rod 0";

    // Rod 1 holds the rope's other handle, so only the lesson's rule can refuse it; rod 2 is empty
    // and would refuse in any case.
    Tap(1);
    EXPECT_TRUE(Idle()) << "rod 1 is not the lesson's rod";
    Tap(2);
    EXPECT_TRUE(Idle()) << "rod 2 has nothing to lift";
    Tap(0);
    ASSERT_TRUE(Lifted());
    EXPECT_EQ(Tutorial().TutorialStep(), 1);
    EXPECT_FALSE(Shown("HandSpace/LeftHighlight"));
    EXPECT_TRUE(Shown("HandSpace/RightHighlight"));
    EXPECT_TRUE(Shown("HandSpace/Hand"));
    EXPECT_LT(Off("HandSpace/RightHighlight", 1), 2.0f) << "the drop target is shown";
    EXPECT_LT(Off("HandSpace/Hand", 1), 2.0f) << "the hand points at rod 1";

    Tap(2, 1.0);
    EXPECT_TRUE(Lifted()) << "rod 2 has room but is not the lesson's target";
    EXPECT_EQ(Passed(), 0u);
    Tap(1, 2.0);
    // An ASSERT, because the next line indexes the first event. The event's level is one-based:
    // index 0 reports 1.
    ASSERT_EQ(Passed(), 1u);
    EXPECT_EQ(g.game.Events("level_completed")[0]["level"], 1);
    EXPECT_TRUE(Tutorial().IsTutorialCompleted());
    EXPECT_FALSE(Tutorial().IsHardVodezTutorialCompleted());
    for (const char* guide : {"HandSpace/Hand", "HandSpace/LeftHighlight", "HandSpace/RightHighlight"})
        EXPECT_FALSE(Shown(guide)) << guide;

    // Played again before the knot lesson, the first level has no rules left: any rod lifts.
    GameManager::Instance()->Restart();
    g.Run(1.0);
    // The same tap was refused at the start of this test, so the lift can only come from the rules
    // having ended.
    Tap(1);
    EXPECT_TRUE(Lifted()) << "the first lesson's rules end with the first lesson";
}

TEST_F(Lessons, TheKnotLessonOpensThenGuidesOneMoveAndIsStored) {
    PuzzleGame& g = Game("knot", 6);
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    ASSERT_EQ(g.Levels().CurrentLevel, 6);
    EXPECT_EQ(Tutorial().TutorialStep(), 1) << "a start on the knot level counts the first lesson as done";
    EXPECT_TRUE(Tutorial().InputClosed());
    EXPECT_TRUE(Shown("KnodText"));
    // Arrow (one label) in and out, then the message (card and label): 0.5 s a graphic, the holds between.
    const float opening = Tutorial().OpeningSeconds();
    // The sum is 4.0 s, from which the waits below are derived.
    EXPECT_FLOAT_EQ(opening, 0.5f + 0.5f + 0.5f + 0.5f + 1.0f + 1.0f);

    Tap(2, 0.3);
    Tap(3, 0.3);
    EXPECT_TRUE(Idle()) << "nothing lifts while the opening plays, rod 2 included";
    // Takes off the 0.6 s spent on the two taps, two frames of 1/60 s and a margin of 0.1 s: 4.0 -
    // 0.6 - 0.033 - 0.1 = 3.267 s. That stops just short of the end, and the 0.2 s run below
    // crosses it.
    g.Run(opening - 0.6 - 2.0 / 60 - 0.1);
    EXPECT_TRUE(Tutorial().InputClosed());
    g.Run(0.2);
    ASSERT_FALSE(Tutorial().InputClosed());
    EXPECT_TRUE(Shown("HandSpace/Hand"));
    EXPECT_LT(Off("HandSpace/Hand", 2), 2.0f) << "the hand points at rod 2";
    EXPECT_TRUE(Shown("LetsUntangleItFirst"));

    Tap(3);
    EXPECT_TRUE(Idle());
    Tap(2);
    ASSERT_TRUE(Lifted());
    EXPECT_EQ(Tutorial().TutorialStep(), 2);
    EXPECT_TRUE(Shown("KnodText")) << "the first lift keeps the knot text";
    EXPECT_LT(Off("HandSpace/Hand", 3), 2.0f) << "the hand points at rod 3";
    // Had the empty rod 0 taken the handle, the tap on rod 3 would lift the other handle instead
    // of finishing the level, so the pass below also proves this refusal.
    Tap(0, 1.0);
    EXPECT_EQ(Passed(), 0u);
    Tap(3, 2.0);
    ASSERT_EQ(Passed(), 1u);
    EXPECT_EQ(g.game.Events("level_completed")[0]["level"], 7);
    EXPECT_EQ(g.game.app->Prefs().GetInt(Constants::TutorialString, 0), 1);
    EXPECT_TRUE(Tutorial().IsHardVodezTutorialCompleted());
    for (const char* guide : {"HandSpace/Hand", "KnodText", "LetsUntangleItFirst"})
        EXPECT_FALSE(Shown(guide)) << guide;

    // Done and stored: the next run on level 7 opens nothing and allows every rod.
    g.game.Stop();
    // Restarts the same PuzzleGame, so the stored value has to outlive Stop. Rod 3 is the rod that
    // the lesson refused to lift from above.
    ASSERT_TRUE(g.Start());
    EXPECT_FALSE(Tutorial().InputClosed());
    EXPECT_FALSE(Tutorial().OpeningRunning());
    Tap(3);
    EXPECT_TRUE(Lifted());
}

TEST_F(Lessons, ARestartDuringTheOpeningStartsItOverOnce) {
    PuzzleGame& g = Game("restart", 6);
    ASSERT_TRUE(g.Start());
    const float opening = Tutorial().OpeningSeconds();
    g.Run(1.7);  // into the message's fade
    ASSERT_TRUE(Tutorial().OpeningRunning());
    g.Do("click RestartButton");
    ASSERT_TRUE(g.Levels().LevelCreated);
    EXPECT_TRUE(Tutorial().InputClosed()) << "the new opening closes the input again";
    // The first opening would have ended after `opening` seconds from the start: it was stopped, not left to
    // open the input early.
    g.Run(opening - 0.2);
    // The first opening had about 4.0 - 1.7 = 2.3 s left at the restart, so it would have ended
    // within this 3.8 s run. The tap below brings the new one to about 3.9 s, and the 0.4 s run
    // takes it past 4.0 s.
    EXPECT_TRUE(Tutorial().InputClosed());
    Tap(2, 0.1);
    EXPECT_TRUE(Idle());
    g.Run(0.4);
    EXPECT_FALSE(Tutorial().InputClosed());
    EXPECT_FALSE(Tutorial().OpeningRunning());
    Tap(2);
    EXPECT_TRUE(Lifted());
}

// A jump to "7" lands on index 6 and must store the knot lesson as done; a jump to "1" lands on
// index 0 and must finish the first lesson only. Each case then lifts from a rod which that
// level's lesson would refuse.
TEST_F(Lessons, TheDebugLevelJumpMarksTheLessonsDone) {
    const struct {
        const char* level;  // as the debug panel shows it (CurrentLevel + 1)
        bool knotStored;
        int lift;  // a rod the lesson would refuse
    } cases[] = {{"7", true, 3}, {"1", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        PuzzleGame& g = Game(std::string("jump") + c.level);
        ASSERT_TRUE(g.Start());
        g.Do(std::string("set \"Level Options.Level\" ") + c.level);
        // One second is much shorter than the 4.0 s opening, so open input afterwards means that
        // no opening played, not that it had already ended.
        g.Run(1.0);
        EXPECT_TRUE(Tutorial().IsTutorialCompleted());
        EXPECT_EQ(Tutorial().IsHardVodezTutorialCompleted(), c.knotStored);
        EXPECT_EQ(g.game.app->Prefs().GetInt(Constants::TutorialString, 0), c.knotStored ? 1 : 0);
        EXPECT_FALSE(Tutorial().InputClosed());
        Tap(c.lift);
        EXPECT_TRUE(Lifted());
        // Without this, the next Game call would construct the new game before the assignment
        // destroyed the old one, and the two would overlap.
        game.reset();
    }
}

TEST_F(Lessons, AKnotLevelWithoutRodsTwoAndThreeSkipsTheLesson) {
    PuzzleGame& g = Game("skip", 6, "order_levels");
    // The capture has to exist before Start, during which the message is logged.
    LogCapture log;
    ASSERT_TRUE(g.Start());
    EXPECT_TRUE(log.Contains("TutorialManager: level 7 has no rods 2 and 3; the knot lesson is skipped"));
    EXPECT_FALSE(Tutorial().InputClosed());
    Tap(1);
    ASSERT_TRUE(Lifted());
    Tap(0, 2.0);
    EXPECT_EQ(Passed(), 1u) << "the level can be played";
    EXPECT_EQ(g.game.app->Prefs().GetInt(Constants::TutorialString, 0), 0) << "the lesson was not done";
}

TEST_F(Lessons, TheSecondKnotScreenPointsAtTheFirstEmptyRodOrLeavesTheHand) {
    PuzzleGame& g = Game("second", 6);
    ASSERT_TRUE(g.Start());
    g.Run(Tutorial().OpeningSeconds() + 0.5);
    // Called directly, since the one-move lesson does not lead to this screen.
    Tutorial().HardVodezTutorialSecondStep();
    EXPECT_FALSE(Shown("KnodText"));
    EXPECT_TRUE(Shown("HandSpace/Hand"));
    // Off gives a distance without a direction; the two bounds are 50 pixels with the same 2 pixel
    // tolerance as the other checks.
    EXPECT_LT(Off("HandSpace/Hand", 0), 52.0f);
    EXPECT_GT(Off("HandSpace/Hand", 0), 48.0f) << "50 pixels below rod 0, the first empty rod";

    // Rods 0 and 1 of the one-rope level both hold a handle.
    game = std::make_unique<PuzzleGame>("full", std::initializer_list<std::string>{"000_one_rope.json"});
    // The assignment above destroyed the game behind `g`, so everything from here on goes through
    // `game`.
    ASSERT_TRUE(game->Start());
    const Vec2 before = Guide("HandSpace/Hand").GetComponent<RectTransform>()->anchoredPosition;
    Tutorial().HardVodezTutorialSecondStep();
    EXPECT_EQ(Guide("HandSpace/Hand").GetComponent<RectTransform>()->anchoredPosition, before);
}

}  // namespace
