// Refused moves played through the headless game: what the player sees (a shake, the lock's red flash),
// what is felt (the warning haptic, for a full rod only), what the refusal sound would hear, and that none
// of it moves a rope.

#include <fstream>

#include "base/VibrationsManager.h"
#include "gameplay/Refusal.h"
#include "platform/render/Camera.h"
#include "platform/input/Screen.h"
#include "platform/ui/Ui.h"
#include "puzzle/PuzzleGame.h"

using namespace platform;

namespace {

class Refusals : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }

    PuzzleGame& Game(const std::string& name, const std::string& level) {
        game = std::make_unique<PuzzleGame>(name, std::initializer_list<std::string>{level});
        game->game.options.hapticsOut = game->game.WriteFile("haptics.jsonl", "");
        return *game;
    }
    // Re-wires the states as the game manager does, with a listener on refused moves.
    void Listen() {
        GameManager& gm = game->Manager();
        GameplayLinks links;
        links.RopeController = gm.RopeController;
        links.LevelManager = gm.LevelManager;
        links.CollisionManager = gm.CollisionManager;
        links.InputManager = gm.InputManager;
        links.TutorialManager = gm.TutorialManager;
        links.VibrationsManager = gm.VibrationsManager;
        links.SoundManager = gm.SoundManager;
        links.SolverRoot = gm.SolverRoot;
        links.MoveRefused = [this](Refusal why) { heard.push_back(why); };
        game->Machine().Initialize(links);
    }
    size_t Warnings() const {
        size_t n = 0;
        std::ifstream in(game->game.options.hapticsOut);
        for (std::string l; std::getline(in, l);)
            if (!l.empty() && nlohmann::json::parse(l)["kind"] == "warning") ++n;
        return n;
    }
    // A screen point far from every rod of the fixture boards (below the board).
    static std::string Nowhere() { return "540 1850"; }

    std::unique_ptr<PuzzleGame> game;
    std::vector<Refusal> heard;
};

// The carried handle's shown look, the one a drop over nothing shakes.
GameObject* CarriedLook(PuzzleGame& g) {
    GameObject* handle = g.Controller().MoveData ? g.Controller().MoveData->HandleObject() : nullptr;
    Rope* rope = Rope::Owner(handle);
    return rope ? rope->ShownLook(handle) : nullptr;
}

