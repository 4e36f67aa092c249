/*
 * Tests copying object trees with Instantiate, from templates and from live objects. A template
 * holds components and children like any other object but stays outside the scene's roots and its
 * components receive no lifecycle calls. A copy takes over field values, local pose, layer and
 * active flags as they are at that moment, then goes through a lifecycle of its own. References
 * need one more step: OnCloned receives a map from the copied tree to the new one and redirects
 * whatever points inside it.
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
using testing::Probe;

constexpr float kStep = Clock::kFixedDeltaTime;

// Holds references of every kind; fixes them up when copied from a template.
class Linker : public ComponentT<Linker> {
  public:
    static constexpr std::string_view kTypeName = "Linker";
    Ref<Probe> inner;  // a component inside the same tree
    ObjRef self;       // the tree's own root
    ObjRef outside;    // an object outside the tree
    // Plain data needs no remapping; copying the component is enough.
    std::vector<int> numbers;
    // The copied members still point at the source tree when this runs. Remap redirects a
    // reference whose target was copied and leaves the others, which is why outside can go through
    // the same call. A reference member left out here would keep pointing into the template.
    void OnCloned(const CloneMap& map) override {
        inner.Remap(map);
        self.Remap(map);
        outside.Remap(map);
    }
};

class TemplateTest : public ::testing::Test {
  protected:
    EventLog log;  // made before the world: its components write here until the world is gone
    World world;
};

TEST_F(TemplateTest, CopiesTheTreeWithFieldValuesAsTheyAreAtThatMoment) {
    GameObject& tpl = world.CreateTemplate("Coin");
    tpl.SetLocalPosition({1, 2, 3});
    tpl.SetLocalScale({2, 2, 2});
    tpl.SetLayer(5);
    Probe& tp = tpl.AddComponent<Probe>(&log, "coin");
    GameObject& shine = world.Create("Shine", &tpl);
    shine.AddComponent<Probe>(&log, "shine").value = 7;
    GameObject& spark = world.Create("Spark", &shine);
    // Only the grandchild's own flag is off; the copy has to carry it over two levels down.
    spark.SetActive(false);

    // The value changes between the two copies, so a copy made from a snapshot of the template's
    // first state would fail the checks for 1 and 2.
    tp.value = 1;
    GameObject& first = world.Instantiate(tpl);
    tp.value = 2;
    GameObject& second = world.Instantiate(tpl);

    EXPECT_EQ(first.GetComponent<Probe>()->value, 1);
    EXPECT_EQ(second.GetComponent<Probe>()->value, 2);
    EXPECT_NE(first.GetComponent<Probe>(), &tp);
    EXPECT_EQ(first.Name(), "Coin");
    EXPECT_EQ(first.LocalPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(first.LocalScale(), Vec3(2, 2, 2));
    EXPECT_EQ(first.Layer(), 5);
    ASSERT_NE(first.Find("Shine"), nullptr);
    EXPECT_EQ(first.Find("Shine")->GetComponent<Probe>()->value, 7);
    ASSERT_NE(first.Find("Shine/Spark"), nullptr);
    EXPECT_FALSE(first.Find("Shine/Spark")->ActiveSelf());
    EXPECT_NE(first.Find("Shine"), &shine);

    // The copy is independent of the template.
    first.GetComponent<Probe>()->value = 99;
    EXPECT_EQ(tp.value, 2);
}

TEST_F(TemplateTest, ReferencesInsideTheTreePointToTheCopyAndOutsideReferencesAreKept) {
    GameObject& board = world.Create("Board");
    GameObject& tpl = world.CreateTemplate("Rod");
    GameObject& handle = world.Create("Handle", &tpl);
    // With a null log the probe records nothing; here it only serves as a target for the
    // reference.
    Probe& handleProbe = handle.AddComponent<Probe>(nullptr, "handle");
    Linker& link = tpl.AddComponent<Linker>();
    link.inner = &handleProbe;
    link.self = &tpl;
    link.outside = &board;
    link.numbers = {1, 2, 3};

    GameObject& copy = world.Instantiate(tpl);
    Linker* c = copy.GetComponent<Linker>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->inner.Get(), copy.Find("Handle")->GetComponent<Probe>());
    EXPECT_EQ(c->self.Get(), &copy);
    EXPECT_EQ(c->outside.Get(), &board);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(c->numbers, (std::vector<int>{1, 2, 3}));
    // The template still points into itself.
    EXPECT_EQ(link.inner.Get(), &handleProbe);
    EXPECT_EQ(link.self.Get(), &tpl);
}

TEST_F(TemplateTest, TemplatesNeverRunAndCannotOwnTasks) {
    GameObject& tpl = world.CreateTemplate("Tpl");
    Probe& p = tpl.AddComponent<Probe>(&log, "tpl");
    world.Create("Child", &tpl).AddComponent<Probe>(&log, "child");
    for (int i = 0; i < 3; ++i) world.Frame(kStep);
    EXPECT_THAT(log.Take(), IsEmpty());
    EXPECT_TRUE(tpl.IsTemplate());
    EXPECT_FALSE(tpl.ActiveInHierarchy());
    EXPECT_NE(world.FindTemplate("Tpl"), nullptr);
    EXPECT_EQ(world.Find("Tpl"), nullptr);  // not a scene root

    LogCapture capture;
    // The log comes in as a parameter because a coroutine copies its parameters into its own
    // frame, while captures would stay in the lambda object.
    auto task = [](EventLog* l) -> Task {
        l->Add("task ran");
        co_return;
    };
    // The start is refused before the body runs: the handle is none, nothing is logged as an
    // event, and one message says that the owner is inactive.
    EXPECT_TRUE(StartTask(p, task(&log)).IsNone());
    EXPECT_THAT(log.Take(), IsEmpty());
    EXPECT_EQ(capture.Count("inactive"), 1);
}

TEST_F(TemplateTest, InstanceAwakesAndRunsWhileTheTemplateStaysQuiet) {
    GameObject& tpl = world.CreateTemplate("Tpl");
    tpl.AddComponent<Probe>(&log, "p");
    world.Create("Child", &tpl).AddComponent<Probe>(&log, "child");

    GameObject& copy = world.Instantiate(tpl);
    // The copy is awake and enabled when Instantiate returns, and the root gets both of its calls
    // before the child gets any.
    EXPECT_THAT(log.Take(), ElementsAre("p.Awake", "p.OnEnable", "child.Awake", "child.OnEnable"));
    EXPECT_FALSE(copy.IsTemplate());
    EXPECT_TRUE(copy.ActiveInHierarchy());
    world.Frame(kStep);
    // Only the copy's two components run (each event once).
    EXPECT_THAT(log.Take(), ElementsAre("p.Start", "child.Start", "p.FixedUpdate", "child.FixedUpdate",
                                        "p.Update", "child.Update", "p.LateUpdate", "child.LateUpdate"));
}

// Awake is put off until the copy is first activated, then runs directly before OnEnable, inside
// SetActive.
TEST_F(TemplateTest, InactiveTemplateGivesAnInactiveCopy) {
    GameObject& tpl = world.CreateTemplate("Tpl");
    tpl.SetActive(false);
    tpl.AddComponent<Probe>(&log, "p");

    GameObject& copy = world.Instantiate(tpl);
    EXPECT_FALSE(copy.ActiveSelf());
    EXPECT_THAT(log.Take(), IsEmpty());
    copy.SetActive(true);
    EXPECT_THAT(log.Take(), ElementsAre("p.Awake", "p.OnEnable"));
}

TEST_F(TemplateTest, CopyOfALiveObjectStartsItsOwnLifecycle) {
    GameObject& live = world.Create("Live");
    live.AddComponent<Probe>(&log, "p").value = 4;
    world.Frame(kStep);
    // Drops the calls of the original, so that what follows belongs to the copy.
    log.Take();

    GameObject& copy = world.Instantiate(live);
    EXPECT_THAT(log.Take(), ElementsAre("p.Awake", "p.OnEnable"));
    EXPECT_EQ(copy.GetComponent<Probe>()->value, 4);
    world.Frame(kStep);
    // The original has had its Start already, so this one is the copy's: the value 4 is copied,
    // but not the fact of having started.
    EXPECT_EQ(log.Count("p.Start"), 1);
}

TEST_F(TemplateTest, InstanceUnderAParentKeepsTheTemplatesLocalPose) {
    GameObject& parent = world.Create("Parent");
    parent.SetLocalPosition({10, 0, 0});
    parent.SetLocalScale({2, 2, 2});
    GameObject& tpl = world.CreateTemplate("Tpl");
    tpl.SetLocalPosition({1, 0, 0});

    GameObject& copy = world.Instantiate(tpl, &parent);
    EXPECT_EQ(copy.Parent(), &parent);
    EXPECT_EQ(copy.LocalPosition(), Vec3(1, 0, 0));
    // The local pose is kept and not the world pose: 10 + 2 * 1 = 12.
    EXPECT_EQ(copy.Position(), Vec3(12, 0, 0));
    EXPECT_EQ(parent.ChildCount(), 1u);
}

}  // namespace
}  // namespace platform
