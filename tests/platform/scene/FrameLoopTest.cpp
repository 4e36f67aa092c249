#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/scene/Probe.h"
#include "platform/scene/World.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::EventLog;
using testing::Plain;
using testing::Probe;

constexpr float kStep = Clock::kFixedDeltaTime;

int64_t FixedStepsOver(World& world, float frameTime, int frames) {
    const int64_t before = world.Time().fixedStep;
    for (int i = 0; i < frames; ++i) world.Frame(frameTime);
    return world.Time().fixedStep - before;
}

struct AccumulatorCase {
    const char* name;
    float frameTime;
    int frames;  // one second of frames
};

void PrintTo(const AccumulatorCase& c, std::ostream* os) {
    *os << c.name;
}

class AccumulatorTest : public ::testing::TestWithParam<AccumulatorCase> {};

TEST_P(AccumulatorTest, OneSecondOfFramesRunsFiftyFixedSteps) {
    World world;
    const AccumulatorCase& c = GetParam();
    EXPECT_EQ(FixedStepsOver(world, c.frameTime, c.frames), 50);
    // And again: no drift over a longer run.
    EXPECT_EQ(FixedStepsOver(world, c.frameTime, 9 * c.frames), 450);
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, AccumulatorTest,
                         ::testing::Values(AccumulatorCase{"Fps60", 1.0f / 60, 60},
                                           AccumulatorCase{"Fps50", 0.02f, 50},
                                           AccumulatorCase{"Fps30", 1.0f / 30, 30},
                                           AccumulatorCase{"Fps20", 0.05f, 20},
                                           AccumulatorCase{"Fps100", 0.01f, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// The step alpha: how far each frame stands past its last fixed step, in steps, whatever the frame times.
struct StepAlphaCase {
    const char* name;
    int maxSteps;
    std::vector<float> frameTimes;
    std::vector<int> steps;     // fixed steps each frame runs
    std::vector<float> alphas;  // the step alpha after each frame
};

void PrintTo(const StepAlphaCase& c, std::ostream* os) {
    *os << c.name;
}

class StepAlphaTest : public ::testing::TestWithParam<StepAlphaCase> {};

TEST_P(StepAlphaTest, IsTheGameTimePastTheLastStepOverTheStepLength) {
    const StepAlphaCase& c = GetParam();
    World world;
    world.SetMaxFixedStepsPerFrame(c.maxSteps);
    EXPECT_EQ(world.Time().stepAlpha, 0.0f) << "before the first frame";
    for (size_t i = 0; i < c.frameTimes.size(); ++i) {
        const int64_t before = world.Time().fixedStep;
        world.Frame(c.frameTimes[i]);
        EXPECT_EQ(world.Time().fixedStep - before, c.steps[i]) << "frame " << i;
        EXPECT_NEAR(world.Time().stepAlpha, c.alphas[i], 1e-4f) << "frame " << i;
        EXPECT_GE(world.Time().stepAlpha, 0.0f);
        EXPECT_LT(world.Time().stepAlpha, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FrameTimes, StepAlphaTest,
    ::testing::Values(
        StepAlphaCase{"Fps60",
                      8,
                      std::vector<float>(6, 1.0f / 60),
                      {0, 1, 1, 1, 1, 1},
                      {5.0f / 6, 4.0f / 6, 3.0f / 6, 2.0f / 6, 1.0f / 6, 0}},
        StepAlphaCase{"OnTheStep", 8, {0.02f, 0.02f, 0.04f}, {1, 1, 2}, {0, 0, 0}},
        StepAlphaCase{"TinyFrames",
                      8,
                      std::vector<float>(5, 0.001f),
                      {0, 0, 0, 0, 0},
                      {0.05f, 0.10f, 0.15f, 0.20f, 0.25f}},
        // Uneven: short and long frames, a frame of no time, and one that lands on a step after three.
        StepAlphaCase{"Uneven",
                      8,
                      {0.005f, 0.013f, 0.031f, 0.0f, 0.004f, 0.047f},
                      {0, 0, 2, 0, 0, 3},
                      {0.25f, 0.9f, 0.45f, 0.45f, 0.65f, 0}},
        // A stall beyond the cap: the steps over the cap are dropped, the part of a step left over is kept.
        StepAlphaCase{"StallPastTheCap", 4, {0.013f, 0.5f, 0.007f}, {0, 4, 1}, {0.65f, 0.65f, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameLoopTest, SixtyHertzFramesRunFiveFixedStepsInEverySix) {
    World world;
    std::vector<int64_t> perFrame;
    for (int i = 0; i < 12; ++i) perFrame.push_back(FixedStepsOver(world, 1.0f / 60, 1));
    EXPECT_THAT(perFrame, ElementsAre(0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1));
}

TEST(FrameLoopTest, ALongFrameRunsAtMostTheCapAndDropsTheBacklog) {
    World world;
    world.SetMaxFixedStepsPerFrame(4);
    EXPECT_EQ(FixedStepsOver(world, 1.0f, 1), 4);
    EXPECT_EQ(FixedStepsOver(world, kStep, 1), 1);  // no snowball afterwards
}

TEST(FrameLoopTest, PhysicsStepGetsTheFixedStepLength) {
    World world;
    std::vector<float> steps;
    world.AddPhysicsStep([&](float dt) { steps.push_back(dt); });
    FixedStepsOver(world, 0.05f, 2);  // 2 and 3 steps
    EXPECT_THAT(steps, ElementsAreArray(std::vector<float>(5, kStep)));
}

TEST(FrameLoopTest, ARemovedPhysicsStepNeverRunsAgainAndOneAddedDuringAStepWaitsForTheNext) {
    World world;
    std::vector<std::string> log;
    PhysicsStepId second, late;
    world.AddPhysicsStep([&](float) {
        log.push_back("first");
        world.RemovePhysicsStep(second);  // later in this very walk: it must not run
        if (!late.IsValid()) late = world.AddPhysicsStep([&](float) { log.push_back("late"); });
    });
    second = world.AddPhysicsStep([&](float) { log.push_back("second"); });
    const PhysicsStepId third = world.AddPhysicsStep([&](float) { log.push_back("third"); });
    world.Frame(kStep);
    EXPECT_THAT(log, ElementsAre("first", "third"));
    log.clear();
    world.RemovePhysicsStep(third);
    world.RemovePhysicsStep(third);  // twice is once
    world.RemovePhysicsStep({});
    world.Frame(kStep);
    EXPECT_THAT(log, ElementsAre("first", "late"));
}

TEST(FrameLoopTest, GameAndRealClocksAreSeparate) {
    World world;
    world.Frame(0.02f, 0.5f);
    world.Frame(0.02f, 0.5f);
    EXPECT_NEAR(world.Time().gameTime, 0.04, 1e-6);
    EXPECT_NEAR(world.Time().realTime, 1.0, 1e-6);
    EXPECT_FLOAT_EQ(world.Time().deltaTime, 0.02f);
    EXPECT_FLOAT_EQ(world.Time().realDeltaTime, 0.5f);
    EXPECT_EQ(world.Time().frame, 2);
    EXPECT_EQ(world.Time().fixedStep, 2);  // fixed steps follow game time
}

// Everything that runs in a frame, each writing to one list; the render is the front end's, after the frame.
TEST(FrameLoopTest, OneFrameRunsItsPartsInOrder) {
    EventLog log;  // made before the world: its components write here until the world is gone
    World world;
    GameObject& o = world.Create("o");
    Probe& p = o.AddComponent<Probe>(&log, "component");
    world.AddPhysicsStep([&](float) { log.Add("physics"); });
    ObjectId doomedId;
    // As a front end does: the frame, then the render, which must no longer see this frame's destroys.
    auto frameThenRender = [&] {
        world.Frame(kStep);
        log.Add(world.Get(doomedId) ? "render sees doomed" : "render");
    };
    frameThenRender();
    log.Take();

    GameObject& doomed = world.Create("doomed");
    doomedId = doomed.Id();
    doomed.AddComponent<Probe>(&log, "doomed");
    world.Frame(kStep);
    p.on["Update"] = [&doomed](Probe& self) {
        self.on.erase("Update");
        self.GetWorld().Destroy(&doomed);
    };
    auto fixedTask = [](EventLog* l) -> Task {
        co_await NextFixedStep();
        l->Add("fixed task");
    };
    auto frameTask = [](EventLog* l) -> Task {
        co_await NextFrame();
        l->Add("frame task");
    };
    StartTask(p, fixedTask(&log));
    StartTask(p, frameTask(&log));
    world.Tweens().Float(0, 1, 1.0f, nullptr).OnUpdate([&] { log.Add("tween"); });
    log.Take();

    frameThenRender();
    EXPECT_THAT(log.Take(), ElementsAre("component.FixedUpdate", "doomed.FixedUpdate", "physics",
                                        "fixed task", "component.Update", "doomed.Update", "frame task",
                                        "tween", "component.LateUpdate", "doomed.LateUpdate",
                                        "doomed.OnDisable", "doomed.OnDestroy", "render"));
}

TEST(FrameLoopTest, EveryFixedStepRunsFixedUpdateThenPhysicsThenFixedStepTasks) {
    EventLog log;  // made before the world: its components write here until the world is gone
    World world;
    GameObject& o = world.Create("o");
    Probe& p = o.AddComponent<Probe>(nullptr, "p");
    p.on["FixedUpdate"] = [&log](Probe&) { log.Add("FixedUpdate"); };
    world.AddPhysicsStep([&](float) { log.Add("physics"); });
    auto everyStep = [](EventLog* l) -> Task {
        for (;;) {
            co_await NextFixedStep();
            l->Add("task");
        }
    };
    world.Frame(0.001f);  // started; no step yet
    StartTask(p, everyStep(&log));
    world.Frame(0.04f);  // two steps
    EXPECT_THAT(log.Take(), ElementsAre("FixedUpdate", "physics", "task", "FixedUpdate", "physics", "task"));
}

}  // namespace
}  // namespace platform