TEST_F(Refusals, EachRefusalShakesItsPieceFeelsOnlyAFullRodAndIsHeard) {
    const struct Case {
        const char* name;
        const char* level;
        std::vector<std::string> before;  // commands, 0.6 s apart, that set the refusal up
        std::string refused;              // the refused command
        Refusal why;
        bool warning;
        // The piece the refusal shakes, found once the refusal has been made.
        GameObject* (*piece)(PuzzleGame&);
        const char* stateAfter;  // "select", "targeting" or "hold"
    } cases[] = {
        {"tap on a locked handle",
         "003_locked.json",
         {},
         "tap-rod 0",
         Refusal::LockedHandle,
         false,
         [](PuzzleGame& g) { return g.RodAt(0).LockMark(); },
         "select"},
        {"press and hold on a locked handle",
         "003_locked.json",
         {},
         "press-rod 0",
         Refusal::LockedHandle,
         false,
         [](PuzzleGame& g) { return g.RodAt(0).LockMark(); },
         "select"},
        {"tap mode onto a full rod",
         "005_full_rod.json",
         {"tap-rod 1"},
         "tap-rod 0",
         Refusal::FullRod,
         true,
         [](PuzzleGame& g) { return g.RodAt(0).Body.Get(); },
         "targeting"},
        {"hold mode released over a full rod",
         "005_full_rod.json",
         {"press-rod 1"},
         "release-rod 0",
         Refusal::FullRod,
         true,
         [](PuzzleGame& g) { return g.RodAt(0).Body.Get(); },
         "hold"},
        {"tap mode onto the bare board",
         "000_one_rope.json",
         {"tap-rod 1"},
         "tap " + Nowhere(),
         Refusal::NothingThere,
         false,
         CarriedLook,
         "targeting"},
        {"hold mode released over the bare board",
         "000_one_rope.json",
         {"press-rod 1"},
         "release " + Nowhere(),
         Refusal::NothingThere,
         false,
         CarriedLook,
         "hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        PuzzleGame& g = Game("refusal", c.level);
        ASSERT_TRUE(g.Start()) << g.game.lastError;
        Listen();
        for (const std::string& step : c.before) {
            g.Do(step);
            g.Run(0.6);
        }
        const size_t warningsBefore = Warnings();
        g.Do(c.refused);
        g.Run(2.0 / 60);

        EXPECT_EQ(g.Machine().Refusals(c.why), 1);
        EXPECT_EQ(g.Machine().LastRefusal(), c.why);
        EXPECT_EQ(heard, std::vector<Refusal>{c.why}) << "the refusal sound's hook is told once";
        EXPECT_EQ(Warnings() - warningsBefore, c.warning ? 1u : 0u);

        GameObject* piece = c.piece(g);
        ASSERT_NE(piece, nullptr);
        const Vec3 rest = g.Machine().RefusalLook().Running()
                              ? piece->Position() - g.Machine().RefusalLook().Offset()
                              : piece->Position();
        EXPECT_TRUE(g.Machine().RefusalLook().Running());
        EXPECT_GT(glm::length(g.Machine().RefusalLook().Offset()), 0.25f * RefusalShake::kAmplitude)
            << "the shake shows from its first frames";
        EXPECT_LT(std::abs(g.Machine().RefusalLook().Offset().y), 1e-6f) << "across the board, not up";
        const Vec3 localBefore = piece->LocalPosition();
        g.Run(RefusalShake::kSeconds);
        EXPECT_FALSE(g.Machine().RefusalLook().Running()) << "a short shake";
        EXPECT_NE(piece->LocalPosition(), localBefore);
        if (c.why != Refusal::NothingThere) {
            // A carried handle moves on its own (back to its slot in hold mode); a rod's pieces stand still.
            EXPECT_LT(glm::length(piece->Position() - rest), 1e-5f) << "back where it was";
        }
        const auto& m = g.Machine();
        const std::string state = m.Current() == m.SelectState.Get()      ? "select"
                                  : m.Current() == m.TargetingState.Get() ? "targeting"
                                  : m.Current() == m.HoldState.Get()      ? "hold"
                                                                          : "other";
        EXPECT_EQ(state, c.stateAfter) << "a refusal changes nothing else";
        game.reset();
    }
}

TEST_F(Refusals, ALockedPressFlashesTheLockRedAndLeavesItsMaterialAsItWas) {
    PuzzleGame& g = Game("lock_flash", "003_locked.json");
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    GameObject* lock = g.RodAt(0).LockMark();
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->ActiveSelf());
    std::vector<MaterialPtr> materials;
    std::vector<Color> colors;
    for (MeshRenderer* r : lock->GetComponentsInChildren<MeshRenderer>()) {
        materials.push_back(r->material);
        colors.push_back(r->material->color);
    }
    g.Do("tap-rod 0");
    g.Run(1.0 / 60);
    const auto flash = g.Machine().RefusalLook().FlashColor();
    ASSERT_TRUE(flash.has_value());
    EXPECT_GT(flash->r, 0.7f);
    EXPECT_LT(flash->g, 0.4f) << "red";
    for (size_t i = 0; i < materials.size(); ++i)
        EXPECT_EQ(materials[i]->color, colors[i]) << "the flash is private: the rope template's lock, which "
                                                     "shares these materials, keeps its colour";
    g.Run(RefusalShake::kSeconds);
    EXPECT_FALSE(g.Machine().RefusalLook().FlashColor().has_value());
    std::vector<MaterialPtr> after;
    std::vector<Color> colorsAfter;
    for (MeshRenderer* r : lock->GetComponentsInChildren<MeshRenderer>()) {
        after.push_back(r->material);
        colorsAfter.push_back(r->material->color);
    }
    EXPECT_EQ(after, materials) << "the lock shows its own material again";
    EXPECT_EQ(colorsAfter, colors);
}

