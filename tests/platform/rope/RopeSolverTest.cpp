// The rope solver's contract: building actors, ids, the eleven arrays, handles, the switch, the contact
// report and its subscriptions, determinism, allocation, lengths and the length cursor, the bending
// calibration and the renderers' data.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/log/Log.h"
#include "platform/rope/LevelScene.h"
#include "platform/rope/RopeSolver.h"

// Counts heap allocations, so a test can assert that a steady step makes none.
static std::atomic<long> gAllocations{0};
// Replaces the global allocator for the whole test program. The default array form forwards here,
// so it is counted too; the over-aligned forms are separate functions and are not. malloc may
// return null for a size of zero, which would look like a failure, hence the one byte asked for
// instead.
void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so both the plain and the sized delete must
// hand it to free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace platform {
namespace {

// Fifty steps make one simulated second, so a loop of 100 steps below stands for two seconds, and
// a speed of 2.4 moves a handle 0.048 per step.
constexpr float kStep = 0.02f;

// Sets only the two handles and the particle count; a test adds a shape, a rest length or detached
// ends afterwards. The default 48 particles make 47 links.
RopeActorDef Straight(glm::vec3 a, glm::vec3 b, int particles = 48) {
    RopeActorDef def;
    def.startHandle.position = a;
    def.endHandle.position = b;
    def.particleCount = particles;
    return def;
}

RopePose At(glm::vec3 p) {
    RopePose pose;
    pose.position = p;
    return pose;
}

// Rejects NaN and both infinities. An empty span gives true, so on its own this does not show that
// a rope has any particles.
bool AllFinite(std::span<const glm::vec3> x) {
    for (const glm::vec3& q : x)
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return false;
    return true;
}

// Measures each link against an even share of the present rest length, so the result follows
// SetRestLength. 0.05 means the worst link is 5 % too long. As the maximum starts at 0, compressed
// links do not show. The rope needs at least two particles, or the share divides by zero.
float MaxLinkStretch(RopeActor actor) {
    auto x = actor.Positions();
    const float seg = actor.RestLength() / static_cast<float>(x.size() - 1);
    float worst = 0;
    for (size_t i = 0; i + 1 < x.size(); ++i) worst = std::max(worst, glm::length(x[i + 1] - x[i]) / seg - 1);
    return worst;
}

// A state whose every array holds distinct, odd values, so a mixed-up array shows.
RopeParticleState OddState(int n) {
    // Rest positions are exactly 0.05 apart, while the current positions also climb 0.001 per
    // particle and so lie slightly further apart. That lets a test tell which of the two arrays a
    // length was taken from.
    RopeParticleState s;
    for (int i = 0; i < n; ++i) {
        const float f = static_cast<float>(i);
        s.Positions.push_back({0.05f * f - 0.5f, 0.03f + 0.001f * f, 0.2f});
        s.RestPositions.push_back({0.05f * f, 0, 0, 1});
        s.Orientations.push_back(glm::normalize(glm::quat(1, 0.1f * f, 0, 0)));
        s.RestOrientations.push_back(glm::normalize(glm::quat(1, 0, 0.2f, 0.01f * f)));
        s.Velocities.push_back({0.001f * f, 0, -0.002f * f});
        s.AngularVelocities.push_back({f, -f, 2 * f});
        s.InvMasses.push_back(1.0f + 0.01f * f);
        s.InvRotationalMasses.push_back(3.0f - 0.01f * f);
        s.Phases.push_back(0x1000000 + i);
        s.PrincipalRadii.push_back({0.025f, 0.02f + 0.001f * f, 0.03f});
        s.Colors.push_back({0.1f, 0.2f, 0.3f + 0.01f * f, 1});
    }
    return s;
}

// ---- Building actors
// -----------------------------------------------------------------------------------------

TEST(RopeSolver, ShapeBuildsParticlesEvenlyAlongThePolylineBetweenTheHandles) {
    RopeSolver solver;
    // 21 particles make 20 links of 2.828 / 20 = 0.141, ten to a leg. The count must be odd for a
    // particle to land exactly on the tent's top.
    RopeActorDef def = Straight({-1, 0.1f, 0}, {1, 0.1f, 0}, 21);
    def.shape = {{0, 0.1f, 1}};  // a tent: two legs of sqrt(2)
    RopeActor rope = solver.Actor(solver.AddActor(def));
    ASSERT_TRUE(rope.IsValid());
    ASSERT_EQ(rope.ParticleCount(), 21);
    auto x = rope.Positions();
    EXPECT_EQ(x.front(), def.startHandle.position);
    EXPECT_EQ(x.back(), def.endHandle.position);
    EXPECT_NEAR(x[10].z, 1.0f, 1e-5f);  // the middle particle sits on the tent's top
    EXPECT_NEAR(rope.RestLength(), 2 * std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(rope.CurrentLength(), rope.RestLength(), 1e-4f);
    for (size_t i = 1; i < x.size(); ++i)
        EXPECT_NEAR(glm::length(x[i] - x[i - 1]), rope.RestLength() / 20, 1e-4f);
    EXPECT_FLOAT_EQ(rope.Radius(), 0.025f);

    // A rest length given in the def wins over the length of the shape, which is about 2.83 here.
    def.restLength = 3.5f;
    EXPECT_FLOAT_EQ(solver.Actor(solver.AddActor(def)).RestLength(), 3.5f);
}

TEST(RopeSolver, DefsItCannotBuildGiveNoActorAndSayWhy) {
    struct Case {
        const char* what;
        RopeActorDef def;
        const char* logged;
    };
    RopeActorDef one = Straight({0, 0, 0}, {1, 0, 0}, 1);
    RopeActorDef thin = Straight({0, 0, 0}, {1, 0, 0});
    thin.radius = 0;
    RopeActorDef nanShape = Straight({0, 0, 0}, {1, 0, 0});
    nanShape.shape = {{NAN, 0, 0}};
    RopeActorDef uneven;
    uneven.init = RopeInit::FromState;
    uneven.state = OddState(10);
    // Leaves nine phases beside ten of everything else.
    uneven.state.Phases.pop_back();
    RopeActorDef nanState;
    nanState.init = RopeInit::FromState;
    nanState.state = OddState(10);
    // Only y of one particle is bad, so the check has to look at each component and name the right
    // index.
    nanState.state.Velocities[3].y = INFINITY;
    // A stored rope's null reads as NaN; its radius and rest shape are read by the grid and the bending.
    RopeActorDef nanRadius = nanState;
    // The copy is taken for its init mode. Its state is replaced at once, so the def holds a
    // single bad entry and the error can only name that one; the defs below do the same.
    nanRadius.state = OddState(10);
    nanRadius.state.PrincipalRadii[4].x = NAN;
    RopeActorDef nanRest = nanRadius;
    nanRest.state = OddState(10);
    nanRest.state.RestPositions[2].z = NAN;
    RopeActorDef farState = nanRadius;
    farState.state = OddState(10);
    // 1e12 is a finite number and passes a NaN test, so it takes the separate limit on distance to
    // refuse it.
    farState.state.Positions[5].x = 1e12f;
    const Case cases[] = {{"one particle", one, "at least 2 particles"},
                          {"no radius", thin, "positive radius"},
                          {"non-finite shape", nanShape, "non-finite point"},
                          {"arrays of different lengths", uneven, "equal lengths"},
                          {"non-finite state", nanState, "non-finite entry at particle 3"},
                          {"non-finite radius", nanRadius, "non-finite entry at particle 4"},
                          {"non-finite rest position", nanRest, "non-finite entry at particle 2"},
                          {"a particle far off", farState, "beyond 10000 units at particle 5"}};
    for (const Case& c : cases) {
        // A fresh solver for each case makes the particle count of 0 below mean that the refused
        // def left nothing behind.
        RopeSolver solver;
        LogCapture log;
        // The errors are expected, so they are kept off the console. The checks in this loop are
        // EXPECTs, which carry on after a failure, so the console is turned on again even then.
        Log::SetConsole(false);
        EXPECT_FALSE(solver.AddActor(c.def).IsValid()) << c.what;
        EXPECT_TRUE(log.ContainsError(c.logged)) << c.what;
        EXPECT_EQ(solver.ParticleCount(), 0) << c.what;
        Log::SetConsole(true);
    }
}

TEST(RopeSolver, ARopeThatGoesNonFiniteOrFarOffIsDisabledWithOneLineAndTheOthersCarryOn) {
    // A handle target is where the game's values meet the solver every step; one that is NaN or far away
    // used to loop for ever in the grid's build or index past its cells.
    struct Case {
        const char* what;
        glm::vec3 target;
    };
    const Case cases[] = {{"NaN target", {NAN, 0.1f, 0}},
                          {"infinite target", {0, INFINITY, 0}},
                          {"far target", {1e12f, 0.1f, 0}},
                          {"just beyond reach", {2e4f, 0.1f, 0}}};
    // The last case, 2e4, is an ordinary number just past the 10000 units within which the solver
    // accepts particles, so it tests the limit itself and not only extreme values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RopeSolver solver;
        solver.AddCapsule({0, 0, 0.5f}, {0, 1, 0.5f}, 0.05f);
        RopeActor bad = solver.Actor(solver.AddActor(Straight({-0.5f, 0.1f, 0}, {0.5f, 0.1f, 0}, 24)));
        // Added after the bad rope, so its particles lie behind the bad ones in the solver's
        // arrays and its ranges are the ones that must be renewed.
        RopeActor good = solver.Actor(solver.AddActor(Straight({-0.5f, 0.1f, 0.3f}, {0.5f, 0.1f, 0.3f}, 24)));
        solver.SetReportAlways(true);
        LogCapture log;
        Log::SetConsole(false);
        bad.SetHandleTarget(RopeEnd::End, At(c.target));
        good.SetHandleTarget(RopeEnd::End, At({0.6f, 0.3f, 0.3f}));
        solver.Step(kStep);
        // Taking the bad rope out renews the others' ranges: in that very step the sound rope's end still
        // goes where its handle is.
        EXPECT_NEAR(glm::distance(good.Positions().back(), glm::vec3(0.6f, 0.3f, 0.3f)), 0.0f, 1e-5f);
        // Starts at 1 because one step has already been taken. The bad target stays set for all
        // twenty, yet the message must be logged once, not once per step.
        for (int i = 1; i < 20; ++i) solver.Step(kStep);
        Log::SetConsole(true);
        EXPECT_EQ(log.Count("the rope is disabled"), 1);
        // This looks at the particles of both ropes: the disabled one must be left with finite
        // positions as well.
        EXPECT_TRUE(AllFinite(solver.Positions()));
        EXPECT_NEAR(good.Positions().back().y, 0.3f, 1e-3f) << "the sound rope still follows its handle";
        const glm::vec3 still = bad.Positions()[10];
        solver.Step(kStep);
        EXPECT_EQ(bad.Positions()[10], still) << "a disabled rope does not move";
    }
}

TEST(RopeSolver, IdsAreGenerationalAndTheParticleTableFollowsRemovals) {
    RopeSolver solver;
    RopeActorId a = solver.AddActor(Straight({0, 0.1f, 0}, {1, 0.1f, 0}, 10));
    RopeActorId b = solver.AddActor(Straight({0, 0.1f, 1}, {1, 0.1f, 1}, 20));
    RopeActorId c = solver.AddActor(Straight({0, 0.1f, 2}, {1, 0.1f, 2}, 30));
    // 10 + 20 particles lie before it.
    EXPECT_EQ(solver.Actor(c).FirstParticle(), 30);
    const glm::vec3 cFirst = solver.Actor(c).Positions()[0];

    // Removing the middle rope closes the gap: c moves down from particle 30 to 10 with its
    // positions unchanged. A particle index is therefore only good until the next removal, while
    // an id lasts.
    solver.RemoveActor(b);
    EXPECT_FALSE(solver.IsAlive(b));
    EXPECT_FALSE(solver.Actor(b).IsValid());
    EXPECT_EQ(solver.Actor(b).ParticleCount(), 0);
    EXPECT_EQ(solver.ParticleCount(), 40);
    EXPECT_EQ(solver.Actor(c).FirstParticle(), 10);
    EXPECT_EQ(solver.Actor(c).Positions()[0], cFirst);
    auto table = solver.ParticleActors();
    for (int i = 0; i < 40; ++i) EXPECT_EQ(table[i], i < 10 ? a : c) << i;

    // The freed slot is reused under a new generation; the old id stays gone.
    RopeActorId d = solver.AddActor(Straight({0, 0.1f, 3}, {1, 0.1f, 3}, 5));
    // Same slot, new generation: comparing index1 alone would take the old id for the new rope.
    EXPECT_EQ(d.index1, b.index1);
    EXPECT_NE(d.generation, b.generation);
    EXPECT_FALSE(solver.IsAlive(b));
    EXPECT_TRUE(solver.IsAlive(d));
    // The slot is reused but the particles are appended: a has 0 to 9, c has 10 to 39 and d has 40
    // to 44.
    EXPECT_EQ(solver.ParticleActors()[42], d);
    solver.RemoveActor(b);  // a stale id removes nothing
    EXPECT_EQ(solver.ActorCount(), 3);
    EXPECT_FALSE(RopeActorId{}.IsValid());
}

// ---- The eleven arrays
// ---------------------------------------------------------------------------------------

TEST(RopeSolver, StateArraysComeBackUnchangedAndCarryARopeAcrossSolvers) {
    RopeActorDef def;
    def.init = RopeInit::FromState;
    def.state = OddState(24);
    // With the handles placed on the end particles there is no offset to keep, so adding the rope
    // does not disturb its state.
    def.startHandle.position = def.state.Positions.front();
    def.endHandle.position = def.state.Positions.back();
    RopeSolver first;
    RopeActor rope = first.Actor(first.AddActor(def));
    // Compared exactly, with no tolerance: nothing may be normalised again or rounded on the way
    // in or out.
    EXPECT_TRUE(rope.GetParticleState() == def.state);
    EXPECT_FLOAT_EQ(rope.Radius(), 0.025f);
    // 23 links of 0.05 make 1.15, taken from the rest positions. The current positions would give
    // about 0.0002 more, which the tolerance does not allow.
    EXPECT_NEAR(rope.RestLength(), 0.05f * 23, 1e-5f);

    // Step a while, capture, and rebuild the rope from the capture in a second solver: both carry on alike.
    for (int i = 0; i < 30; ++i) first.Step(kStep);
    RopeActorDef again;
    again.init = RopeInit::FromState;
    again.state = rope.GetParticleState();
    // The handles are not among the state arrays, so they have to be carried over separately;
    // otherwise the ends of the copy would be held to other targets.
    again.startHandle = rope.HandleTarget(RopeEnd::Start);
    again.endHandle = rope.HandleTarget(RopeEnd::End);
    EXPECT_EQ(again.state.AngularVelocities, def.state.AngularVelocities);  // kept, not simulated
    EXPECT_EQ(again.state.Phases, def.state.Phases);
    RopeSolver second;
    RopeActor copy = second.Actor(second.AddActor(again));
    for (int i = 0; i < 30; ++i) {
        first.Step(kStep);
        second.Step(kStep);
    }
    // By now the first solver has taken 60 steps and the second 30, so the hash can depend on the
    // ropes' state but not on the number of steps.
    EXPECT_EQ(first.StateHash(), second.StateHash());
    EXPECT_TRUE(AllFinite(copy.Positions()));
}

TEST(RopeSolver, OrientationsFollowTheRopeOnceItMoves) {
    RopeSolver solver;
    RopeActor rope = solver.Actor(solver.AddActor(Straight({-1, 0.3f, 0}, {1, 0.3f, 0}, 30)));
    for (int i = 0; i < 40; ++i) solver.Step(kStep);
    RopeParticleState s = rope.GetParticleState();
    // Stops one short, since the last particle has no next one to point at.
    for (size_t i = 0; i + 1 < s.Positions.size(); ++i) {
        const glm::vec3 along = glm::normalize(s.Positions[i + 1] - s.Positions[i]);
        // A particle's local z axis is the one that runs along the rope. A dot product of 0.95
        // allows it to be about 18 degrees off the link.
        const glm::vec3 forward = s.Orientations[i] * glm::vec3(0, 0, 1);
        EXPECT_GT(glm::dot(along, forward), 0.95f) << i;
    }
}

// ---- Handles and the switch
// ----------------------------------------------------------------------------------

TEST(RopeSolver, EndsFollowTheirHandlesAndADetachedEndFalls) {
    RopeSolver solver;
    RopeActorDef def = Straight({-0.8f, 0.3f, 0}, {0.8f, 0.3f, 0});
    // 2.0 of rope over a span of 1.6 leaves slack, so the end can be moved without pulling the
    // rope taut.
    def.restLength = 2.0f;
    RopeActor rope = solver.Actor(solver.AddActor(def));
    const glm::vec3 to(0.5f, 0.41f, 0.4f);
    RopePose turned = At(to);
    // The turn must not matter here: the end sits on the handle's origin, so rotating the handle
    // leaves it in place.
    turned.rotation = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
    rope.SetHandleTargets(At({-0.8f, 0.3f, 0}), turned);
    solver.Step(kStep);
    EXPECT_EQ(rope.Positions().back(), to);  // no offset: exactly at the handle
    EXPECT_EQ(rope.Positions().front(), glm::vec3(-0.8f, 0.3f, 0));

    rope.SetAttached(RopeEnd::End, false);
    EXPECT_FALSE(rope.IsAttached(RopeEnd::End));
    for (int i = 0; i < 100; ++i) solver.Step(kStep);
    // A particle at rest on the board has its centre one radius, 0.025, above y = 0.
    EXPECT_NEAR(rope.Positions().back().y, 0.025f, 0.003f);  // fell to the board
    EXPECT_EQ(rope.Positions().front(), glm::vec3(-0.8f, 0.3f, 0));
}

TEST(RopeSolver, AnEndKeepsItsOffsetInTheHandlesFrame) {
    RopeSolver solver;
    RopeActorDef def;
    def.init = RopeInit::FromState;
    def.state = OddState(20);
    def.startHandle.position = def.state.Positions.front();
    def.endHandle.position =
        def.state.Positions.back() + glm::vec3(0.1f, 0, 0);  // 0.1 beyond the end particle
    // The offset is taken when the rope is added, as end particle minus handle: (-0.1, 0, 0).
    RopeActor rope = solver.Actor(solver.AddActor(def));
    RopePose handle = At({1.1f, 0.2f, 0});
    handle.rotation = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
    rope.SetHandleTarget(RopeEnd::End, handle);
    solver.Step(kStep);
    // The quarter turn about y carries (-0.1, 0, 0) to (0, 0, 0.1), so the end belongs at (1.1,
    // 0.2, 0.1). Without turning the offset it would be at (1.0, 0.2, 0).
    const glm::vec3 expected = handle.position + handle.rotation * glm::vec3(-0.1f, 0, 0);
    EXPECT_NEAR(glm::length(rope.Positions().back() - expected), 0.0f, 1e-5f);
}

TEST(RopeSolver, WhileDisabledNothingMovesAndNoReportIsRaised) {
    RopeSolver solver;
    RopeActor rope = solver.Actor(solver.AddActor(Straight({-1, 0.3f, 0}, {1, 0.3f, 0})));
    int reports = 0;
    // Counts reports, not contacts, so each enabled step should add exactly one.
    solver.SubscribeContacts([&](const RopeSolver&, std::span<const RopeContact>) { ++reports; });
    solver.Step(kStep);
    EXPECT_EQ(reports, 1);
    solver.SetEnabled(false);
    // Taken after a real step, so it describes a rope already in motion; any simulation while
    // disabled would change it.
    const uint64_t hash = solver.StateHash();
    // Set while the solver is off. The target is kept, and the first step after switching on
    // brings the end there.
    rope.SetHandleTarget(RopeEnd::End, At({1, 0.41f, 0.5f}));
    for (int i = 0; i < 10; ++i) solver.Step(kStep);
    EXPECT_EQ(solver.StateHash(), hash);
    // Steps asked for while disabled are not counted either.
    EXPECT_EQ(solver.StepCount(), 1u);
    EXPECT_EQ(reports, 1);
    solver.SetEnabled(true);
    solver.Step(kStep);
    EXPECT_EQ(reports, 2);
    EXPECT_NE(solver.StateHash(), hash);
    EXPECT_EQ(rope.Positions().back(), glm::vec3(1, 0.41f, 0.5f));
}

// ---- The contact report
// --------------------------------------------------------------------------------------

struct TwoCrossingRopes {
    RopeSolver solver;
    RopeActorId under, over;
    TwoCrossingRopes() {
        // The lower rope runs along x with its middle at 0.026, just clear of the board for a
        // radius of 0.025. It must be added first: the contact test expects its particles to have
        // the lower indices.
        RopeActorDef bottom = Straight({-0.9f, 0.2f, 0}, {0.9f, 0.2f, 0});
        bottom.shape = {{-0.6f, 0.026f, 0}, {0.6f, 0.026f, 0}};
        under = solver.AddActor(bottom);
        RopeActorDef top = Straight({0, 0.2f, -0.9f}, {0, 0.2f, 0.9f});
        // Runs along z at 0.08, which is 0.054 above the other centre line. That is more than two
        // radii, 0.05, so the ropes start apart and settle onto each other.
        top.shape = {{0, 0.08f, -0.3f}, {0, 0.08f, 0.3f}};
        over = solver.AddActor(top);
        // 1.2 seconds for the upper rope to come to rest before a test subscribes, so no handler
        // sees the landing.
        for (int i = 0; i < 60; ++i) solver.Step(kStep);
    }
};

TEST(RopeSolver, ReportedContactsAreOrderedByIndexAndPointFromSecondToFirst) {
    TwoCrossingRopes scene;
    RopeSolver& solver = scene.solver;
    std::vector<RopeContact> got;
    // The contacts are copied out because they are checked after the step, when the handler has
    // returned.
    solver.SubscribeContacts(
        [&](const RopeSolver&, std::span<const RopeContact> c) { got.assign(c.begin(), c.end()); });
    solver.Step(kStep);
    ASSERT_FALSE(got.empty());
    auto x = solver.Positions();
    auto table = solver.ParticleActors();
    for (const RopeContact& c : got) {
        // Each pair has one fixed order, so the sign of the normal can be read without asking
        // which rope is which.
        EXPECT_LT(c.particleA, c.particleB);
        EXPECT_EQ(table[c.particleA], scene.under);  // the rope with the lower indices comes first
        EXPECT_EQ(table[c.particleB], scene.over);
        EXPECT_NEAR(glm::length(glm::vec3(c.normal)), 1.0f, 1e-4f);
        EXPECT_EQ(c.normal.w, 0.0f);
        EXPECT_LT(c.distance, solver.Def().contactReportDistance);
        // From the upper rope (second) towards the lower one (first), and the point between them.
        EXPECT_LT(c.normal.y, -0.9f);
        EXPECT_GT(c.point.y, x[c.particleA].y);
        EXPECT_LT(c.point.y, x[c.particleB].y);
    }
    EXPECT_EQ(solver.LastContacts().size(), got.size());
}

TEST(RopeSolver, HandlersMayUnsubscribeAndSubscribeInsideTheReport) {
    TwoCrossingRopes scene;
    RopeSolver& solver = scene.solver;
    int once = 0, late = 0, victim = 0, keeper = 0;
    RopeSubscription onceId, victimId;
    // The handler refers to onceId and victimId by reference, because both are assigned only after
    // it has been created. They hold their values by the time the first step calls it.
    onceId = solver.SubscribeContacts([&](const RopeSolver& s, std::span<const RopeContact>) {
        ++once;
        const_cast<RopeSolver&>(s).Unsubscribe(onceId);
        const_cast<RopeSolver&>(s).Unsubscribe(victimId);
        // The handler runs once in the whole test, so exactly one late subscriber is made. It
        // misses the first report and gets the second and third, hence the 2 below.
        const_cast<RopeSolver&>(s).SubscribeContacts(
            [&](const RopeSolver&, std::span<const RopeContact>) { ++late; });
    });
    victimId = solver.SubscribeContacts([&](const RopeSolver&, std::span<const RopeContact>) { ++victim; });
    // Stands behind the handler that is removed during the report, so it would be the one skipped
    // if the removal upset the walk through the list.
    solver.SubscribeContacts([&](const RopeSolver&, std::span<const RopeContact>) { ++keeper; });
    solver.Step(kStep);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(victim, 0);  // unsubscribed before its turn
    EXPECT_EQ(late, 0);    // joins at the next report
    EXPECT_EQ(keeper, 1);
    solver.Step(kStep);
    solver.Step(kStep);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(late, 2);
    EXPECT_EQ(keeper, 3);
}

TEST(RopeSolver, ActorsCannotBeAddedOrRemovedInsideTheReport) {
    TwoCrossingRopes scene;
    RopeSolver& solver = scene.solver;
    Log::SetConsole(false);
    LogCapture log;
    // Starts as true, so a false afterwards also shows that the handler was called.
    bool added = true;
    solver.SubscribeContacts([&](const RopeSolver& s, std::span<const RopeContact>) {
        RopeSolver& m = const_cast<RopeSolver&>(s);
        added = m.AddActor(Straight({0, 0.5f, 0}, {1, 0.5f, 0})).IsValid();
        // Removing a rope here would pull away particles that the report still refers to by index.
        // The call is refused and logged, and the rope stays alive.
        m.RemoveActor(scene.over);
    });
    solver.Step(kStep);
    Log::SetConsole(true);
    EXPECT_FALSE(added);
    EXPECT_TRUE(solver.IsAlive(scene.over));
    // One line for the refused add and one for the refused removal, from a single report.
    EXPECT_EQ(log.Count("inside a contact handler"), 2);
}

// ---- Determinism and allocation
// ------------------------------------------------------------------------------

uint64_t LevelHash(int steps, float handleShift) {
    // Builds the scene and the solver anew on each call, so two equal hashes mean the whole run
    // can be repeated, not that something was shared.
    knotless_test::LevelScene scene = knotless_test::MakeLevelScene();
    RopeSolver solver;
    auto ids = knotless_test::BuildScene(scene, solver);
    for (int s = 1; s <= steps; ++s) {
        knotless_test::DriveHandles(scene, solver, ids, s * kStep);
        // Comes after DriveHandles, which works from the scene, and before the step, so the solver
        // sees the shifted target.
        if (handleShift != 0) {
            RopePose p = solver.Actor(ids[3]).HandleTarget(RopeEnd::End);
            p.position.x += handleShift;
            solver.Actor(ids[3]).SetHandleTarget(RopeEnd::End, p);
        }
        solver.Step(kStep);
    }
    return solver.StateHash();
}

TEST(RopeSolver, SameInputsGiveTheSameStateBitForBit) {
    const uint64_t a = LevelHash(150, 0);
    EXPECT_EQ(a, LevelHash(150, 0));
    // A shift of 0.0001 on one handle has to change the hash. This guards against a hash that is
    // equal because it misses the positions.
    EXPECT_NE(a, LevelHash(150, 1e-4f));
}

// What a run leaves behind: the state and every contact of every report, folded bit by bit.
struct RunPrint {
    // The defaulted comparison covers all three fields, so two runs are equal only if their final
    // state, contact bytes and contact count agree.
    uint64_t state = 0;
    uint64_t contacts = 1469598103934665603ull;
    size_t contactCount = 0;
    friend bool operator==(const RunPrint&, const RunPrint&) = default;
};

// Folds every contact report of the run into the print, byte for byte.
void RecordContacts(RopeSolver& solver, RunPrint& print) {
    // The handler holds a reference to the print, so the print has to live as long as the solver
    // goes on stepping.
    solver.SubscribeContacts([&print](const RopeSolver&, std::span<const RopeContact> contacts) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(contacts.data());
        for (size_t i = 0; i < contacts.size_bytes(); ++i)
            print.contacts = (print.contacts ^ bytes[i]) * 1099511628211ull;
        print.contactCount += contacts.size();
    });
}

