/*
 * Checks when a destroyed object really goes and what callbacks, handles, children and tasks see
 * on the way. Inside a frame a destroy waits for the frame's end, so lookups by id, ObjRef and Ref
 * keep working until then; outside a frame it has taken effect when the call returns. DuringFrame
 * gives the tests the first case by running a callback from a component's Update, and direct calls
 * give the second. Probes write their lifecycle calls to the shared log, which tests empty with
 * Take before the part they check.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/scene/Probe.h"
#include "platform/scene/World.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using testing::EventLog;
using testing::Plain;
using testing::Probe;

constexpr float kStep = Clock::kFixedDeltaTime;

class DestroyTest : public ::testing::Test {
  protected:
    EventLog log;  // made before the world: its components write here until the world is gone
    World world;

    // Runs one frame in which `f` is called from a component's Update.
    void DuringFrame(std::function<void()> f) {
        // Two frames pass in here: the first gets the driver past its Start, and only then is the
        // hook set. Hooks already placed on other probes therefore fire in both.
        GameObject& driver = world.Create("driver");
        Probe& p = driver.AddComponent<Probe>(nullptr, "driver");
        world.Frame(kStep);  // started
        p.on["Update"] = [f](Probe& self) {
            self.on.erase("Update");
            f();
        };
        world.Frame(kStep);
        // No frame is running now, so the driver goes at once and the caller's object counts don't
        // include it.
        world.Destroy(&driver);
    }
};

TEST_F(DestroyTest, ObjectStaysForTheRestOfTheFrameAndReadsAsGoneAfterwards) {
    GameObject& rod = world.Create("rod");
    rod.AddComponent<Probe>(&log, "rod");
    const ObjectId id = rod.Id();
    ObjRef objRef(&rod);
    Ref<Probe> ref(rod.GetComponent<Probe>());
    const size_t before = world.ObjectCount();

    bool seenInLateUpdate = false;
    GameObject& watcher = world.Create("watcher");
    Probe& w = watcher.AddComponent<Probe>(nullptr, "watcher");
    // Assigns rather than accumulates: DuringFrame's first frame sets it true while rod is
    // untouched, and the second overwrites it with what holds after the destroy, since LateUpdate
    // follows Update.
    w.on["LateUpdate"] = [&](Probe&) { seenInLateUpdate = world.Get(id) != nullptr && ref.Get() != nullptr; };

    DuringFrame([&] {
        world.Destroy(id);
        EXPECT_EQ(world.Get(id), &rod);
        EXPECT_TRUE(objRef);
    });
    EXPECT_TRUE(seenInLateUpdate);
    EXPECT_EQ(world.Get(id), nullptr);
    EXPECT_EQ(objRef.Get(), nullptr);
    EXPECT_FALSE(objRef);
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(world.ObjectCount(), before);  // rod gone, watcher added, driver gone
    EXPECT_EQ(world.Find("rod"), nullptr);
    EXPECT_EQ(log.Count("rod.OnDestroy"), 1);
}

TEST_F(DestroyTest, IdOfAReusedSlotDoesNotResurrect) {
    GameObject& old = world.Create("old");
    const ObjectId oldId = old.Id();
    world.Destroy(&old);
    ASSERT_EQ(world.Get(oldId), nullptr);

    GameObject& fresh = world.Create("fresh");
    EXPECT_EQ(fresh.Id().index, oldId.index);  // the slot is reused ...
    EXPECT_NE(fresh.Id(), oldId);              // ... under a new generation
    EXPECT_EQ(world.Get(oldId), nullptr);
    EXPECT_EQ(world.Get(fresh.Id()), &fresh);
    // Ids that never named an object must give null too: the default one, and one whose index lies
    // far past the slots used here.
    EXPECT_EQ(world.Get(ObjectId{}), nullptr);
    EXPECT_EQ(world.Get(ObjectId{9999, 1}), nullptr);
}

TEST_F(DestroyTest, DestroyingAParentDestroysItsChildren) {
    GameObject& parent = world.Create("parent");
    parent.AddComponent<Probe>(&log, "parent");
    GameObject& child = world.Create("child", &parent);
    child.AddComponent<Probe>(&log, "child");
    GameObject& sleeping = world.Create("sleeping", &child);
    sleeping.AddComponent<Probe>(&log, "sleeping");
    sleeping.SetActive(false);  // awoken, then deactivated
    const ObjectId childId = child.Id();
    const ObjectId sleepingId = sleeping.Id();
    // Drops the OnDisable that deactivating sleeping has just logged, which would otherwise spoil
    // the zero count at the end.
    log.Take();

    DuringFrame([&] { world.Destroy(&parent); });
    EXPECT_EQ(world.Get(childId), nullptr);
    EXPECT_EQ(world.Get(sleepingId), nullptr);
    // Take empties the log, so the events are kept in a vector that can be counted several times.
    // The order among the three objects is left open.
    const std::vector<std::string> events = log.Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "parent.OnDestroy"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "child.OnDestroy"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "sleeping.OnDestroy"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "sleeping.OnDisable"), 0);  // it was already disabled
}

TEST_F(DestroyTest, DestroyedChildLeavesItsParentsChildList) {
    GameObject& parent = world.Create("parent");
    GameObject& a = world.Create("a", &parent);
    world.Create("b", &parent);
    DuringFrame([&] { world.Destroy(&a); });
    ASSERT_EQ(parent.ChildCount(), 1u);
    EXPECT_EQ(parent.Child(0)->Name(), "b");
}

TEST_F(DestroyTest, OnDestroyMayDestroyOthersAtTheSameFrameEnd) {
    GameObject& a = world.Create("a");
    GameObject& b = world.Create("b");
    b.AddComponent<Probe>(&log, "b");
    const ObjectId bId = b.Id();
    // The hook asks for another destroy while a's own is being carried out; b must be gone as well
    // when DuringFrame returns, with a single OnDestroy.
    a.AddComponent<Probe>(&log, "a").on["OnDestroy"] = [bId](Probe& self) { self.GetWorld().Destroy(bId); };
    log.Take();

    DuringFrame([&] { world.Destroy(&a); });
    EXPECT_EQ(world.Get(bId), nullptr);
    EXPECT_EQ(log.Count("b.OnDestroy"), 1);
}

TEST_F(DestroyTest, TasksOfADestroyedObjectNeverResume) {
    GameObject& o = world.Create("o");
    Plain& owner = o.AddComponent<Plain>();
    // The log comes in as a parameter because a coroutine keeps its own copy of its parameters,
    // while a capture would live in the lambda object and tie the task to its lifetime.
    auto loop = [](EventLog* l) -> Task {
        for (;;) {
            co_await NextFrame();
            l->Add("tick");
        }
    };
    const TaskHandle h = StartTask(owner, loop(&log));
    DuringFrame([&] { world.Destroy(&o); });
    // Sampled rather than compared with a fixed number, as the task can tick during DuringFrame's
    // two frames; what matters is that three more frames add nothing.
    const int ticks = log.Count("tick");
    EXPECT_FALSE(world.IsTaskRunning(h));
    for (int i = 0; i < 3; ++i) world.Frame(kStep);
    EXPECT_EQ(log.Count("tick"), ticks);
}

// The usual guard of a kept manager: a second copy, built by a later scene, destroys itself in Awake.
class Singleton : public ComponentT<Singleton> {
  public:
    static constexpr std::string_view kTypeName = "Singleton";
    explicit Singleton(EventLog* log) : log(log) {}
    EventLog* log;
    // Shared by all worlds in the process, so the test clears it before and after use to keep a
    // pointer from one world out of the next.
    static inline Singleton* instance = nullptr;
    void Awake() override {
        if (instance && instance != this) {
            log->Add("duplicate");
            // Returns before instance and DontDestroyOnLoad are reached, so the copy neither
            // replaces the first manager nor is kept across scenes.
            GetWorld().Destroy(&Object());
            return;
        }
        instance = this;
        GetWorld().DontDestroyOnLoad(Object());
    }
    void OnDestroy() override {
        log->Add("destroyed");
        // The duplicate gets here too, and must not clear the pointer to the manager that is kept.
        if (instance == this) instance = nullptr;
    }
};

TEST_F(DestroyTest, ObjectMayDestroyItselfInAwakeWhileASceneIsBuilt) {
    Singleton::instance = nullptr;
    world.RegisterScene(0, [this](World& w) {
        w.Create("Manager").AddComponent<Singleton>(&log);
        w.Create("Other");
    });
    world.LoadScene(0);
    GameObject* first = world.Find("Manager");
    ASSERT_NE(first, nullptr);
    const ObjectId firstId = first->Id();
    world.LoadScene(0);  // builds a second manager
    EXPECT_EQ(log.Count("duplicate"), 1);
    EXPECT_EQ(log.Count("destroyed"), 1);
    EXPECT_EQ(world.Get(firstId), first);
    EXPECT_EQ(Singleton::instance, first->GetComponent<Singleton>());
    int managers = 0;
    for (ObjectId id : world.Roots()) managers += world.Get(id)->Name() == "Manager";
    EXPECT_EQ(managers, 1);
    Singleton::instance = nullptr;
}

TEST_F(DestroyTest, ObjectMayDestroyItselfInOnDisableOutsideAFrame) {
    GameObject& o = world.Create("o");
    o.AddComponent<Probe>(&log, "a").on["OnDisable"] = [](Probe& self) {
        self.GetWorld().Destroy(&self.Object());
    };
    o.AddComponent<Probe>(&log, "b");
    GameObject& child = world.Create("child", &o);
    child.AddComponent<Probe>(&log, "child");
    const ObjectId id = o.Id();
    const ObjectId childId = child.Id();
    log.Take();

    // The first probe destroys the object while this deactivation is still under way. The second
    // probe and the child must still get their OnDisable, and nobody may get a call twice: three
    // components, two events each, six in all.
    o.SetActive(false);
    EXPECT_EQ(world.Get(id), nullptr);
    EXPECT_EQ(world.Get(childId), nullptr);
    EXPECT_THAT(log.Take(), ::testing::UnorderedElementsAre("a.OnDisable", "b.OnDisable", "child.OnDisable",
                                                            "a.OnDestroy", "b.OnDestroy", "child.OnDestroy"));
}

TEST_F(DestroyTest, OnDestroyMayDestroyTheParentOutsideAFrame) {
    GameObject& parent = world.Create("parent");
    parent.AddComponent<Probe>(&log, "parent");
    GameObject& child = world.Create("child", &parent);
    const ObjectId parentId = parent.Id();
    // Destroying the parent from here reaches back to the child, whose own destroy is not
    // finished; the child must not get a second OnDestroy from it.
    child.AddComponent<Probe>(&log, "child").on["OnDestroy"] = [parentId](Probe& self) {
        self.GetWorld().Destroy(parentId);
    };
    log.Take();

    world.Destroy(&child);
    EXPECT_EQ(world.Get(parentId), nullptr);
    EXPECT_EQ(log.Count("child.OnDestroy"), 1);
    EXPECT_EQ(log.Count("parent.OnDestroy"), 1);
}

}  // namespace
}  // namespace platform