TEST_F(Refusals, APressOnAnEmptyRodOrANewRefusalMidShakeBehaves) {
    // Rod 1 of the full-rod level holds one handle; once it is lifted rod 1 is empty, and an empty rod is
    // no refusal: there is nothing to lift, so nothing to refuse.
    PuzzleGame& g = Game("empty_and_again", "005_full_rod.json");
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    GameObject* body = g.RodAt(0).Body.Get();
    ASSERT_NE(body, nullptr);
    const Vec3 rest = body->LocalPosition();
    g.TapMove(1, 2);
    EXPECT_EQ(g.Stack(1), std::vector<int>{});
    g.Do("tap-rod 1");
    g.Run(0.6);
    EXPECT_FALSE(g.Machine().LastRefusal().has_value());
    EXPECT_TRUE(g.InState(g.Machine().SelectState));

    // Two full-rod refusals in a row: the second starts from the rod's rest, not from mid-swing.
    g.Do("tap-rod 2");
    g.Run(0.6);
    g.Do("tap-rod 0");
    g.Run(3.0 / 60);
    g.Do("tap-rod 0");
    g.Run(1.0 / 60);
    EXPECT_EQ(g.Machine().Refusals(Refusal::FullRod), 2);
    g.Run(RefusalShake::kSeconds);
    EXPECT_EQ(body->LocalPosition(), rest);
}

TEST_F(Refusals, AHandleDrawnBetweenStepsShakesAndComesBackToItsOwnPlace) {
    // In a window the handle looks are drawn between the last two fixed steps; a shake that took a drawn
    // pose for the look's own would leave the handle beside its rope for good.
    PuzzleGame& g = Game("drawn", "000_one_rope.json");
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    for (const Ref<Rope>& r : g.Levels().Ropes) r->DrawTube = true;
    Rope& rope = g.RopeAt(0);
    GameObject* look = rope.NormalHandles[static_cast<size_t>(rope.HandleIndexOf(
                                              g.RodAt(1).Paths[0]->Handle->RopeHandle.Get()))]
                           .Get();
    const Vec3 own = look->LocalPosition();
    auto frames = [&](double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 144) g.game.app->Frame(1.0f / 144);
    };
    g.Do("press-rod 1");
    frames(0.6);
    g.Do("move " + ScreenOf({-0.3f, 0, -0.3f}));
    frames(0.1);                   // still on its way to the finger
    g.Do("release " + Nowhere());  // carried back, shaking, while it is drawn between steps
    frames(0.01);
    ASSERT_EQ(g.Machine().LastRefusal(), Refusal::NothingThere);
    frames(2.0);
    EXPECT_EQ(g.Stack(1), std::vector<int>{1});
    EXPECT_LT(glm::length(look->LocalPosition() - own), 1e-6f);
}

TEST_F(Refusals, ARefusalMovesNoRopeParticle) {
    // The same moves with and without a refused tap in between end on the same ropes, bit for bit.
    uint64_t hashes[2] = {0, 0};
    for (int refused = 0; refused < 2; ++refused) {
        PuzzleGame& g = Game("no_physics", "005_full_rod.json");
        ASSERT_TRUE(g.Start()) << g.game.lastError;
        g.Do("tap-rod 1");
        g.Run(0.6);
        if (refused) g.Do("tap-rod 0");  // full: the rod and its four handles shake
        g.Run(0.3);
        g.Do("tap-rod 2");
        g.Run(2.0);
        EXPECT_EQ(g.Machine().Refusals(Refusal::FullRod), refused);
        hashes[refused] = g.Collisions().Solver->StateHash();
        game.reset();
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

// A tap on a screen control while a handle hovers is the control's: it acts, and the board neither refuses
// the move nor takes the tap as a target.
TEST_F(Refusals, ATapOnATopBarButtonIsTheButtonsNotARefusal) {
    PuzzleGame& g = Game("tap_on_control", "000_one_rope.json");
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    Listen();
    g.Do("tap-rod 1");
    g.Run(0.6);
    ASSERT_EQ(g.Machine().Current(), g.Machine().TargetingState.Get());
    GameObject* canvas = g.game.app->World().Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    GameObject* button = canvas->Find("TopBar/VibrationsOnButton");
    ASSERT_NE(button, nullptr);
    UiRect r;
    ASSERT_TRUE(UiScreenRect(*button, Screen::Width(), Screen::Height(), r));
    const bool before = g.Manager().VibrationsManager->VibrationsOn();
    g.Do("tap " + std::to_string(r.Center().x) + " " + std::to_string(r.Center().y));
    g.Run(0.3);
    EXPECT_NE(g.Manager().VibrationsManager->VibrationsOn(), before) << "the button acted";
    EXPECT_EQ(g.Machine().Refusals(Refusal::NothingThere), 0);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(g.Machine().Current(), g.Machine().TargetingState.Get()) << "the handle still hovers";
}

}  // namespace