RunPrint LevelRun(const knotless_test::LevelSceneConfig& config, int steps, int lanes) {
    knotless_test::LevelScene scene = knotless_test::MakeLevelScene(config);
    RopeSolverDef def;
    def.lanes = lanes;
    RopeSolver solver(def);
    auto ids = knotless_test::BuildScene(scene, solver);
    RunPrint print;
    // Subscribed before the first step, so that no report is missing from the print.
    RecordContacts(solver, print);
    for (int s = 1; s <= steps; ++s) {
        knotless_test::DriveHandles(scene, solver, ids, s * kStep);
        solver.Step(kStep);
    }
    // Only the last state is kept; a difference on the way that later vanished would still show in
    // the contacts.
    print.state = solver.StateHash();
    return print;
}

// Ropes of unlike particle counts (blocks of four and eight with every remainder), one with a free end,
// dropped across each other and a rod onto the board, one of them shrinking as it lands.
RunPrint PileRun(int steps, int lanes) {
    RopeSolverDef def;
    def.lanes = lanes;
    RopeSolver solver(def);
    solver.AddCapsule({0, 0, 0}, {0, 0.5f, 0}, 0.045f);
    const int counts[] = {13, 48, 31, 7, 26, 9, 40, 17, 21};
    std::vector<RopeActorId> ids;
    // Each rope is turned 0.7 radians from the one before and starts 0.06 higher, from 0.1 up to
    // 0.58. They therefore cross at many angles and land one after another.
    for (int r = 0; r < 9; ++r) {
        const float angle = 0.7f * static_cast<float>(r);
        const glm::vec3 across(std::cos(angle), 0, std::sin(angle));
        RopeActorDef rope = Straight(-0.5f * across + glm::vec3(0, 0.1f + 0.06f * r, 0),
                                     0.5f * across + glm::vec3(0.02f * r, 0.1f + 0.06f * r, 0), counts[r]);
        // Ropes 0, 3 and 6 have a free end; the others are held at both.
        rope.attachEnd = r % 3 != 0;
        ids.push_back(solver.AddActor(rope));
    }
    RunPrint print;
    RecordContacts(solver, print);
    for (int s = 1; s <= steps; ++s) {
        // Shrinks the fifth rope by 0.01 a step, from 0.99 down to 0.2 at step 80, and holds it
        // there for the rest of the run.
        solver.Actor(ids[4]).SetRestLength(std::max(0.2f, 1.0f - 0.01f * static_cast<float>(s)));
        solver.Step(kStep);
    }
    print.state = solver.StateHash();
    return print;
}

