/*
 * Tests coroutine tasks that belong to a component: when they resume, what stops them and in which
 * order they run. StartTask runs the body up to its first wait and returns a handle; after that,
 * world.Frame resumes the tasks whose wait is over, in the order they were started. A task ends
 * when its body does, when it is stopped by its handle, or when its owner's object becomes
 * inactive in the hierarchy. The coroutines write to a log that the tests compare entry by entry,
 * so a resume that comes too early, too late or out of turn shows up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "platform/scene/Probe.h"
#include "platform/scene/World.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using testing::EventLog;
using ::testing::IsEmpty;
using testing::Plain;

constexpr float kStep = Clock::kFixedDeltaTime;

// Writes "<tag> <n>" after each of `waits` waits for the next frame.
Task Counter(EventLog* log, std::string tag, int waits) {
    // Written inside StartTask, before any frame has run.
    log->Add(tag + " 0");
    for (int i = 1; i <= waits; ++i) {
        co_await NextFrame();
        log->Add(tag + " " + std::to_string(i));
    }
}

Task Forever(EventLog* log, std::string tag) {
    // Has no end of its own: it goes on until it is stopped or its owner becomes inactive.
    for (;;) {
        co_await NextFrame();
        log->Add(tag);
    }
}

class TaskTest : public ::testing::Test {
  protected:
    EventLog log;  // made before the world: its components write here until the world is gone
    World world;
    // The order of these members matters: each one is initialized from those above it.
    GameObject& obj = world.Create("owner");
    Plain& owner = obj.AddComponent<Plain>();

    // Frames until `done` holds (or `limit`); the number of frames run.
    int FramesUntil(const std::function<bool()>& done, int limit = 200, float game = kStep,
                    float real = kStep) {
        // The condition is tested after a frame, so the smallest result is 1. If it never holds,
        // the result is -1, which matches no expected frame number.
        for (int i = 1; i <= limit; ++i) {
            world.Frame(game, real);
            if (done()) return i;
        }
        return -1;
    }
};

TEST_F(TaskTest, FirstRunHappensInsideStartTask) {
    // Two waits need two frames. The third frame adds nothing, which shows that the task ended in
    // the second.
    const TaskHandle h = StartTask(owner, Counter(&log, "t", 2), "counter");
    EXPECT_THAT(log.Take(), ElementsAre("t 0"));
    EXPECT_TRUE(world.IsTaskRunning(h));
    ASSERT_NE(world.Tasks().NameOf(h), nullptr);
    EXPECT_EQ(*world.Tasks().NameOf(h), "counter");

    world.Frame(kStep);
    world.Frame(kStep);
    world.Frame(kStep);
    EXPECT_THAT(log.Take(), ElementsAre("t 1", "t 2"));
    EXPECT_FALSE(world.IsTaskRunning(h));
}

TEST_F(TaskTest, TaskThatEndsBeforeItsFirstWaitGivesNoHandle) {
    const TaskHandle h = StartTask(owner, Counter(&log, "t", 0));
    EXPECT_THAT(log.Take(), ElementsAre("t 0"));
    // Nothing is left to resume, so no handle is given out, although the body has run.
    EXPECT_TRUE(h.IsNone());
    EXPECT_EQ(world.Tasks().RunningCount(), 0u);
}

TEST_F(TaskTest, StartingOnAnInactiveObjectLogsAnErrorAndGivesNone) {
    obj.SetActive(false);
    LogCapture capture;
    const TaskHandle h = StartTask(owner, Counter(&log, "t", 1), "blink");
    EXPECT_TRUE(h.IsNone());
    // Unlike a task that ends early, this one has not even run its first line.
    EXPECT_THAT(log.Take(), IsEmpty());
    EXPECT_TRUE(capture.ContainsError("blink"));
    EXPECT_EQ(world.Tasks().RunningCount(), 0u);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Waits
// ---------------------------------------------------------------------------------------------------------

// The frame in which each kind resumes, counted from the frame after the start.

struct WaitCase {
    const char* name;
    // Makes a fresh task for the test; the world is passed for waits that need to read its clock.
    std::function<Task(EventLog*, World*)> make;
    // Game and real time per frame are set apart so that a wait following the wrong clock resumes
    // in the wrong frame.
    float gameDt;
    float realDt;
    int resumesInFrame;
};

Task WaitGame(EventLog* log, double s) {
    co_await WaitSeconds(s);
    log->Add("resumed");
}
Task WaitReal(EventLog* log, double s) {
    co_await WaitRealSeconds(s);
    log->Add("resumed");
}
Task WaitFrame(EventLog* log) {
    co_await NextFrame();
    log->Add("resumed");
}
Task WaitFixed(EventLog* log) {
    co_await NextFixedStep();
    log->Add("resumed");
}
Task WaitGameTime(EventLog* log, World* w, double t) {
    // The slack absorbs rounding: three frames of 0.02f add up to slightly less than 0.06, and a
    // strict comparison could resume one frame late.
    co_await WaitUntil([w, t] { return w->Time().gameTime >= t - 1e-6; });
    log->Add("resumed");
}

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of WaitCase.
// Failures then show the name of the case instead of its bytes.
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

// TaskTest is a plain fixture, so the parameter comes in through the interface class instead of
// TestWithParam.
class WaitKindTest : public TaskTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitKindTest, ResumesInTheExpectedFrame) {
    const WaitCase& c = GetParam();
    // Without this frame every wait would start at time zero, and one that mistook a duration for
    // an absolute time would still pass.
    world.Frame(c.gameDt, c.realDt);  // the clocks are under way
    StartTask(owner, c.make(&log, &world));
    EXPECT_THAT(log.Take(), IsEmpty());
    EXPECT_EQ(FramesUntil([&] { return log.Count("resumed") > 0; }, 200, c.gameDt, c.realDt),
              c.resumesInFrame);
}

// The frame numbers follow from the wait divided by the time per frame: 0.1 s at 0.02 s is 5
// frames. In the case that follows game time only, 0.1 s at 0.01 s takes 10 frames, while the real
// clock at 0.05 s would be done in 2. In the fixed step case the first two frames have no step;
// with the warm-up frame, 4 * 0.005 = 0.02 s have passed when the third one does.
const WaitCase kWaitCases[] = {
    {"NextFrame", [](EventLog* l, World*) { return WaitFrame(l); }, kStep, kStep, 1},
    {"GameSecondsAt50Hz", [](EventLog* l, World*) { return WaitGame(l, 0.1); }, 0.02f, 0.02f, 5},
    {"GameSecondsAt60Hz", [](EventLog* l, World*) { return WaitGame(l, 0.5); }, 1.0f / 60, 1.0f / 60, 30},
    {"GameSecondsFollowGameTimeOnly", [](EventLog* l, World*) { return WaitGame(l, 0.1); }, 0.01f, 0.05f, 10},
    {"RealSecondsFollowRealTimeOnly", [](EventLog* l, World*) { return WaitReal(l, 0.1); }, 0.05f, 0.01f, 10},
    {"RealSecondsWhileGameTimeStands", [](EventLog* l, World*) { return WaitReal(l, 0.2); }, 0.0f, 0.02f, 10},
    {"ZeroSecondsIsTheNextFrame", [](EventLog* l, World*) { return WaitGame(l, 0); }, kStep, kStep, 1},
    {"FixedStepInTheFirstFrameWithAStep", [](EventLog* l, World*) { return WaitFixed(l); }, 0.005f, 0.005f,
     3},
    {"UntilTestedEveryFrame",
     [](EventLog* l, World* w) { return WaitGameTime(l, w, w->Time().gameTime + 0.06); }, 0.02f, 0.02f, 3},
};

// Test names may hold only letters, digits and underscores, which the case names have to respect.
INSTANTIATE_TEST_SUITE_P(Kinds, WaitKindTest, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskTest, WaitUntilIsNotTestedInTheStartingFrame) {
    int tested = 0;
    auto task = [](EventLog* l, int* n) -> Task {
        // The predicate is true from the start, so only the rule that it is first tested in the
        // next frame keeps the task waiting.
        co_await WaitUntil([n] {
            ++*n;
            return true;
        });
        l->Add("resumed");
    };
    StartTask(owner, task(&log, &tested));
    EXPECT_EQ(tested, 0);
    world.Frame(kStep);
    EXPECT_EQ(tested, 1);
    EXPECT_EQ(log.Count("resumed"), 1);
}

TEST_F(TaskTest, FixedStepWaitResumesBeforeUpdateOfThatFrame) {
    auto task = [](EventLog* l) -> Task {
        co_await NextFixedStep();
        l->Add("step 1");
        co_await NextFixedStep();
        l->Add("step 2");
    };
    testing::Probe& p = obj.AddComponent<testing::Probe>(nullptr, "p");
    // Lets the probe start before the hook is set, so that only the Update of the next frame is
    // logged.
    world.Frame(0.001f);
    p.on["Update"] = [this](testing::Probe&) { log.Add("Update"); };
    StartTask(owner, task(&log));
    // The second wait is met by the second step of the same frame, not by the step that ended the
    // first wait, and both come before Update.
    world.Frame(0.04f);  // two fixed steps in one frame
    EXPECT_THAT(log.Take(), ElementsAre("step 1", "step 2", "Update"));
}

TEST_F(TaskTest, WaitingForAnotherTaskResumesWhenItEndsOrIsStopped) {
    auto waiter = [](EventLog* l, TaskHandle other) -> Task {
        co_await WaitTask(other);
        l->Add("waiter resumed");
    };
    // The start order decides the log: each waiter stands behind the task it waits for. In the
    // second frame the worker ends first, so its waiter resumes in that same pass, ahead of the
    // later task.
    const TaskHandle worker = StartTask(owner, Counter(&log, "worker", 2));
    StartTask(owner, waiter(&log, worker));
    const TaskHandle forever = StartTask(owner, Forever(&log, "forever"));
    StartTask(owner, waiter(&log, forever));
    log.Take();

    world.Frame(kStep);
    world.Frame(kStep);  // the worker ends here, before its waiter in the pass
    EXPECT_THAT(log.Take(), ElementsAre("worker 1", "forever", "worker 2", "waiter resumed", "forever"));

    world.StopTask(forever);
    world.Frame(kStep);
    EXPECT_THAT(log.Take(), ElementsAre("waiter resumed"));
}

TEST_F(TaskTest, WaitingForNoTaskResumesInTheNextFrame) {
    auto waiter = [](EventLog* l) -> Task {
        // An empty handle counts as a task that has ended, but the wait still takes one frame.
        co_await WaitTask(TaskHandle{});
        l->Add("resumed");
    };
    StartTask(owner, waiter(&log));
    world.Frame(kStep);
    EXPECT_EQ(log.Count("resumed"), 1);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Stopping
// ---------------------------------------------------------------------------------------------------------

TEST_F(TaskTest, StoppedTaskNeverResumes) {
    const TaskHandle h = StartTask(owner, Forever(&log, "t"));
    world.Frame(kStep);
    world.StopTask(h);
    EXPECT_FALSE(world.IsTaskRunning(h));
    for (int i = 0; i < 3; ++i) world.Frame(kStep);
    // The single entry is from the frame before the stop.
    EXPECT_EQ(log.Count("t"), 1);
    world.StopTask(h);             // again: harmless
    world.StopTask(TaskHandle{});  // none: harmless
}

TEST_F(TaskTest, StaleHandleDoesNotStopTheTaskThatReusedItsSlot) {
    const TaskHandle old = StartTask(owner, Forever(&log, "old"));
    world.StopTask(old);
    // The new task may get the place the old one left, so a handle has to identify the task and
    // not just the slot.
    const TaskHandle fresh = StartTask(owner, Forever(&log, "fresh"));
    EXPECT_NE(old, fresh);
    world.StopTask(old);
    EXPECT_TRUE(world.IsTaskRunning(fresh));
    world.Frame(kStep);
    EXPECT_EQ(log.Count("fresh"), 1);
}

// How the owner's object stops being active in the hierarchy.
enum class Deactivation { Self, Parent, Reparent };

class DeactivationTest : public TaskTest, public ::testing::WithParamInterface<Deactivation> {};

TEST_P(DeactivationTest, TasksStopForGoodEvenWhenTheObjectIsActiveAgain) {
    GameObject& parent = world.Create("parent");
    // An inactive object to move under: o keeps its own active flag but is no longer active in the
    // hierarchy.
    GameObject& hidden = world.Create("hidden");
    hidden.SetActive(false);
    GameObject& o = world.Create("o", &parent);
    Plain& c = o.AddComponent<Plain>();
    const TaskHandle h = StartTask(c, Forever(&log, "t"));
    // Runs on an object that stays active, as a check that only the tasks of the deactivated one
    // are stopped.
    const TaskHandle other = StartTask(owner, Forever(&log, "other"));
    world.Frame(kStep);
    log.Take();

    switch (GetParam()) {
        case Deactivation::Self:
            o.SetActive(false);
            break;
        case Deactivation::Parent:
            parent.SetActive(false);
            break;
        case Deactivation::Reparent:
            o.SetParent(&hidden);
            break;
    }
    // The task is gone as soon as the object is inactive, before another frame runs.
    EXPECT_FALSE(world.IsTaskRunning(h));
    world.Frame(kStep);
    // Undoes the first switch, each way by its own inverse, so the object is active again when the
    // remaining frames run.
    switch (GetParam()) {
        case Deactivation::Self:
            o.SetActive(true);
            break;
        case Deactivation::Parent:
            parent.SetActive(true);
            break;
        case Deactivation::Reparent:
            o.SetParent(&parent);
            break;
    }
    ASSERT_TRUE(o.ActiveInHierarchy());
    for (int i = 0; i < 3; ++i) world.Frame(kStep);
    EXPECT_EQ(log.Count("t"), 0);
    EXPECT_FALSE(world.IsTaskRunning(h));
    EXPECT_TRUE(world.IsTaskRunning(other));  // another component's task is not touched
    // One frame while the object was inactive and three afterwards.
    EXPECT_EQ(log.Count("other"), 4);
}

INSTANTIATE_TEST_SUITE_P(Ways, DeactivationTest,
                         ::testing::Values(Deactivation::Self, Deactivation::Parent, Deactivation::Reparent),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Deactivation::Self:
                                     return "Self";
                                 case Deactivation::Parent:
                                     return "Parent";
                                 case Deactivation::Reparent:
                                     return "Reparent";
                             }
                             // Not reached for the three enumerators; it gives the lambda a return
                             // value on every path.
                             return "";
                         });

TEST_F(TaskTest, TasksAreAlreadyStoppedWhenOnDisableRuns) {
    testing::Probe& p = obj.AddComponent<testing::Probe>(nullptr, "p");
    const TaskHandle h = StartTask(p, Forever(&log, "t"));
    // Starts as true so that the test also fails if OnDisable is not called at all.
    bool runningInOnDisable = true;
    p.on["OnDisable"] = [&](testing::Probe&) { runningInOnDisable = world.IsTaskRunning(h); };
    obj.SetActive(false);
    EXPECT_FALSE(runningInOnDisable);
}

Task DeactivatesItsObject(EventLog* log, GameObject* o) {
    log->Add("before");
    // The coroutine is in the middle of a run here and cannot be cut off, so the stop takes effect
    // once it reaches its next wait.
    o->SetActive(false);
    log->Add("after");  // the task finishes this run, then is never resumed
    co_await NextFrame();
    log->Add("resumed");
}

TEST_F(TaskTest, TaskThatDeactivatesItsOwnObjectEndsAtItsNextWait) {
    const TaskHandle h = StartTask(owner, DeactivatesItsObject(&log, &obj));
    // The first run happens inside StartTask, and by its first wait the owner is inactive, so
    // there is no running task to give a handle for.
    EXPECT_TRUE(h.IsNone());
    // Makes the owner able to run tasks again; the stopped one must still not come back.
    obj.SetActive(true);
    world.Frame(kStep);
    EXPECT_THAT(log.Take(), ElementsAre("before", "after"));
}

Task StopsItself(EventLog* log, World* w, TaskHandle* self) {
    co_await NextFrame();
    log->Add("stopping");
    // The handle exists only after StartTask has returned, so the task gets a pointer and reads it
    // after its first wait.
    w->StopTask(*self);
    co_await NextFrame();
    log->Add("resumed");
}

TEST_F(TaskTest, TaskThatStopsItselfIsNotResumedAgain) {
    TaskHandle self;
    self = StartTask(owner, StopsItself(&log, &world, &self));
    for (int i = 0; i < 3; ++i) world.Frame(kStep);
    EXPECT_THAT(log.Take(), ElementsAre("stopping"));
    EXPECT_FALSE(world.IsTaskRunning(self));
}

Task StopsAnother(EventLog* log, World* w, TaskHandle* victim) {
    co_await NextFrame();
    log->Add("stopper");
    w->StopTask(*victim);
}

// The stopper was started first, so it runs first in the pass and the victim is stopped before its
// turn. The victim logs nothing, not even in that frame.
TEST_F(TaskTest, TaskStoppedEarlierInThePassDoesNotRunInIt) {
    TaskHandle victim;
    StartTask(owner, StopsAnother(&log, &world, &victim));
    victim = StartTask(owner, Forever(&log, "victim"));
    world.Frame(kStep);
    world.Frame(kStep);
    EXPECT_THAT(log.Take(), ElementsAre("stopper"));
}

TEST_F(TaskTest, TaskStartedDuringThePassWaitsForALaterFrame) {
    auto spawner = [](EventLog* l, Plain* c) -> Task {
        co_await NextFrame();
        l->Add("spawner");
        // The child runs up to its first wait right here, in the middle of the pass.
        StartTask(*c, Counter(l, "child", 1));
    };
    TaskHandle victim;
    StartTask(owner, StopsAnother(&log, &world, &victim));  // frees a slot the child may reuse
    victim = StartTask(owner, Forever(&log, "victim"));
    StartTask(owner, spawner(&log, &owner));
    world.Frame(kStep);
    // If the child took over the freed slot and the pass went by slots, it could be resumed in the
    // frame it was started in; "child 1" would then show up here already.
    EXPECT_THAT(log.Take(), ElementsAre("stopper", "spawner", "child 0"));
    world.Frame(kStep);
    EXPECT_THAT(log.Take(), ElementsAre("child 1"));
}

// Same starts, same frames: same order of events, which is the order the tasks were started in.
std::vector<std::string> RunScenario() {
    EventLog log;  // made before the world: its components write here until the world is gone
    World world;
    Plain& a = world.Create("a").AddComponent<Plain>();
    Plain& b = world.Create("b").AddComponent<Plain>();
    // Starts b before a although a was created first, so the log tells start order from creation
    // order.
    StartTask(b, Counter(&log, "b", 3));
    StartTask(a, Counter(&log, "a", 2));
    StartTask(b, Forever(&log, "forever"));
    for (int i = 0; i < 4; ++i) world.Frame(kStep);
    // The events are copied out before the world is destroyed.
    return log.events;
}

TEST(TaskOrderTest, TasksResumeInStartOrderAndRunsRepeat) {
    const std::vector<std::string> first = RunScenario();
    // The second run builds its own world and log, so equal results mean that the order does not
    // depend on anything left from the first.
    EXPECT_EQ(first, RunScenario());
    // After the two starts, frames one and two give three entries each. In frame three a has ended
    // and b writes its last entry; in frame four only the endless task is left.
    EXPECT_THAT(first, ElementsAre("b 0", "a 0", "b 1", "a 1", "forever", "b 2", "a 2", "forever", "b 3",
                                   "forever", "forever"));
}

}  // namespace
}  // namespace platform
