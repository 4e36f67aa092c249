/*
 * Checks how an Animator switches between named states, by trigger, by direct call or by running
 * on to the next state, and what each animation does to the panel. SetUp builds one small state
 * graph that the tests share. They then move time either with Advance on the animator or with
 * whole world frames, and read the result from the panel's scale, position or opacity group.
 */
#include "UiFixture.h"

using namespace platform;

namespace {

class AnimatorTest : public UiFixture {
  protected:
    // The animator is added to this panel by the next initialiser, so the two members must keep
    // this order.
    GameObject& panel = Element("Panel", nullptr, {0.5f, 0.5f}, {10, 20}, {400, 400});
    Animator& anim = panel.AddComponent<Animator>();
    void SetUp() override {
        // Has to be added first: the animator starts in the first state it was given.
        anim.AddState({"Idle"});
        UiAnimState pulse("Pulse", UiAnimation::ScalePulse, 1.0f, true);
        pulse.amount = 0.1f;
        anim.AddState(pulse);
        UiAnimState enter("Enter", UiAnimation::SlideIn, 0.5f);
        enter.offset = Vec2(0, -300);
        enter.next = "Idle";
        anim.AddState(enter);
        anim.AddState({"Hide", UiAnimation::FadeOut, 0.4f});
        anim.AddTrigger("Show", "Enter");
        anim.AddTrigger("Beat", "Pulse");
    }
};

TEST_F(AnimatorTest, StartsInTheFirstStateAndFollowsTriggers) {
    world.Frame(0.016f);
    EXPECT_EQ(anim.CurrentState(), "Idle");
    EXPECT_TRUE(anim.SetTrigger("Beat"));
    EXPECT_EQ(anim.CurrentState(), "Pulse");
    anim.Advance(0.25f);  // a quarter beat: the top of the pulse
    // The resting scale of 1 plus the amount of 0.1.
    EXPECT_NEAR(panel.LocalScale().x, 1.1f, 1e-4f);
    // An unknown trigger or state name returns false and leaves the current state running.
    EXPECT_FALSE(anim.SetTrigger("Nope"));
    EXPECT_FALSE(anim.Play("Nope"));
    EXPECT_EQ(anim.CurrentState(), "Pulse");
    // Leaving the pulse restores the resting scale.
    anim.Play("Idle");
    EXPECT_NEAR(panel.LocalScale().x, 1.0f, 1e-6f);
}

TEST_F(AnimatorTest, SlideEndsWhereItStartedThenMovesOn) {
    world.Frame(0.016f);
    anim.SetTrigger("Show");
    auto* rt = panel.GetComponent<RectTransform>();
    // The offset applies as soon as the trigger fires, before time moves: (10, 20) + (0, -300) =
    // (10, -280).
    EXPECT_EQ(rt->anchoredPosition, Vec2(10, -280));
    anim.Advance(0.25f);
    EXPECT_GT(rt->anchoredPosition.y, -280);
    EXPECT_LT(rt->anchoredPosition.y, 20);
    // 0.25 + 0.3 = 0.55 s passes the 0.5 s length, so the slide lands exactly on its resting place
    // and goes on to its next state.
    anim.Advance(0.3f);
    EXPECT_EQ(rt->anchoredPosition, Vec2(10, 20));
    EXPECT_EQ(anim.CurrentState(), "Idle");
}

TEST_F(AnimatorTest, FadeDrivesTheOpacityGroupAndADisabledAnimatorHolds) {
    world.Frame(0.016f);
    anim.Play("Hide");
    anim.SetEnabled(false);
    // Half of the 0.4 s fade would pass in this frame; a disabled animator must not use it, so
    // alpha stays at 1.
    world.Frame(0.2f);
    // The test adds no CanvasGroup itself. ASSERT stops here on null, before the pointer is used
    // below.
    ASSERT_NE(panel.GetComponent<CanvasGroup>(), nullptr);
    EXPECT_FLOAT_EQ(panel.GetComponent<CanvasGroup>()->alpha, 1.0f);
    anim.SetEnabled(true);
    world.Frame(0.5f);
    EXPECT_FLOAT_EQ(panel.GetComponent<CanvasGroup>()->alpha, 0.0f);
}

}  // namespace