TEST(RopeSolver, EveryPathGivesTheSameStateAndContactsBitForBit) {
    // The one-lane path solves the contacts in list order; the four- and eight-lane paths (where the
    // processor has them; otherwise the next narrower) do the same floats side by side.
    RopeSolverDef one, four, eight;
    one.lanes = 1;
    four.lanes = 4;
    eight.lanes = 8;
    // Lanes() tells what the solver really uses, which may be less than asked for. So only one
    // lane is an exact expectation, and the wider two are given as bounds that hold on narrower
    // processors.
    EXPECT_EQ(RopeSolver(one).Lanes(), 1);
    EXPECT_LE(RopeSolver(four).Lanes(), 4);
    EXPECT_GE(RopeSolver(eight).Lanes(), RopeSolver(four).Lanes());
    struct Case {
        const char* name;
        int ropes, particles, boards, steps;
    };
    const Case cases[] = {
        {"the level scene", 8, 48, 1, 600}, {"two boards", 16, 48, 2, 200}, {"ropes of 24", 8, 24, 1, 300},
        {"ropes of 96", 8, 96, 1, 200},     {"three ropes", 3, 48, 1, 300},
    };
    for (const Case& c : cases) {
        knotless_test::LevelSceneConfig config;
        config.ropes = c.ropes;
        config.particles = c.particles;
        config.boards = c.boards;
        // The one-lane run is the reference for the two wider runs.
        const RunPrint one = LevelRun(config, c.steps, 1);
        // Two runs without contacts would agree without testing the contact solver, so there must
        // be some.
        EXPECT_GT(one.contactCount, 0u) << c.name;
        EXPECT_EQ(LevelRun(config, c.steps, 4), one) << c.name << ", four lanes";
        EXPECT_EQ(LevelRun(config, c.steps, 8), one) << c.name << ", eight lanes";
    }
    const RunPrint pile = PileRun(250, 1);
    EXPECT_GT(pile.contactCount, 0u);
    EXPECT_EQ(PileRun(250, 4), pile) << "the pile, four lanes";
    EXPECT_EQ(PileRun(250, 8), pile) << "the pile, eight lanes";
}

