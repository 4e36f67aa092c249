/*
 * Checks that easing curves hit their end points, and that tweens and sequences change values,
 * fire callbacks and finish in the expected frame. The fixtures own a World and step it by hand
 * with chosen amounts of game and real time, so nothing depends on the wall clock. A tween is
 * created through the world's SceneTweens, set up by chained calls, and then driven by the frames.
 * The sequence tests log a name and a frame number at each completion and compare that log in
 * order. Callbacks capture test locals by reference, so frames must run while those locals are
 * alive.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/scene/World.h"

namespace platform {
namespace {

using ::testing::ElementsAre;

// The frame counts and intermediate values below are worked out from this step, so changing it
// changes them: a 0.1 s tween ends in frame 5.
constexpr float kFrame = 0.02f;

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Eases
// ---------------------------------------------------------------------------------------------------------

struct EaseCase {
    const char* name;
    Ease ease;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EaseCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EaseCase& c, std::ostream* os) {
    *os << c.name;
}

// Feeds both parameterised suites. The names become test name suffixes, so they must be unique and
// hold just letters, digits or underscores.
const EaseCase kEases[] = {{"OutQuad", Ease::OutQuad},
                           {"InBack", Ease::InBack},
                           {"OutBack", Ease::OutBack},
                           {"Linear", Ease::Linear}};

class EaseTest : public ::testing::TestWithParam<EaseCase> {};

// Compared without a tolerance, because a curve that ended a rounding error away from 1 could
// leave a tween just short of its target.
TEST_P(EaseTest, StartsAtZeroAndEndsAtOneExactly) {
    EXPECT_EQ(ApplyEase(GetParam().ease, 0.0f), 0.0f);
    EXPECT_EQ(ApplyEase(GetParam().ease, 1.0f), 1.0f);
    // Outside [0, 1] the fraction is clamped.
    EXPECT_EQ(ApplyEase(GetParam().ease, -0.5f), 0.0f);
    EXPECT_EQ(ApplyEase(GetParam().ease, 1.5f), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Eases, EaseTest, ::testing::ValuesIn(kEases),
                         [](const auto& info) { return std::string(info.param.name); });

// OutQuad is 1 - (1 - t)^2, so t = 0.5 gives 1 - 0.25 = 0.75; Linear returns the fraction itself.
TEST(EaseShapeTest, OutQuadIsTheDefaultShape) {
    EXPECT_FLOAT_EQ(ApplyEase(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(ApplyEase(Ease::Linear, 0.25f), 0.25f);
}

TEST(EaseShapeTest, BackEasesOvershootByTheStandardAmount) {
    // With overshoot s = 1.70158 the back eases reach 10% beyond the range: the classic curve.
    float maxOut = 0, minIn = 0;
    // The extremes lie inside the range, near t = 0.42 for InBack and t = 0.58 for OutBack, so the
    // curves are sampled in steps of 0.001 to find them.
    for (int i = 0; i <= 1000; ++i) {
        maxOut = std::max(maxOut, ApplyEase(Ease::OutBack, i / 1000.0f));
        minIn = std::min(minIn, ApplyEase(Ease::InBack, i / 1000.0f));
    }
    EXPECT_NEAR(maxOut, 1.1f, 0.001f);
    EXPECT_NEAR(minIn, -0.1f, 0.001f);
    // InBack is (s + 1) t^3 - s t^2, at t = 0.5 about 0.3377 - 0.4254 = -0.0877. OutBack is its
    // mirror image, 1 - InBack(1 - t), hence 1.0877.
    EXPECT_NEAR(ApplyEase(Ease::OutBack, 0.5f), 1.0877f, 1e-4f);
    EXPECT_NEAR(ApplyEase(Ease::InBack, 0.5f), -0.0877f, 1e-4f);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Tweens in the frame loop
// ---------------------------------------------------------------------------------------------------------

class TweenTest : public ::testing::Test {
  protected:
    World world;
    // Bound from world, so it must be declared after it: members are initialised in declaration
    // order.
    SceneTweens& tweens = world.Tweens();

    // The two clocks are separate arguments so that a test can hold one still while the other
    // runs.
    void Frames(int n, float game = kFrame, float real = kFrame) {
        for (int i = 0; i < n; ++i) world.Frame(game, real);
    }
};

class TweenEndValueTest : public TweenTest, public ::testing::WithParamInterface<EaseCase> {};

// Values where start + (end - start) * 1 is not exactly end in floats.
TEST_P(TweenEndValueTest, EveryKindEndsExactlyOnItsTarget) {
    const Ease ease = GetParam().ease;
    float value = 0;
    int completed = 0;
    tweens.Float(-3.0f, 0.1f, 0.25f, [&](float v) { value = v; }).SetEase(ease).OnComplete([&] {
        ++completed;
    });

    GameObject& mover = world.Create("mover");
    mover.SetLocalPosition({-3, -7.06542873f, 5.78558731f});
    const Vec3 moveTarget(0.1f, 9.13071251f, -5.55750895f);
    tweens.Move(mover, moveTarget, 0.25f).SetEase(ease);

    // The child is tweened and checked in its parent's space, unlike the mover above, which goes
    // by Position().
    GameObject& parent = world.Create("parent");
    GameObject& local = world.Create("local", &parent);
    local.SetLocalPosition({-3, -6.03797007f, 0});
    const Vec3 localTarget(0.2f, 5.56778431f, 0.3f);
    tweens.LocalMove(local, localTarget, 0.25f).SetEase(ease);

    GameObject& scaled = world.Create("scaled");
    scaled.SetLocalScale({-3, -3, -3});
    const Vec3 scaleTarget(0.1f, 0.2f, 0.3f);
    tweens.Scale(scaled, scaleTarget, 0.25f).SetEase(ease);

    // 0.25 / 0.02 = 12.5, so frame 13 is the first one past the end. The overshoot of 0.01 s must
    // not show in the results.
    Frames(13);  // 0.26 s
    EXPECT_EQ(value, 0.1f);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(mover.Position(), moveTarget);
    EXPECT_EQ(local.LocalPosition(), localTarget);
    EXPECT_EQ(scaled.LocalScale(), scaleTarget);
    EXPECT_EQ(tweens.ActiveCount(), 0u);

    // Further frames show that a finished tween does not complete a second time.
    Frames(3);
    EXPECT_EQ(completed, 1);
}

INSTANTIATE_TEST_SUITE_P(Eases, TweenEndValueTest, ::testing::ValuesIn(kEases),
                         [](const auto& info) { return std::string(info.param.name); });

// 0.1 s takes five frames and adds 10 * 0.02 / 0.1 = 2 per frame, giving 2, 4, 6, 8, 10. The sixth
// frame must not call the setter again, and the start value 0 is never reported.
TEST_F(TweenTest, FollowsTheEaseAlongTheWay) {
    std::vector<float> values;
    tweens.Float(0, 10, 0.1f, [&](float v) { values.push_back(v); }).SetEase(Ease::Linear);
    Frames(6);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_NEAR(values[0], 2.0f, 1e-4f);
    EXPECT_NEAR(values[2], 6.0f, 1e-4f);
    EXPECT_EQ(values[4], 10.0f);
}

TEST_F(TweenTest, LookAtEndsFacingThePoint) {
    GameObject& o = world.Create("o");
    o.SetPosition({1, 0, 0});
    // The direction is target minus position, (0, 0, -5), which normalises to the expected forward
    // of (0, 0, -1).
    tweens.LookAt(o, {1, 0, -5}, 0.1f);
    Frames(5);
    const Vec3 f = o.Forward();
    EXPECT_NEAR(f.x, 0, 1e-5f);
    EXPECT_NEAR(f.y, 0, 1e-5f);
    EXPECT_NEAR(f.z, -1, 1e-5f);
}

TEST_F(TweenTest, DelayHoldsTheValueAndTheStartIsTakenWhenTheTweenBegins) {
    GameObject& o = world.Create("o");
    tweens.LocalMove(o, {10, 0, 0}, 0.1f).SetDelay(0.1f).SetEase(Ease::Linear);
    Frames(3);
    EXPECT_EQ(o.LocalPosition(), Vec3(0, 0, 0));
    o.SetLocalPosition({5, 0, 0});  // moved by something else during the delay
    Frames(3);                      // 0.12 s: the tween began from x = 5
    // The tween is 0.02 s into its 0.1 s, so x = 5 + (10 - 5) * 0.2 = 6. A start taken at creation
    // would give 0 + 10 * 0.2 = 2.
    EXPECT_NEAR(o.LocalPosition().x, 6.0f, 1e-4f);
    Frames(4);
    EXPECT_EQ(o.LocalPosition(), Vec3(10, 0, 0));
}

TEST_F(TweenTest, GameTimeAndRealTimeTweensFollowTheirOwnClock) {
    float game = 0, real = 0;
    tweens.Float(0, 1, 0.1f, [&](float v) { game = v; }).SetEase(Ease::Linear);
    tweens.Float(0, 1, 0.1f, [&](float v) { real = v; }).SetEase(Ease::Linear).SetRealTime();
    // Only real time moves here, so the real-time tween runs its full 0.1 s while the other has
    // not advanced. The next block swaps the clocks.
    Frames(5, /*game=*/0.0f, /*real=*/0.02f);
    EXPECT_EQ(game, 0.0f);
    EXPECT_EQ(real, 1.0f);
    Frames(5, /*game=*/0.02f, /*real=*/0.0f);
    EXPECT_EQ(game, 1.0f);
}

