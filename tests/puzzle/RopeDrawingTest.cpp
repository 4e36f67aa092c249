// What a frame draws of a rope and its handles: the state between the last two fixed steps, the frame's step
// alpha of the way, while the game and the solver go on with the stepped state. Played through the headless
// front end with uneven frame times, each shorter than a step, so no frame runs two steps and the states
// before and after every step are seen from outside.

#include <functional>

#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TubeRenderer.h"
#include "puzzle/ChainRenderer.h"
#include "puzzle/PuzzleGame.h"
#include "puzzle/RopeActorComponent.h"

using namespace platform;

namespace {

constexpr float kFrameTimes[] = {0.013f, 0.007f, 0.011f, 0.004f, 0.017f, 0.009f, 0.019f, 0.002f, 0.006f};
constexpr size_t kFrameTimeCount = std::size(kFrameTimes);

// The last two stepped states, as the solver's public read calls give them after each step.
struct Stepped {
    std::vector<Vec3> before, after;
    RopePose handleBefore, handleAfter;  // the carried end's target
    std::vector<RopeLinkPose> linksBefore, linksAfter;
    int steps = 0;  // steps seen one by one
};

class RopeDrawing : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }

    // The headless game draws nothing; these ropes, and the ones a rebuild makes, are drawn as in a window.
    static void DrawRopes(PuzzleGame& g) {
        for (const ObjRef& t : g.Levels().mRopeTemplates)
            if (Rope* rope = t ? t->GetComponent<Rope>() : nullptr) rope->DrawTube = true;
        for (const Ref<Rope>& r : g.Levels().Ropes)
            if (r) r->DrawTube = true;
    }
    // Lifts rope 1's handle off rod 1 and starts carrying it towards the board centre.
    static void StartCarry(PuzzleGame& g) {
        g.Do("press-rod 1");
        g.Run(0.6);
        ASSERT_TRUE(g.InState(g.Machine().HoldState));
        g.Do("move " + ScreenOf({-0.2f, 0, 0.1f}));
    }
    static RopeActorComponent& Actor(PuzzleGame& g) { return *g.RopeAt(0).mRopeActor; }
    static RopeEnd CarriedEnd(PuzzleGame& g) {
        return Actor(g).StartHandle.Id() == g.Controller().MoveData->HandleObject()->Id() ? RopeEnd::Start
                                                                                          : RopeEnd::End;
    }
    // One frame of `dt`; a frame that ran one step moves the pair of stepped states on.
    static void Frame(PuzzleGame& g, float dt, Stepped& s) {
        const int64_t before = g.game.app->World().Time().fixedStep;
        g.game.app->Frame(dt);
        const int64_t ran = g.game.app->World().Time().fixedStep - before;
        if (ran == 0) return;
        RopeActor actor = Actor(g).Actor();
        s.steps = ran == 1 ? s.steps + 1 : 0;
        s.before.swap(s.after);
        const auto positions = actor.Positions();
        s.after.assign(positions.begin(), positions.end());
        s.handleBefore = s.handleAfter;
        s.handleAfter = actor.HandleTarget(CarriedEnd(g));
        if (const ChainRenderer* chain = g.RopeAt(0).mChainRenderer.Get(); chain && chain->Enabled()) {
            s.linksBefore.swap(s.linksAfter);
            actor.ChainLinks(static_cast<int>(chain->LinkInstances().size()), chain->LinkScale(),
                             s.linksAfter);
        }
    }
    static float Alpha(PuzzleGame& g) { return g.game.app->World().Time().stepAlpha; }
    static GameObject& CarriedLook(PuzzleGame& g) {
        Rope& rope = g.RopeAt(0);
        return *rope.NormalHandles[static_cast<size_t>(
                                       rope.HandleIndexOf(g.Controller().MoveData->HandleObject()))]
                    .Get();
    }
};

// Where `p` stands along the segment from a to b (0 at a, 1 at b), and how far off it.
struct OnSegment {
    float along = 0;
    float off = 0;
};
OnSegment Locate(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 d = b - a;
    const float t = glm::dot(p - a, d) / glm::dot(d, d);
    return {t, glm::distance(p, a + d * t)};
}

enum class Skin { Tube, Chain };

void PrintTo(Skin skin, std::ostream* os) {
    *os << (skin == Skin::Tube ? "Tube" : "Chain");
}

class RopeDrawingSkins : public RopeDrawing, public ::testing::WithParamInterface<Skin> {};