TEST(RopeSolver, ASteadyStepAllocatesNothing) {
    knotless_test::LevelScene scene = knotless_test::MakeLevelScene();
    RopeSolver solver;
    auto ids = knotless_test::BuildScene(scene, solver);
    size_t contacts = 0;
    solver.SubscribeContacts(
        [&](const RopeSolver&, std::span<const RopeContact> c) { contacts += c.size(); });
    int s = 1;
    // The first 100 steps let the solver's buffers grow to the size this scene needs. s is
    // declared outside both loops, so the handles carry on at step 101 without a jump.
    for (; s <= 100; ++s) {
        knotless_test::DriveHandles(scene, solver, ids, s * kStep);
        solver.Step(kStep);
    }
    // The counter covers the whole program, so DriveHandles and the subscribed handler must not
    // allocate in the next 200 steps either.
    const long before = gAllocations.load();
    for (; s <= 300; ++s) {
        knotless_test::DriveHandles(scene, solver, ids, s * kStep);
        solver.Step(kStep);
    }
    EXPECT_EQ(gAllocations.load() - before, 0);
    // Shows that the counted steps belong to a run with contacts to solve and report.
    EXPECT_GT(contacts, 0u);
}

// ---- Lengths
// -------------------------------------------------------------------------------------------------

TEST(RopeSolver, PullingAHandleBeyondTautStretchesTheRopePastTheOverstretchLimit) {
    RopeSolver solver;
    RopeActorDef def = Straight({-0.6f, 0.2f, 0}, {0.6f, 0.2f, 0});
    def.restLength = 2.0f;
    RopeActor rope = solver.Actor(solver.AddActor(def));
    for (int i = 0; i < 50; ++i) solver.Step(kStep);
    // At rest with 0.8 of slack, the rope may be at most 1 % over its rest length.
    EXPECT_LT(rope.CurrentLength(), 2.02f);
    // Carry the end away at 2.4 units per second until it is 2.6 from the other handle.
    float x = 0.6f;
    float longest = 0;
    for (int i = 0; i < 200 && x < 2.0f; ++i) {
        // 0.048 per step takes the end from 0.6 to 2.0 in 30 steps. min ends exactly on 2.0, which
        // stops the loop; the bound of 200 is only a guard.
        x = std::min(2.0f, x + 2.4f * kStep);
        rope.SetHandleTarget(RopeEnd::End, At({x, 0.2f, 0}));
        solver.Step(kStep);
        longest = std::max(longest, rope.CurrentLength());
        ASSERT_TRUE(AllFinite(rope.Positions()));
    }
    // The handles end up 2.6 apart with 2.0 of rope between them, so the rope has to follow to
    // well over its length and not let go of a handle.
    EXPECT_GT(longest, 2.3f);
    // Still a rope: its links share the stretch instead of one of them tearing.
    EXPECT_LT(MaxLinkStretch(rope), 0.4f);
}