// 0.06 s is three frames, each giving the setter and then OnUpdate. OnComplete follows the third
// pair, and frames 4 and 5 add nothing.
TEST_F(TweenTest, OnUpdateEveryFrameAndOnCompleteOnceAfterTheLastUpdate) {
    std::vector<std::string> calls;
    tweens.Float(0, 1, 0.06f, [&](float) { calls.push_back("set"); })
        .OnUpdate([&] { calls.push_back("update"); })
        .OnComplete([&] { calls.push_back("complete"); });
    Frames(5);
    EXPECT_THAT(calls, ElementsAre("set", "update", "set", "update", "set", "update", "complete"));
}

TEST_F(TweenTest, DelayCallbackRunsOnceAfterItsTime) {
    int frame = 0, calls = 0;
    tweens.Delay(0.1f, [&] {
        ++calls;
        // The frame counter has already moved on to the current frame when callbacks run, so 0.1 s
        // reads as 5 and not 4.
        frame = static_cast<int>(world.Time().frame);
    });
    Frames(10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frame, 5);
}

TEST_F(TweenTest, TweenWhoseTargetIsDestroyedEndsQuietly) {
    GameObject& o = world.Create("o");
    int completed = 0, updates = 0;
    tweens.Move(o, {10, 0, 0}, 0.2f).OnComplete([&] { ++completed; }).OnUpdate([&] { ++updates; });
    GameObject& holder = world.Create("holder");
    float value = 0;
    // A value tween has no object of its own; passing holder's id ties its life to that object, so
    // destroying holder ends it.
    tweens
        .Float(
            0, 1, 0.2f, [&](float v) { value = v; }, holder.Id())
        .OnComplete([&] { ++completed; });
    Frames(2);
    world.Destroy(&o);
    world.Destroy(&holder);
    // Taken after two frames. Any later setter call would move value away from it, just as a late
    // OnUpdate would push updates past 2.
    const float valueAtDestroy = value;
    Frames(20);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(value, valueAtDestroy);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenTest, KillEndsATweenWithOrWithoutCompleting) {
    float a = 0, b = 0;
    int completedA = 0, completedB = 0;
    const TweenId ida =
        tweens.Float(0, 1, 1.0f, [&](float v) { a = v; }).OnComplete([&] { ++completedA; }).Id();
    const TweenId idb =
        tweens.Float(0, 0.3f, 1.0f, [&](float v) { b = v; }).OnComplete([&] { ++completedB; }).Id();
    Frames(2);
    const float aAtKill = a;
    tweens.Kill(ida);
    // Completing happens inside Kill: b jumps to its end value and OnComplete runs before the next
    // frame. The plain kill above leaves a where it was and reports nothing.
    tweens.Kill(idb, /*complete=*/true);
    EXPECT_FALSE(tweens.IsActive(ida));
    EXPECT_FALSE(tweens.IsActive(idb));
    EXPECT_EQ(b, 0.3f);
    EXPECT_EQ(completedB, 1);
    // 1.2 s, longer than either tween would have lasted, so a surviving one would have shown
    // itself.
    Frames(60);
    EXPECT_EQ(a, aAtKill);
    EXPECT_EQ(completedA, 0);
    EXPECT_EQ(completedB, 1);
    tweens.Kill(ida);  // a dead id: nothing
    tweens.Kill(TweenId{});
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Sequences
// ---------------------------------------------------------------------------------------------------------

class SequenceTest : public TweenTest {
  protected:
    std::vector<std::pair<std::string, int>> ends;  // what completed, in which frame

    // With a null setter the tween has just a duration, which is what the timing tests need. The
    // name is captured by value because the callback runs long after the argument is gone.
    TweenRef Step(const std::string& name, float seconds) {
        return tweens.Float(0, 1, seconds, nullptr).OnComplete([this, name] {
            ends.emplace_back(name, static_cast<int>(world.Time().frame));
        });
    }
    std::function<void()> Mark(const std::string& name) {
        return [this, name] { ends.emplace_back(name, static_cast<int>(world.Time().frame)); };
    }
};

// A tween ends in frame end / 0.02, so 0.14 s is frame 7 and 0.22 s is frame 11. The interval
// counts from the latest end so far, i at 0.22, and not from the end of b at 0.2; the callback
// therefore comes at 0.32 s, frame 16. The sequence's own OnComplete follows it in the same frame.
TEST_F(SequenceTest, AppendJoinInsertIntervalAndCallbackPlaceTweensInTime) {
    TweenRef seq = tweens.Sequence();
    seq.Append(Step("a", 0.1f));         // 0.0 .. 0.1
    seq.Append(Step("b", 0.1f));         // 0.1 .. 0.2
    seq.Join(Step("b'", 0.04f));         // 0.1 .. 0.14, with b
    seq.Insert(0.02f, Step("i", 0.2f));  // 0.02 .. 0.22
    seq.AppendInterval(0.1f);            // .. 0.32
    seq.AppendCallback(Mark("callback"));
    seq.OnComplete(Mark("sequence"));
    Frames(30);
    using P = std::pair<std::string, int>;
    EXPECT_THAT(ends, ElementsAre(P{"a", 5}, P{"b'", 7}, P{"b", 10}, P{"i", 11}, P{"callback", 16},
                                  P{"sequence", 16}));
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(SequenceTest, ChildrenEndOnTheirExactValues) {
    GameObject& o = world.Create("o");
    o.SetLocalScale({-3, -3, -3});
    TweenRef seq = tweens.Sequence();
    // The steps end at 0.1 s and 0.17 s. Frame 5 lands on the first end, and frame 9, at 0.18 s,
    // is the first past the second.
    seq.Append(tweens.Scale(o, {0.1f, 0.2f, 0.3f}, 0.1f)).Append(tweens.Scale(o, {0.7f, 0.8f, 0.9f}, 0.07f));
    Frames(5);
    EXPECT_EQ(o.LocalScale(), Vec3(0.1f, 0.2f, 0.3f));  // the first step's end, where the second begins
    Frames(4);
    EXPECT_EQ(o.LocalScale(), Vec3(0.7f, 0.8f, 0.9f));
}

// The delay shifts the child as well: 0.06 + 0.04 = 0.1 s, frame 5. Game time stands still
// throughout, so the child has to take its clock from the sequence.
TEST_F(SequenceTest, SequenceDelayAndRealTimeApplyToTheWhole) {
    TweenRef seq = tweens.Sequence();
    seq.Append(Step("a", 0.04f)).SetDelay(0.06f).SetRealTime();
    Frames(10, /*game=*/0.0f, /*real=*/0.02f);
    using P = std::pair<std::string, int>;
    EXPECT_THAT(ends, ElementsAre(P{"a", 5}));
}

// The lost move keeps its 0.1 s slot, so the next step still ends at 0.14 s, frame 7, and is not
// pulled forward. No "move" entry appears, yet the sequence itself completes.
TEST_F(SequenceTest, ChildWhoseTargetIsGoneEndsQuietlyAndTheRestGoesOn) {
    GameObject& o = world.Create("o");
    TweenRef seq = tweens.Sequence();
    seq.Append(tweens.LocalMove(o, {1, 0, 0}, 0.1f).OnComplete(Mark("move")));
    seq.Append(Step("after", 0.04f));
    seq.OnComplete(Mark("sequence"));
    Frames(2);
    world.Destroy(&o);
    Frames(20);
    using P = std::pair<std::string, int>;
    EXPECT_THAT(ends, ElementsAre(P{"after", 7}, P{"sequence", 7}));
}

TEST_F(SequenceTest, KillingTheSequenceStopsItsChildren) {
    float v = 0;
    TweenRef seq = tweens.Sequence();
    seq.Append(tweens.Float(0, 1, 0.2f, [&](float x) { v = x; }).OnComplete(Mark("child")));
    seq.OnComplete(Mark("sequence"));
    Frames(2);
    const float atKill = v;
    // Killed by the sequence's id alone. Neither the child's nor the sequence's OnComplete may run
    // afterwards, and v must stay as it was.
    tweens.Kill(seq.Id());
    Frames(20);
    EXPECT_EQ(v, atKill);
    EXPECT_TRUE(ends.empty());
}

}  // namespace
}  // namespace platform
