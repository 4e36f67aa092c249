/*
 * Checks a state machine whose states are components on child objects, where entering a state
 * activates its object and leaving it deactivates the object. The fixture builds one machine with
 * states A and B; each state writes its callbacks to a shared log, and the tests compare that log
 * with the exact order expected. Functions hung on a state let a test start tasks or request a
 * change from inside a callback. Further tests cover states inside a hidden panel, the frame in
 * which updates begin, and copied machines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fsm/StateMachine.h"
#include "platform/scene/Probe.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using testing::EventLog;
using ::testing::IsEmpty;

constexpr float kStep = Clock::kFixedDeltaTime;

class Machine : public ComponentT<Machine, StateMachine> {
  public:
    static constexpr std::string_view kTypeName = "Machine";
};

// A state that logs each callback under its tag and then runs the test's function, if one is set.
// The log entry comes first, so whatever the function sets off appears after it.
class Step : public ComponentT<Step, State> {
  public:
    static constexpr std::string_view kTypeName = "Step";
    Step(EventLog* log, std::string tag) : log(log), tag(std::move(tag)) {}
    EventLog* log;
    std::string tag;
    std::function<void(Step&)> onUpdate;
    std::function<void(Step&)> onEnable;

    void OnEnable() override {
        log->Add(tag + ".OnEnable");
        if (onEnable) onEnable(*this);
    }
    void OnDisable() override { log->Add(tag + ".OnDisable"); }
    void Update() override {
        log->Add(tag + ".Update");
        if (onUpdate) onUpdate(*this);
    }
};

// Waits before it logs, so starting the task adds nothing until a frame has run. The tag is taken
// by value because the coroutine outlives the call that started it.
Task Ticks(EventLog* log, std::string tag) {
    for (;;) {
        co_await NextFrame();
        log->Add(tag);
    }
}

class StateMachineTest : public ::testing::Test {
  protected:
    EventLog log;  // made before the world: its components write here until the world is gone
    World world;
    GameObject& machineObj = world.Create("Machine");
    Machine& machine = machineObj.AddComponent<Machine>();
    // Members are built in declaration order, so A becomes the machine's child before B. The
    // update tests below rely on this for their earlier and later states.
    Step& a = AddState("A");
    Step& b = AddState("B");

    Step& AddState(const std::string& name, GameObject* parent = nullptr) {
        GameObject& o = world.Create(name, parent ? parent : &machineObj);
        // Deactivated before the component is added, so that setup logs no OnEnable and every
        // state starts out not entered.
        o.SetActive(false);
        return o.AddComponent<Step>(&log, name);
    }
};

TEST_F(StateMachineTest, ChangeDeactivatesTheCurrentAndEntersTheTargetInsideTheCall) {
    machine.ChangeState(&a);
    EXPECT_THAT(log.Take(), ElementsAre("A.OnEnable"));
    EXPECT_EQ(machine.Current(), &a);
    EXPECT_TRUE(a.Object().ActiveSelf());

    machine.ChangeState(&b);
    // Take also empties the log, so A's first OnEnable is not listed again.
    EXPECT_THAT(log.Take(), ElementsAre("A.OnDisable", "B.OnEnable"));
    EXPECT_EQ(machine.Current(), &b);
    EXPECT_TRUE(machine.IsCurrent(&b));
    EXPECT_FALSE(a.Object().ActiveSelf());
    EXPECT_TRUE(b.Object().ActiveSelf());
}

TEST_F(StateMachineTest, AStateLeftActiveByTheSceneIsStillEntered) {
    machine.ChangeState(&a);
    b.Object().SetActive(true);  // made active by scene code, not by the machine
    log.Take();
    machine.ChangeState(&b);
    // B was already active, so activating it once more would call nothing. The machine switches it
    // off first, which gives B.OnDisable and then a true entry.
    EXPECT_THAT(log.Take(), ElementsAre("A.OnDisable", "B.OnDisable", "B.OnEnable"));
    EXPECT_EQ(machine.Current(), &b);
    EXPECT_FALSE(a.Object().ActiveSelf());
}

TEST_F(StateMachineTest, RequestForTheCurrentStateDoesNothing) {
    machine.ChangeState(&a);
    log.Take();
    machine.ChangeState(&a);
    a.RequestChange(&a);
    EXPECT_THAT(log.Take(), IsEmpty());
    EXPECT_EQ(machine.Current(), &a);
    EXPECT_TRUE(a.Object().ActiveSelf());
}

TEST_F(StateMachineTest, RequestForANonChildOrNothingDoesNothing) {
    GameObject& otherMachine = world.Create("Other");
    otherMachine.AddComponent<Machine>();
    Step& foreign = AddState("Foreign", &otherMachine);
    Step& grandchild = AddState("Grandchild", &b.Object());
    machine.ChangeState(&a);
    log.Take();

    // Three targets are turned down: a child of another machine, a child of one of this machine's
    // states, and null. Only direct children count unless they have been joined.
    machine.ChangeState(&foreign);
    machine.ChangeState(&grandchild);
    machine.ChangeState(nullptr);
    EXPECT_THAT(log.Take(), IsEmpty());
    EXPECT_EQ(machine.Current(), &a);
    EXPECT_FALSE(foreign.Object().ActiveSelf());
}

TEST_F(StateMachineTest, StateAsksItsOwnMachine) {
    EXPECT_EQ(a.Machine(), &machine);
    machine.ChangeState(&a);
    a.RequestChange(&b);
    EXPECT_EQ(machine.Current(), &b);

    // Created without a parent, so no machine is found above it.
    GameObject& loose = world.Create("Loose");
    Step& orphan = loose.AddComponent<Step>(&log, "Orphan");
    EXPECT_EQ(orphan.Machine(), nullptr);
    orphan.RequestChange(&a);  // no machine: nothing
    EXPECT_EQ(machine.Current(), &b);
}

// A state joined to the machine from inside a closed panel: current at once, entered when the panel is shown,
// left when it is hidden, and its tasks end either way.
TEST_F(StateMachineTest, AJoinedStateInsideAClosedPanelIsEnteredWhenThePanelOpens) {
    GameObject& panel = world.Create("Panel");
    panel.SetActive(false);
    Step& inPanel = AddState("InPanel", &panel);
    machine.ChangeState(&a);
    machine.ChangeState(&inPanel);
    EXPECT_EQ(machine.Current(), &a) << "not one of the machine's states yet";
    machine.Join(inPanel);
    EXPECT_EQ(inPanel.Machine(), &machine);
    log.Take();
    inPanel.onEnable = [](Step& self) { StartTask(self, Ticks(self.log, "InPanel.tick"), "tick"); };
    machine.ChangeState(&inPanel);
    EXPECT_THAT(log.Take(), ElementsAre("A.OnDisable")) << "the panel is closed: no entry yet";
    // Being current and being entered are separate here: the change is complete although the
    // closed panel keeps OnEnable from running.
    EXPECT_EQ(machine.Current(), &inPanel);
    world.Frame(kStep);
    panel.SetActive(true);
    EXPECT_THAT(log.Take(), ElementsAre("InPanel.OnEnable"));
    // Opening the panel started the task, and this frame gives its first tick.
    world.Frame(kStep);
    EXPECT_EQ(log.Count("InPanel.tick"), 1);
    panel.SetActive(false);
    world.Frame(kStep);
    // Count does not empty the log, so a total still at 1 means the frame after hiding added no
    // tick.
    EXPECT_EQ(log.Count("InPanel.tick"), 1) << "hiding the panel ends the state's tasks";
    inPanel.RequestChange(&b);
    EXPECT_EQ(machine.Current(), &b);
    // Leaving switches off the state's own object even while the panel is hidden. That is why
    // opening the panel again below does not enter it.
    EXPECT_FALSE(inPanel.Object().ActiveSelf());
    log.Take();
    panel.SetActive(true);
    EXPECT_THAT(log.Take(), IsEmpty()) << "a state left is not entered by the panel opening";
}

TEST_F(StateMachineTest, LeavingAStateEndsItsTasksForGood) {
    a.onEnable = [](Step& self) { StartTask(self, Ticks(self.log, "A.tick"), "tick"); };
    machine.ChangeState(&a);
    world.Frame(kStep);
    EXPECT_EQ(log.Count("A.tick"), 1);

    machine.ChangeState(&b);
    // Without this the second visit would start a new task, and its ticks could not be told from
    // those of an old task coming back to life.
    a.onEnable = nullptr;  // the second visit starts nothing
    world.Frame(kStep);
    machine.ChangeState(&a);
    world.Frame(kStep);
    world.Frame(kStep);
    // The single tick is from the first visit; two frames in the second visit added none.
    EXPECT_EQ(log.Count("A.tick"), 1);
}

TEST_F(StateMachineTest, EntryMayChangeStateAgainAndOnlyTheLastStaysActive) {
    a.onEnable = [this](Step& self) { self.RequestChange(&b); };
    machine.ChangeState(&a);
    // The change to B runs nested inside A's OnEnable. When the outer call to ChangeState resumes,
    // it must leave B as the current state and not put A back.
    EXPECT_THAT(log.Take(), ElementsAre("A.OnEnable", "A.OnDisable", "B.OnEnable"));
    EXPECT_EQ(machine.Current(), &b);
    EXPECT_FALSE(a.Object().ActiveSelf());
    EXPECT_TRUE(b.Object().ActiveSelf());
}

// A state entered from another state's Update gets its own Update from the next frame on, on its first visit
// and on later ones, whichever state comes first in the frame's order.
class StateUpdateTest : public StateMachineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StateUpdateTest, UpdateRunsFromTheFrameAfterActivation) {
    // True goes from A to B, the later child, and false from B to A, so the target is tried on
    // both sides of the running state in the frame's order.
    Step& from = GetParam() ? a : b;
    Step& to = GetParam() ? b : a;
    // On the second visit the machine stands in the target state, so the first change in the loop
    // leads it back to the start.
    for (int visit = 0; visit < 2; ++visit) {
        machine.ChangeState(&from);
        // Gives the starting state a plain frame before the change is armed; what it logs is
        // thrown away below.
        world.Frame(kStep);
        from.onUpdate = [&to](Step& self) {
            self.onUpdate = nullptr;
            self.RequestChange(&to);
        };
        log.Take();

        world.Frame(kStep);
        // The target is entered in this frame, but its Update is missing from the list even when
        // it comes later in the order.
        EXPECT_THAT(log.Take(),
                    ElementsAre(from.tag + ".Update", from.tag + ".OnDisable", to.tag + ".OnEnable"))
            << "visit " << visit;
        world.Frame(kStep);
        EXPECT_THAT(log.Take(), ElementsAre(to.tag + ".Update")) << "visit " << visit;
    }
}

INSTANTIATE_TEST_SUITE_P(Order, StateUpdateTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ToLaterState" : "ToEarlierState"; });

TEST_F(StateMachineTest, CopiedMachinePointsToItsOwnCurrentState) {
    machine.ChangeState(&a);
    GameObject& copy = world.Instantiate(machineObj);
    Machine* m = copy.GetComponent<Machine>();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->Current(), nullptr);
    // The copy's current state must be the A beneath the copy, not the original's A that the
    // pointer referred to before copying.
    EXPECT_EQ(&m->Current()->Object(), copy.Find("A"));
    m->ChangeState(copy.Find("B")->GetComponent<Step>());
    EXPECT_EQ(machine.Current(), &a);  // the original is untouched
    EXPECT_TRUE(a.Object().ActiveSelf());
}

}  // namespace
}  // namespace platform
