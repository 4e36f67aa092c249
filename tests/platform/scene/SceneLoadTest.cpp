/*
 * Tests how a World swaps scenes: which objects go, which stay, and when the swap takes place. The
 * fixture registers two scene builders under the numbers 0 and 1, and LoadScene runs the one asked
 * for. Outside a frame the load has taken effect when the call returns; from inside a component's
 * Update it waits for the end of that frame. Probes write their lifecycle calls to the shared log,
 * which shows who was destroyed or has run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "platform/scene/Probe.h"
#include "platform/scene/World.h"

namespace platform {
namespace {

using testing::EventLog;
using testing::Probe;

constexpr float kStep = Clock::kFixedDeltaTime;

std::vector<std::string> RootNames(const World& world) {
    std::vector<std::string> names;
    for (ObjectId id : world.Roots())
        if (GameObject* o = world.Get(id)) names.push_back(o->Name());
    return names;
}

class SceneLoadTest : public ::testing::Test {
  protected:
    EventLog log;  // made before the world: its components write here until the world is gone
    World world;

    void SetUp() override {
        // Registering only stores the builder; it runs on a later LoadScene, so it must capture
        // nothing that dies before the world.
        world.RegisterScene(0, [this](World& w) {
            w.Create("Splash").AddComponent<Probe>(&log, "splash");
            w.Create("Child", &w.Create("Canvas"));
        });
        world.RegisterScene(1, [this](World& w) { w.Create("Board").AddComponent<Probe>(&log, "board"); });
    }
};

TEST_F(SceneLoadTest, LoadReplacesTheRootsButKeepsObjectsMarkedToSurvive) {
    world.LoadScene(0);
    GameObject& manager = world.Create("Manager");
    manager.AddComponent<Probe>(&log, "manager");
    world.DontDestroyOnLoad(manager);
    // Ids are kept because the child is destroyed by the load: looking up a dead id gives null,
    // where a kept pointer would dangle.
    const ObjectId managerId = manager.Id();
    const ObjectId canvasChild = world.Find("Canvas/Child")->Id();
    EXPECT_EQ(world.CurrentScene(), 0);

    world.LoadScene(1);
    EXPECT_EQ(world.CurrentScene(), 1);
    EXPECT_THAT(RootNames(world), ::testing::UnorderedElementsAre("Manager", "Board"));
    EXPECT_EQ(world.Get(managerId), &manager);
    EXPECT_EQ(world.Get(canvasChild), nullptr);
    EXPECT_EQ(log.Count("splash.OnDestroy"), 1);
    EXPECT_EQ(log.Count("manager.OnDestroy"), 0);
    // Surviving is not a disable followed by an enable; the component notices nothing.
    EXPECT_EQ(log.Count("manager.OnDisable"), 0);
}

TEST_F(SceneLoadTest, SurvivingObjectMayBeAChildAtTheTimeItIsMarked) {
    world.LoadScene(0);
    GameObject& keep = world.Create("Keep", world.Find("Canvas"));
    world.DontDestroyOnLoad(keep);
    // Marking moves the object to the root at once, since under Canvas it would be destroyed along
    // with it.
    EXPECT_EQ(keep.Parent(), nullptr);
    world.LoadScene(1);
    EXPECT_NE(world.Find("Keep"), nullptr);
}

TEST_F(SceneLoadTest, TemplatesSurviveASceneChange) {
    world.LoadScene(0);
    world.CreateTemplate("Coin");
    world.LoadScene(1);
    EXPECT_NE(world.FindTemplate("Coin"), nullptr);
}

TEST_F(SceneLoadTest, LoadRequestedDuringAFrameHappensAtTheFramesEnd) {
    world.LoadScene(0);
    // This frame gets the first Start and Update of splash out of the way before the hooks are
    // set.
    world.Frame(kStep);
    Probe* splash = world.Find("Splash")->GetComponent<Probe>();
    bool splashSeenInLateUpdate = false;
    splash->on["Update"] = [](Probe& self) {
        // Erasing the running hook is fine because Probe calls a copy of it.
        self.on.erase("Update");
        self.GetWorld().LoadScene(1);
    };
    splash->on["LateUpdate"] = [&](Probe& self) {
        splashSeenInLateUpdate = self.GetWorld().CurrentScene() == 0 && !self.GetWorld().Find("Board");
    };
    log.Take();

    world.Frame(kStep);
    EXPECT_TRUE(splashSeenInLateUpdate);
    EXPECT_EQ(world.CurrentScene(), 1);
    EXPECT_EQ(world.Find("Splash"), nullptr);
    ASSERT_NE(world.Find("Board"), nullptr);
    EXPECT_EQ(log.Count("board.Update"), 0);  // the new scene runs from the next frame

    world.Frame(kStep);
    EXPECT_EQ(log.Count("board.Start"), 1);
    EXPECT_EQ(log.Count("board.Update"), 1);
}

TEST_F(SceneLoadTest, UnknownSceneIsAnErrorAndChangesNothing) {
    world.LoadScene(0);
    // Capturing starts after the valid load, so only messages from the failing one are searched.
    LogCapture capture;
    world.LoadScene(7);
    EXPECT_TRUE(capture.ContainsError("7"));
    EXPECT_EQ(world.CurrentScene(), 0);
    EXPECT_NE(world.Find("Splash"), nullptr);
}

}  // namespace
}  // namespace platform