TEST(RopeSolver, TheLengthCursorShrinksARopeToNothingAndItStaysFinite) {
    RopeSolver solver;
    // Both handles on one rod, stacked: how a finished rope shrinks.
    solver.AddCapsule({0, 0, 0}, {0, 0.55f, 0}, 0.045f);
    // The handles are 0.08 apart and stand 0.09 from the rod's axis, outside the 0.07 at which
    // rope and rod touch.
    RopeActorDef def = Straight({0.09f, 0.08f, 0}, {0.09f, 0.16f, 0});
    def.shape = {{0.6f, 0.03f, 0.4f}, {0.9f, 0.03f, -0.3f}};
    def.restLength = 2.0f;
    RopeActor rope = solver.Actor(solver.AddActor(def));
    for (int i = 0; i < 50; ++i) solver.Step(kStep);
    // The game's shrink: while the rope is longer than 0.3, take 2 units per second off its rest length.
    int steps = 0;
    while (rope.CurrentLength() > 0.3f && steps < 200) {
        // Takes off 0.04 per step. From 2.0 to 0.3 that is about 43 steps, which is why fewer than
        // 60 are expected below; the 200 keeps a stuck rope from looping for ever.
        rope.SetRestLength(rope.RestLength() - 2 * kStep);
        solver.Step(kStep);
        ++steps;
        ASSERT_TRUE(AllFinite(rope.Positions())) << steps;
    }
    EXPECT_LE(rope.CurrentLength(), 0.3f);
    EXPECT_LT(steps, 60);
    // Keep pushing the cursor below zero: clamped, finite, and no particle leaves.
    for (int i = 0; i < 100; ++i) {
        // 100 more steps ask for 4.0 less in all, far more than is left. Each request starts from
        // the value read back, so a rest length below zero would keep on sinking if it were
        // stored.
        rope.SetRestLength(rope.RestLength() - 2 * kStep);
        solver.Step(kStep);
    }
    EXPECT_TRUE(AllFinite(rope.Positions()));
    EXPECT_GT(rope.RestLength(), 0.0f);
    // The handles still hold the ends 0.08 apart, so the length cannot reach zero however short
    // the rest length gets.
    EXPECT_LT(rope.CurrentLength(), 0.2f);
    // (0.09, 0.12, 0) is the midpoint between the two handles.
    for (const glm::vec3& q : rope.Positions()) EXPECT_LT(glm::length(q - glm::vec3(0.09f, 0.12f, 0)), 0.2f);
    rope.SetRestLength(NAN);
    // A comparison with NaN is false, so this fails if the NaN was stored as the rest length.
    EXPECT_GT(rope.RestLength(), 0.0f);
}

