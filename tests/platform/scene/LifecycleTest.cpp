/*
 * Pins down which lifecycle calls a component gets, in what order and in which frame, as objects
 * are created, switched on and off, moved to another parent and destroyed. Most tests follow one
 * pattern: attach Probes that log "name.Call", change something, perhaps run a frame, then compare
 * what Take returns with the exact list expected. Take also empties the log, so each comparison
 * covers only what happened since the one before. The last test instead counts the calls made
 * while a whole World is torn down, using static counters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/scene/Probe.h"
#include "platform/scene/World.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using testing::EventLog;
using ::testing::IsEmpty;
using testing::Probe;

// A frame of exactly this length runs one fixed step, which is why the lists below hold one
// FixedUpdate per component and frame.
constexpr float kStep = Clock::kFixedDeltaTime;

class LifecycleTest : public ::testing::Test {
  protected:
    EventLog log;  // made before the world: its components write here until the world is gone
    // Members are destroyed in reverse order of declaration, so swapping these two would let the
    // world's last OnDisable and OnDestroy calls write to a dead log.
    World world;
};

TEST_F(LifecycleTest, AddingToAnActiveObjectAwakesAndEnablesAtOnceThenStartsBeforeTheFirstUpdates) {
    GameObject& o = world.Create("o");
    o.AddComponent<Probe>(&log, "p");
    EXPECT_THAT(log.Take(), ElementsAre("p.Awake", "p.OnEnable"));

    world.Frame(kStep);
    // Awake and OnEnable have already run inside AddComponent; Start waits for the next frame and
    // comes even before FixedUpdate.
    EXPECT_THAT(log.Take(), ElementsAre("p.Start", "p.FixedUpdate", "p.Update", "p.LateUpdate"));
    world.Frame(kStep);
    EXPECT_THAT(log.Take(), ElementsAre("p.FixedUpdate", "p.Update", "p.LateUpdate"));
}

TEST_F(LifecycleTest, ComponentsOnAnInactiveObjectAreNotAwokenUntilItIsActive) {
    GameObject& o = world.Create("o");
    // Has to come before AddComponent: on an active object Awake would run at once, and there
    // would be nothing to wait for.
    o.SetActive(false);
    Probe& p = o.AddComponent<Probe>(&log, "p");
    world.Frame(kStep);
    EXPECT_THAT(log.Take(), IsEmpty());
    EXPECT_FALSE(p.IsAwoken());

    o.SetActive(true);
    EXPECT_THAT(log.Take(), ElementsAre("p.Awake", "p.OnEnable"));
}

TEST_F(LifecycleTest, ComponentsUnderAnInactiveParentWaitForTheParent) {
    GameObject& parent = world.Create("parent");
    parent.SetActive(false);
    GameObject& child = world.Create("child", &parent);
    child.AddComponent<Probe>(&log, "c");
    EXPECT_THAT(log.Take(), IsEmpty());
    // ActiveSelf is the object's own flag, which nobody has cleared; ActiveInHierarchy also
    // depends on the parent.
    EXPECT_TRUE(child.ActiveSelf());
    EXPECT_FALSE(child.ActiveInHierarchy());

    parent.SetActive(true);
    EXPECT_THAT(log.Take(), ElementsAre("c.Awake", "c.OnEnable"));
}

TEST_F(LifecycleTest, ReactivationEnablesAgainWithoutASecondAwakeOrStart) {
    GameObject& o = world.Create("o");
    o.AddComponent<Probe>(&log, "p");
    // Uses up the one Start, so that if it showed up again after reactivation the last list would
    // fail.
    world.Frame(kStep);
    log.Take();

    o.SetActive(false);
    EXPECT_THAT(log.Take(), ElementsAre("p.OnDisable"));
    world.Frame(kStep);
    EXPECT_THAT(log.Take(), IsEmpty());  // nothing per frame while inactive

    o.SetActive(true);
    EXPECT_THAT(log.Take(), ElementsAre("p.OnEnable"));
    world.Frame(kStep);
    EXPECT_THAT(log.Take(), ElementsAre("p.FixedUpdate", "p.Update", "p.LateUpdate"));
}

TEST_F(LifecycleTest, SettingTheSameActiveFlagAgainCallsNothing) {
    GameObject& o = world.Create("o");
    o.AddComponent<Probe>(&log, "p");
    log.Take();
    // Objects are created active, so this is already a repeat and must not bring a second
    // OnEnable.
    o.SetActive(true);
    EXPECT_THAT(log.Take(), IsEmpty());
    o.SetActive(false);
    o.SetActive(false);
    EXPECT_THAT(log.Take(), ElementsAre("p.OnDisable"));
}

TEST_F(LifecycleTest, ParentDeactivationDisablesActiveChildrenAndLeavesInactiveOnesAlone) {
    GameObject& parent = world.Create("parent");
    parent.AddComponent<Probe>(&log, "parent");
    GameObject& on = world.Create("on", &parent);
    on.AddComponent<Probe>(&log, "on");
    GameObject& grandchild = world.Create("grandchild", &on);
    grandchild.AddComponent<Probe>(&log, "grandchild");
    GameObject& off = world.Create("off", &parent);
    off.AddComponent<Probe>(&log, "off");
    off.SetActive(false);
    // Removes the OnDisable that off has just logged for itself; its absence from the next list
    // then shows that the parent's change didn't disable it again.
    log.Take();

    parent.SetActive(false);
    EXPECT_THAT(log.Take(), ElementsAre("parent.OnDisable", "on.OnDisable", "grandchild.OnDisable"));
    EXPECT_TRUE(on.ActiveSelf());
    EXPECT_FALSE(on.ActiveInHierarchy());

    parent.SetActive(true);
    EXPECT_THAT(log.Take(), ElementsAre("parent.OnEnable", "on.OnEnable", "grandchild.OnEnable"));
    // The parent's switch leaves each child's own flag alone: on kept true and came back, off kept
    // false and stays out.
    EXPECT_FALSE(off.ActiveInHierarchy());
}

TEST_F(LifecycleTest, ReparentingUnderAnInactiveObjectDisablesAndBackEnables) {
    GameObject& hidden = world.Create("hidden");
    hidden.SetActive(false);
    GameObject& o = world.Create("o");
    o.AddComponent<Probe>(&log, "p");
    log.Take();

    o.SetParent(&hidden);
    // The object's own flag is never touched here. Moving it under an inactive parent is enough to
    // disable it, and making it a root again enables it, with no second Awake.
    EXPECT_THAT(log.Take(), ElementsAre("p.OnDisable"));
    o.SetParent(nullptr);
    EXPECT_THAT(log.Take(), ElementsAre("p.OnEnable"));
}

TEST_F(LifecycleTest, ComponentAddedInsideAwakeIsAwokenAndEnabledOnce) {
    // A component that adds its helper in Awake, on an object that becomes active later.
    GameObject& o = world.Create("o");
    o.SetActive(false);
    Probe& owner = o.AddComponent<Probe>(&log, "owner");
    owner.on["Awake"] = [this](Probe& self) { self.Object().AddComponent<Probe>(&log, "helper"); };

    o.SetActive(true);
    // The object counts as active by the time owner's Awake runs, so the helper is awoken and
    // enabled inside that call, ahead of owner's own OnEnable. The activation must not then call
    // the helper again.
    EXPECT_THAT(log.Take(), ElementsAre("owner.Awake", "helper.Awake", "helper.OnEnable", "owner.OnEnable"));
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsAndUpdatesFromTheNextFrame) {
    GameObject& o = world.Create("o");
    Probe& spawner = o.AddComponent<Probe>(&log, "spawner");
    world.Frame(kStep);
    spawner.on["Update"] = [this](Probe& self) {
        // Removes the hook so that only one late object is made; otherwise the second frame would
        // log another.
        self.on.erase("Update");
        self.GetWorld().Create("late").AddComponent<Probe>(&log, "late");
    };
    log.Take();

    world.Frame(kStep);
    // The new component is awoken and enabled in the middle of the Update phase, yet gets neither
    // Update nor LateUpdate in this frame, because it hasn't started.
    EXPECT_THAT(log.Take(), ElementsAre("spawner.FixedUpdate", "spawner.Update", "late.Awake",
                                        "late.OnEnable", "spawner.LateUpdate"));
    world.Frame(kStep);
    EXPECT_THAT(log.Take(),
                ElementsAre("late.Start", "spawner.FixedUpdate", "late.FixedUpdate", "spawner.Update",
                            "late.Update", "spawner.LateUpdate", "late.LateUpdate"));
}

TEST_F(LifecycleTest, DisabledComponentGetsNoPerFrameCalls) {
    GameObject& o = world.Create("o");
    Probe& p = o.AddComponent<Probe>(&log, "p");
    world.Frame(kStep);
    p.SetEnabled(false);
    // Drops the first frame's calls along with anything that disabling the component logs, so the
    // next Take shows the second frame alone.
    log.Take();
    world.Frame(kStep);
    EXPECT_THAT(log.Take(), IsEmpty());
    EXPECT_FALSE(p.IsActive());
}

// An object reactivated during another component's Update gets its own Update from the next frame on,
// whichever of the two was registered first.
class ReactivationDuringUpdateTest : public LifecycleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReactivationDuringUpdateTest, UpdatesFromTheFrameAfter) {
    const bool sleeperFirst = GetParam();
    // The objects are created in the same order in both variants; only the order in which their
    // Probes are added changes.
    GameObject* sleeperObj = &world.Create("sleeper");
    GameObject* wakerObj = &world.Create("waker");
    if (sleeperFirst) sleeperObj->AddComponent<Probe>(&log, "sleeper");
    Probe& waker = wakerObj->AddComponent<Probe>(&log, "waker");
    if (!sleeperFirst) sleeperObj->AddComponent<Probe>(&log, "sleeper");
    // With both started, a pending Start can't be what keeps the sleeper from updating in the
    // frame that reactivates it.
    world.Frame(kStep);  // both started
    sleeperObj->SetActive(false);
    waker.on["Update"] = [sleeperObj](Probe& self) {
        self.on.erase("Update");
        sleeperObj->SetActive(true);
    };
    log.Take();

    world.Frame(kStep);
    const std::vector<std::string> frame = log.Take();
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "sleeper.OnEnable"), 1);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "sleeper.Update"), 0);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "sleeper.LateUpdate"), 0);

    world.Frame(kStep);
    EXPECT_EQ(log.Count("sleeper.Update"), 1);
}

INSTANTIATE_TEST_SUITE_P(Order, ReactivationDuringUpdateTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SleeperFirst" : "WakerFirst"; });

TEST_F(LifecycleTest, OnDestroyRunsOnceAtTheEndOfTheFrameAndOnlyForAwokenComponents) {
    GameObject& o = world.Create("o");
    Probe& p = o.AddComponent<Probe>(&log, "p");
    GameObject& never = world.Create("never");
    never.SetActive(false);
    // Added while the object is inactive, so it is never awoken, and destroying it later must log
    // neither OnDisable nor OnDestroy.
    never.AddComponent<Probe>(&log, "never");
    world.Frame(kStep);
    p.on["Update"] = [&never](Probe& self) {
        self.GetWorld().Destroy(&self.Object());
        self.GetWorld().Destroy(&self.Object());  // twice: still one destroy
        self.GetWorld().Destroy(&never);
    };
    log.Take();

    world.Frame(kStep);
    // LateUpdate still arrives after the destroy request, since the object stays until the frame
    // ends.
    EXPECT_THAT(log.Take(),
                ElementsAre("p.FixedUpdate", "p.Update", "p.LateUpdate", "p.OnDisable", "p.OnDestroy"));
    world.Frame(kStep);
    EXPECT_THAT(log.Take(), IsEmpty());
}

}  // namespace
}  // namespace platform

namespace {
// Counts in statics because the calls of interest come from the World's destructor, after which no
// component is left to ask. The test has to reset them first, as they last for the whole process.
struct EndCounter : platform::ComponentT<EndCounter> {
    static constexpr std::string_view kTypeName = "EndCounter";
    static inline int disabled = 0, destroyed = 0;
    void OnDisable() override { ++disabled; }
    void OnDestroy() override { ++destroyed; }
};
}  // namespace

TEST(WorldEnd, EveryLiveComponentIsDisabledAndDestroyedOnceTemplatesAreNot) {
    EndCounter::disabled = EndCounter::destroyed = 0;
    {
        platform::World world;
        world.Create("a").AddComponent<EndCounter>();
        platform::GameObject& hidden = world.Create("hidden");
        hidden.AddComponent<EndCounter>();
        hidden.SetActive(false);  // disabled now, then destroyed at the end
        // The parent carries no counter, so this line adds one component to the totals and not
        // two.
        world.Create("child", &world.Create("parent")).AddComponent<EndCounter>();
        world.CreateTemplate("t").AddComponent<EndCounter>();  // never awoken: no calls
        EXPECT_EQ(EndCounter::disabled, 1);
    }
    // The hidden object gave the first OnDisable; closing the scope adds those of a and child,
    // making 3. All three are destroyed, hidden included, while the template adds to neither
    // count.
    EXPECT_EQ(EndCounter::disabled, 3);
    EXPECT_EQ(EndCounter::destroyed, 3);
}
