// The tangle rule on contact lists filed against the ropes of a built level, and one real report.

#include "puzzle/PuzzleGame.h"
#include "puzzle/RopeActorComponent.h"

using namespace platform;

namespace {

// Checks when two ropes count as tangled, and how one request for an answer pairs with one contact
// report. Most reports are made by hand: Particle picks real particles of the level's ropes,
// Contact builds the entries, and Check files a request, hands the list to the manager as if the
// solver had sent it, and reads back the rope numbers. The last test then lets the running solver
// send the report itself. The manager is shared by all checks within a test, so each check begins
// with a new request.
class Tangles : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsole(false);
        game =
            std::make_unique<PuzzleGame>("tangles", std::initializer_list<std::string>{"001_crossing.json"});
        ASSERT_TRUE(game->Start()) << game->game.lastError;
        game->Manager().StopGame(0);
    }
    void TearDown() override { Log::SetConsole(true); }

    // A particle of rope n (1-based).
    int Particle(int rope, int i = 10) const {
        // Contacts carry solver-wide particle indices, so i is offset by the rope's first particle
        // and must stay below the rope's particle count.
        return game->RopeAt(rope - 1).mRopeActor->Actor().FirstParticle() + i;
    }
    static RopeContact Contact(int a, int b, Vec3 point, Vec3 normal, float distance = 0.0f) {
        RopeContact c;
        c.particleA = a;
        c.particleB = b;
        c.point = Vec4(point, 0);
        c.normal = Vec4(normal, 0);
        c.distance = distance;
        return c;
    }
    std::vector<int> Check(const std::vector<RopeContact>& contacts) {
        RopeCollisionManager& m = game->Collisions();
        // The request must come first: it drops the previous answer and makes the manager wait for
        // a report, which keeps the table's cases independent.
        m.InitializeCollisionData();
        m.Actor_OnCollision(*m.Solver, contacts);
        EXPECT_TRUE(m.IsDone);
        return m.CollidingActors();
    }
    std::unique_ptr<PuzzleGame> game;
};

TEST_F(Tangles, TheRule) {
    const Vec3 up(0, 0, 1), down(0, 0, -1);
    // Normals just inside and just past 120 degrees from `up`.
    const auto at = [](float deg) {
        // Turns `up` in the y-z plane: 0 degrees gives (0, 0, 1) and 180 gives (0, 0, -1), so the
        // angle to `up` is the argument itself.
        return Vec3(0, std::sin(glm::radians(deg)), std::cos(glm::radians(deg)));
    };
    struct Case {
        const char* name;
        std::vector<RopeContact> contacts;
        std::vector<int> tangled;
    };
    const int a = Particle(1), a2 = Particle(1, 20), b = Particle(2), b2 = Particle(2, 20);
    // A tangle takes two close contacts of the same two ropes, near each other and with normals
    // well apart. The rows change one condition at a time: 0.3 apart counts and 0.5 does not,
    // 120.1 degrees counts and 119.9 does not, and a separation of 0.04 is already too far.
    // Contacts listed as (a, b) and (b2, a2) are not paired, even with opposite normals.
    const std::vector<Case> cases = {
        {"opposite normals 0.3 apart",
         {Contact(a, b, {0, 0, 0}, up), Contact(a2, b2, {0.3f, 0, 0}, down)},
         {1, 2}},
        {"0.5 apart", {Contact(a, b, {0, 0, 0}, up), Contact(a2, b2, {0.5f, 0, 0}, down)}, {}},
        {"normals 119.9 degrees apart",
         {Contact(a, b, {0, 0, 0}, up), Contact(a2, b2, {0.1f, 0, 0}, at(119.9f))},
         {}},
        {"normals 120.1 degrees apart",
         {Contact(a, b, {0, 0, 0}, up), Contact(a2, b2, {0.1f, 0, 0}, at(120.1f))},
         {1, 2}},
        {"filed under both orders", {Contact(a, b, {0, 0, 0}, up), Contact(b2, a2, {0.1f, 0, 0}, down)}, {}},
        {"separation exactly 0.04",
         {Contact(a, b, {0, 0, 0}, up), Contact(a2, b2, {0.1f, 0, 0}, down, 0.04f)},
         {}},
        {"one rope with itself", {Contact(a, a2, {0, 0, 0}, up), Contact(a, a2, {0.1f, 0, 0}, down)}, {}},
        {"a zero normal", {Contact(a, b, {0, 0, 0}, Vec3(0)), Contact(a2, b2, {0.1f, 0, 0}, down)}, {}},
        {"no contacts", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check(c.contacts), c.tangled);
    }
}

TEST_F(Tangles, ARequestIsAnsweredByTheNextReportOnly) {
    RopeCollisionManager& m = game->Collisions();
    // Leaves a non-empty answer behind, so that the next request can be seen to clear it.
    ASSERT_EQ(Check({Contact(Particle(1), Particle(2), {0, 0, 0}, {0, 0, 1}),
                     Contact(Particle(1, 20), Particle(2, 20), {0.3f, 0, 0}, {0, 0, -1})}),
              (std::vector<int>{1, 2}));
    m.InitializeCollisionData();
    EXPECT_FALSE(m.IsDone);
    EXPECT_TRUE(m.CollidingActors().empty()) << "a request forgets the last answer";
    // With the solver off, game time passes but no report arrives, so the request has to stay open
    // until the solver runs again.
    m.Solver->SetEnabled(false);
    game->Run(0.2);
    EXPECT_FALSE(m.IsDone) << "no simulation, no report";
    m.Solver->SetEnabled(true);
    game->Run(0.05);
    EXPECT_TRUE(m.IsDone);
    EXPECT_FALSE(m.IsListening()) << "one report per request";
    EXPECT_TRUE(m.CollidingActors().empty()) << "a plain crossing is no tangle";
}

}  // namespace