TEST(RopeSolver, AHandleCarriedFastStaysStableAndTheRopeInextensible) {
    RopeSolver solver;
    RopeActorDef def = Straight({-0.9f, 0.08f, 0}, {0.9f, 0.08f, 0});
    def.restLength = 2.0f;
    RopeActor rope = solver.Actor(solver.AddActor(def));
    for (int i = 0; i < 50; ++i) solver.Step(kStep);
    // Lift, carry back and forth at 2.4 units per second, and lower, for 5 seconds.
    float worst = 0;
    for (int i = 0; i < 250; ++i) {
        const float t = i * kStep;
        const float z = 0.5f * std::sin(t * 2.4f / 0.5f);  // peak speed 2.4
        // The end climbs from 0.08 to 0.41 in the first second and then stays at that height. At
        // full swing the handles are about 1.9 apart, less than the 2.0 of rope, so any large
        // stretch comes from the speed.
        rope.SetHandleTarget(RopeEnd::End, At({0.9f, 0.08f + 0.33f * std::min(1.0f, t), z}));
        solver.Step(kStep);
        ASSERT_TRUE(AllFinite(rope.Positions()));
        worst = std::max(worst, MaxLinkStretch(rope));
        // A centre below one radius means the rope is sinking into the board; 0.002 of that is
        // tolerated.
        for (const glm::vec3& q : rope.Positions()) ASSERT_GT(q.y, 0.025f - 0.002f);
    }
    EXPECT_LT(worst, 0.05f);
}