TEST_P(RopeDrawingSkins, ACarriedRopeIsDrawnBetweenItsLastTwoSteps) {
    PuzzleGame g("between_steps", {"000_one_rope.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    DrawRopes(g);
    Rope& rope = g.RopeAt(0);
    if (GetParam() == Skin::Chain) {
        GameObject& link = g.game.app->World().CreateTemplate("TestLink");
        link.AddComponent<MeshRenderer>(MeshKind::Cube);
        rope.CreateChainLinks({ObjRef(&link)}, Vec3(0.09f), true);
        ASSERT_TRUE(rope.IsChain());
        ASSERT_FALSE(rope.mChainRenderer->LinkInstances().empty());
    }
    StartCarry(g);
    RopeActorComponent& actor = Actor(g);
    GameObject* handle = g.Controller().MoveData->HandleObject();
    // A tube made the plain way from a given line, to hold the rope's tube against.
    TubeRenderer& reference = g.game.app->World().Create("ReferenceTube").AddComponent<TubeRenderer>();
    reference.sides = rope.mExtrudedRenderer->sides;
    reference.subdivisions = rope.mExtrudedRenderer->subdivisions;

    Stepped s;
    Vec3 handleAtFrameEnd = handle->Position();
    int strictlyInside = 0, interpolatedFrames = 0;
    std::vector<Vec3> drawn, expected;
    for (int i = 0; i < 90; ++i) {
        const int stepsBefore = s.steps;
        Frame(g, kFrameTimes[static_cast<size_t>(i) % kFrameTimeCount], s);
        if (s.steps > stepsBefore && stepsBefore > 0) {
            // The solver was given the handle where the game left it, not where it was drawn.
            EXPECT_EQ(s.handleAfter.position, handleAtFrameEnd) << "frame " << i;
        }
        handleAtFrameEnd = handle->Position();
        if (s.steps < 3) continue;  // two steps seen since the carry began, and one more for the drawing
        const float alpha = Alpha(g);
        ASSERT_TRUE(actor.HasPreviousStep()) << "frame " << i;

        actor.DrawnPositions(alpha, drawn);
        ASSERT_EQ(drawn.size(), s.after.size());
        expected.resize(drawn.size());
        for (size_t k = 0; k < drawn.size(); ++k) {
            expected[k] = glm::mix(s.before[k], s.after[k], alpha);
            EXPECT_NEAR(glm::distance(drawn[k], expected[k]), 0, 1e-6f) << "frame " << i << " particle " << k;
            if (glm::distance(s.before[k], s.after[k]) > 1e-3f && alpha > 0.01f && alpha < 0.99f) {
                const OnSegment at = Locate(drawn[k], s.before[k], s.after[k]);
                EXPECT_GT(at.along, 0) << "frame " << i << " particle " << k;
                EXPECT_LT(at.along, 1) << "frame " << i << " particle " << k;
                EXPECT_LT(at.off, 1e-5f);
                ++strictlyInside;
            }
        }
        // At the ends of the step, exactly the stepped states.
        actor.DrawnPositions(1, drawn);
        EXPECT_TRUE(drawn == s.after) << "frame " << i;
        actor.DrawnPositions(0, drawn);
        EXPECT_TRUE(drawn == s.before) << "frame " << i;

        // The carried handle's look, drawn at its pose between the two steps' targets; its own local pose,
        // which the game may animate, is left as the game set it.
        EXPECT_EQ(CarriedLook(g).LocalPosition(), Vec3(0)) << "frame " << i;
        const Vec3 look = CarriedLook(g).Position();
        EXPECT_NEAR(glm::distance(look, glm::mix(s.handleBefore.position, s.handleAfter.position, alpha)), 0,
                    1e-5f)
            << "frame " << i;

        if (GetParam() == Skin::Tube) {
            reference.SetCentreLine(expected, actor.Actor().Radius());
            const MeshData& mine = rope.mExtrudedRenderer->Mesh();
            const MeshData& theirs = reference.Mesh();
            ASSERT_EQ(mine.positions.size(), theirs.positions.size());
            float worst = 0;
            for (size_t k = 0; k < mine.positions.size(); ++k)
                worst = std::max(worst, glm::distance(mine.positions[k], theirs.positions[k]));
            EXPECT_LT(worst, 1e-5f) << "frame " << i << ": the tube is built from the drawn line";
        } else {
            const auto& links = rope.mChainRenderer->LinkInstances();
            ASSERT_EQ(links.size(), s.linksAfter.size());
            ASSERT_EQ(links.size(), s.linksBefore.size());
            for (size_t j = 0; j < links.size(); ++j) {
                const Vec3 want = glm::mix(s.linksBefore[j].position, s.linksAfter[j].position, alpha);
                EXPECT_NEAR(glm::distance(links[j]->Position(), want), 0, 1e-5f)
                    << "frame " << i << " link " << j;
            }
        }
        ++interpolatedFrames;
    }
    EXPECT_GT(interpolatedFrames, 40);
    EXPECT_GT(strictlyInside, 100) << "the carry moves the rope: most frames draw it between two steps";
}

INSTANTIATE_TEST_SUITE_P(Skins, RopeDrawingSkins, ::testing::Values(Skin::Tube, Skin::Chain),
                         [](const auto& info) { return info.param == Skin::Tube ? "Tube" : "Chain"; });

// After a jump nothing is drawn between the states on either side of it: the frames draw the stepped state
// until the second step after the jump, and then draw between steps again. A rebuilt rope or a forgotten
// state shows at once; a handle put somewhere else reaches the rope with the next step, and until then the
// frames draw between the steps before it.
struct JumpCase {
    const char* name;
    std::function<void(PuzzleGame&)> jump;
    int shownFromStep;  // 0: from the next frame on; 1: from the next step on
};

void PrintTo(const JumpCase& c, std::ostream* os) {
    *os << c.name;
}

class RopeDrawingJumps : public RopeDrawing, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(RopeDrawingJumps, TheFramesAfterAJumpDrawTheSteppedState) {
    const JumpCase& c = GetParam();
    PuzzleGame g("jump", {"000_one_rope.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    DrawRopes(g);
    StartCarry(g);
    Stepped s;
    for (size_t i = 0; i < 2 * kFrameTimeCount; ++i) Frame(g, kFrameTimes[i % kFrameTimeCount], s);
    ASSERT_TRUE(Actor(g).HasPreviousStep()) << "the carry is drawn between steps before the jump";

    c.jump(g);
    int stepsAfter = 0, steppedFrames = 0;
    std::vector<Vec3> drawn;
    bool resumed = false;
    for (size_t i = 0; i < 4 * kFrameTimeCount && !resumed; ++i) {
        const int64_t before = g.game.app->World().Time().fixedStep;
        g.game.app->Frame(kFrameTimes[i % kFrameTimeCount]);
        stepsAfter += static_cast<int>(g.game.app->World().Time().fixedStep - before);
        RopeActorComponent& actor = Actor(g);
        ASSERT_TRUE(actor.HasActor());
        if (stepsAfter < c.shownFromStep) continue;  // the states before the jump, drawn as usual
        if (actor.HasPreviousStep()) {
            EXPECT_GE(stepsAfter, 2) << "drawn across the jump at frame " << i;
            resumed = true;
            continue;
        }
        ++steppedFrames;
        const auto positions = actor.Actor().Positions();
        actor.DrawnPositions(Alpha(g), drawn);
        EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), positions.begin(), positions.end()))
            << "frame " << i << ", alpha " << Alpha(g);
        // The handles' looks stand on their handles.
        Rope& rope = g.RopeAt(0);
        for (size_t k = 0; k < rope.Handles.size(); ++k)
            EXPECT_NEAR(glm::distance(rope.NormalHandles[k]->Position(), rope.Handles[k]->Position()), 0,
                        1e-6f)
                << "frame " << i << " handle " << k;
    }
    EXPECT_GT(steppedFrames, 0);
    EXPECT_TRUE(resumed) << "drawing between steps comes back after the jump";
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, RopeDrawingJumps,
    ::testing::Values(JumpCase{"Restart", [](PuzzleGame& g) { g.Do("click RestartButton"); }, 0},
                      JumpCase{"Forgotten",
                               [](PuzzleGame& g) { g.RopeAt(0).mRopeActor->ForgetPreviousStep(); }, 0},
                      JumpCase{"HandlePutFarAway",
                               [](PuzzleGame& g) {
                                   GameObject* h = g.Controller().MoveData->HandleObject();
                                   h->SetPosition(h->Position() + Vec3(0.8f, 0, 0.4f));
                               },
                               1}),
    [](const auto& info) { return std::string(info.param.name); });

// Drawing between steps reads the solver and moves only the handles' looks: a carry played with the ropes
// drawn leaves the solver and the handles bit for bit where the same carry leaves them undrawn.
TEST_F(RopeDrawing, DrawingChangesNoSteppedResult) {
    uint64_t hashes[2] = {0, 0};
    Vec3 handles[2];
    for (int drawnRun = 0; drawnRun < 2; ++drawnRun) {
        PuzzleGame g("undisturbed", {"001_crossing.json"});
        ASSERT_TRUE(g.Start()) << g.game.lastError;
        if (drawnRun) DrawRopes(g);
        g.Do("press-rod 1");
        g.Run(0.6);
        g.Do("move " + ScreenOf({0.3f, 0, -0.3f}));
        Stepped s;
        for (size_t i = 0; i < 5 * kFrameTimeCount; ++i) Frame(g, kFrameTimes[i % kFrameTimeCount], s);
        handles[drawnRun] = g.Controller().MoveData->HandleObject()->Position();
        g.Do("release-rod 0");
        g.Run(1.0);
        hashes[drawnRun] = g.Collisions().Solver->StateHash();
    }
    EXPECT_EQ(handles[0], handles[1]);
    EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