// A step in which nothing moves faster than the calm speed takes the calm count of substeps; a falling rope,
// a handle carried fast, or a rope flung by its handle takes the full count from the step it starts.
TEST(RopeSolver, ACalmStepTakesTheCalmSubstepsAndAnythingFastTheFullCount) {
    struct Case {
        const char* what;
        int calmSubsteps;
        float handleSpeed;  // of the end handle along z, units per second, from step 30
        float height;       // of the ends
        bool attached;
        int expected;  // substeps of step 40
    };
    const Case cases[] = {
        {"lying still", 5, 0.0f, 0.025f, true, 5},
        {"dragged at a carry's pace", 5, 0.5f, 0.025f, true, 5},
        {"handle carried fast", 5, 2.0f, 0.025f, true, 6},
        {"falling freely", 5, 0.0f, 3.0f, false, 6},
        {"calm count turned off", 0, 0.0f, 0.025f, true, 6},
        {"calm count above the full count", 7, 0.0f, 0.025f, true, 6},
    };
    for (const Case& c : cases) {
        RopeSolverDef sdef;
        // Five is below the full count of six, so calm steps get cheaper. Zero switches the choice
        // off, and seven shows that the calm count never raises the number of substeps.
        sdef.calmSubsteps = c.calmSubsteps;
        RopeSolver solver(sdef);
        RopeActorDef def = Straight({-0.9f, c.height, 0}, {0.9f, c.height, 0});
        def.attachStart = def.attachEnd = c.attached;
        RopeActor rope = solver.Actor(solver.AddActor(def));
        for (int i = 1; i <= 40; ++i) {
            // The handle stands still through step 30 and moves from step 31 on. At speed 2.0 it
            // is at z = 0.4 by step 40.
            const float z = c.handleSpeed * kStep * static_cast<float>(std::max(0, i - 30));
            rope.SetHandleTarget(RopeEnd::End, At({0.9f, c.height, z}));
            solver.Step(kStep);
        }
        // The figures are those of the latest step, number 40, when the handle has been moving for
        // ten steps.
        EXPECT_EQ(solver.LastStepStats().substeps, c.expected) << c.what;
    }
}

// ---- Bending calibration
// -------------------------------------------------------------------------------------

// A rope held level along x by its first particles; how far does a free end of 0.28 hang down?
float Droop(float bendCompliance) {
    RopeSolverDef sdef;
    // The rope hangs in free air, so nothing but gravity and its own bending decides the droop.
    sdef.board = false;
    RopeSolver solver(sdef);
    RopeActorDef def;
    def.init = RopeInit::FromState;
    const float seg = kBendReferenceLink;
    const int held = 6, free = 6;  // 6 links of 0.0468: 0.28
    // OddState fills all the arrays to equal lengths, as the solver demands. The loop then
    // replaces the values that matter here: a level, straight rope at height 1 with no starting
    // speed.
    def.state = OddState(held + free);
    for (int i = 0; i < held + free; ++i) {
        def.state.Positions[i] = {seg * i, 1, 0};
        def.state.RestPositions[i] = {seg * i, 0, 0, 1};
        def.state.Velocities[i] = glm::vec3(0);
        // Zero inverse mass makes a particle immovable, so the first six act as a clamp that fixes
        // the direction as well as the place.
        def.state.InvMasses[i] = i < held ? 0.0f : 1.0f;
    }
    // A handle on the last particle would hold up the very end that is to be measured.
    def.attachStart = def.attachEnd = false;
    def.bendCompliance = bendCompliance;
    RopeActor rope = solver.Actor(solver.AddActor(def));
    // Four seconds for the swinging to die down before the height is read.
    for (int i = 0; i < 200; ++i) solver.Step(kStep);
    return 1.0f - rope.Positions().back().y;
}

TEST(RopeSolver, AFreeEndOfTwentyEightHundredthsDroopsAboutSeventeen) {
    // Takes the def's own default, so changing that default without a new calibration fails here.
    EXPECT_NEAR(Droop(RopeActorDef{}.bendCompliance), 0.17f, 0.02f);
    // A fully limp end hangs straight down by about 0.28, the most there is.
    EXPECT_GT(Droop(1.0f), 0.27f);   // limp: hangs the full length
    EXPECT_LT(Droop(1e-8f), 0.05f);  // stiff
}

// ---- Renderers' data
// -----------------------------------------------------------------------------------------

TEST(RopeSolver, TheCentreLinePassesThroughTheParticlesWithFramesAndRadius) {
    RopeSolver solver;
    RopeActorDef def = Straight({-0.5f, 0.3f, 0}, {0.5f, 0.3f, 0}, 12);
    def.shape = {{0, 0.3f, 0.4f}};
    RopeActor rope = solver.Actor(solver.AddActor(def));
    for (int i = 0; i < 20; ++i) solver.Step(kStep);
    std::vector<RopeCenterPoint> line;
    rope.CenterLine(4, line);
    auto x = rope.Positions();
    // Twelve particles make 11 links, each cut into 4, plus the closing point: 45. Every fourth
    // point is therefore a particle.
    ASSERT_EQ(line.size(), (x.size() - 1) * 4 + 1);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(glm::length(line[i * 4].position - x[i]), 0.0f, 1e-5f) << i;
    for (const RopeCenterPoint& p : line) {
        EXPECT_NEAR(glm::length(p.tangent), 1.0f, 1e-4f);
        EXPECT_NEAR(glm::length(p.normal), 1.0f, 1e-4f);
        // The normal must be square to the tangent, since a renderer needs both to span the rope's
        // cross-section.
        EXPECT_NEAR(glm::dot(p.tangent, p.normal), 0.0f, 1e-3f);
        EXPECT_FLOAT_EQ(p.radius, 0.025f);
    }
    // The frame does not spin: neighbouring normals stay close.
    for (size_t i = 1; i < line.size(); ++i) EXPECT_GT(glm::dot(line[i].normal, line[i - 1].normal), 0.9f);
}

TEST(RopeSolver, ChainLinksLieAlongTheRopeEachTurnedAQuarterFromTheLast) {
    RopeSolver solver;
    RopeActorDef def = Straight({-1, 0.025f, 0}, {1, 0.025f, 0}, 48);
    RopeActor rope = solver.Actor(solver.AddActor(def));
    const glm::vec3 scale(1.5f, 1.5f, 2.0f);
    // The scale's z stretches the link along the rope: 0.05 * 2.0 = 0.1.
    const int count = rope.ChainLinkCount(0.05f, scale);
    EXPECT_EQ(count, 20);  // 2.0 of rope in links 0.1 long
    std::vector<RopeLinkPose> links;
    rope.ChainLinks(count, scale, links);
    ASSERT_EQ(static_cast<int>(links.size()), count);
    for (int j = 0; j < count; ++j) {
        // Links are placed by their centres, so the first sits half a link in, at -0.95, and the
        // last at 0.95.
        EXPECT_NEAR(links[j].position.x, -1 + 0.1f * (j + 0.5f), 1e-4f);
        // A link's local z axis runs along the rope, here world x.
        EXPECT_NEAR(glm::dot(links[j].rotation * glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)), 1.0f, 1e-4f);
        EXPECT_EQ(links[j].scale, scale);
        if (j > 0) {
            const glm::vec3 up = links[j].rotation * glm::vec3(0, 1, 0);
            const glm::vec3 upBefore = links[j - 1].rotation * glm::vec3(0, 1, 0);
            // Successive y axes at right angles make the quarter turn. The check does not say to
            // which side a link is turned.
            EXPECT_NEAR(glm::dot(up, upBefore), 0.0f, 1e-4f);
        }
    }
}

}  // namespace
}  // namespace platform
