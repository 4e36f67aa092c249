// The pointer commands of scenario scripts. Positions are screen pixels (top-left origin, y down), the
// convention of the input; rod commands aim at the centre of rod N's tap collider through the main camera.

#include <charconv>

#include "app/GameApp.h"
#include "app/Script.h"
#include "app/puzzle/PuzzleSetup.h"
#include "core/GameManager.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "puzzle/LevelManager.h"
#include "puzzle/PhysicsCollider.h"
#include "puzzle/Rod.h"

using namespace platform;

namespace {
// Accepts the text only if the number uses all of it: "12.5" passes, while "12px" stops at the p
// and fails. Empty text and leading spaces fail too, since from_chars skips no whitespace.
bool ParseFloat(const std::string& s, float& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// As with ParseFloat, the whole text must be the number, so "1.5" stops at the dot and is refused.
// A value too large for int comes back as an error code, not as a wrapped number.
bool ParseInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

enum class Act { Press, Move, Release, Tap };

// Returns true for each act so that a handler can end with it as its own success result.
bool Apply(Act act, Vec2 at) {
    Input& in = Input::Instance();
    switch (act) {
        case Act::Press:
            in.SetPointer(at.x, at.y, true);
            break;
        case Act::Move:
            in.MovePointer(at.x, at.y);
            break;
        case Act::Release:
            in.SetPointer(at.x, at.y, false);
            break;
        case Act::Tap:
            // The input gives the release to the frame after the press: a tap plays tap mode.
            in.SetPointer(at.x, at.y, true);
            in.SetPointer(at.x, at.y, false);
            break;
    }
    return true;
}

// The lambda keeps the name pointer, not a copy of the text, so the name must outlive the
// registered handler; string literals do.
ScriptCommands::Handler PointHandler(Act act, const char* name) {
    return [act, name](GameApp&, const std::vector<std::string>& args, std::string& error) {
        Vec2 at;
        if (args.size() != 2 || !ParseFloat(args[0], at.x) || !ParseFloat(args[1], at.y)) {
            error = std::string(name) + " expects X Y in screen pixels";
            return false;
        }
        return Apply(act, at);
    };
}

// The rod's screen position is looked up when the command runs, not when it is registered, so it
// follows the level and camera of that moment.
ScriptCommands::Handler RodHandler(Act act, const char* name) {
    return [act, name](GameApp& app, const std::vector<std::string>& args, std::string& error) {
        int rod = 0;
        if (args.size() != 1 || !ParseInt(args[0], rod)) {
            error = std::string(name) + " expects a rod number";
            return false;
        }
        Vec2 at;
        if (!RodScreenPoint(app.World(), rod, at)) {
            error = std::string(name) + ": the level has no rod " + args[0];
            return false;
        }
        return Apply(act, at);
    };
}
}  // namespace

// Rod numbers count from 0 in the order of the level manager's Rods. An inactive rod counts as
// absent, and out is left unchanged whenever the result is false.
bool RodScreenPoint(World& world, int rodNumber, Vec2& out) {
    GameManager* gm = GameManager::Instance();
    LevelManager* levels = gm ? gm->LevelManager.Get() : nullptr;
    const Camera* camera = Camera::Main(world);
    if (!levels || !camera || rodNumber < 0 || rodNumber >= static_cast<int>(levels->Rods.size()))
        return false;
    const Rod* rod = levels->Rods[rodNumber].Get();
    if (!rod || !rod->Object().ActiveInHierarchy()) return false;
    for (PhysicsCollider* c : rod->Object().GetComponentsInChildren<PhysicsCollider>()) {
        // A rod also carries a rope obstacle with an empty layer mask; passing over it leaves the
        // tap collider as the target.
        if (c->Def.layers == 0) continue;
        const Vec3 s = camera->WorldToScreenPoint(c->WorldCenter());
        out = {s.x, s.y};
        return true;
    }
    return false;
}

void RegisterPuzzleCommands() {
    ScriptCommands& c = ScriptCommands::Instance();
    c.Register("press", PointHandler(Act::Press, "press"));
    c.Register("move", PointHandler(Act::Move, "move"));
    c.Register("release", PointHandler(Act::Release, "release"));
    c.Register("tap", PointHandler(Act::Tap, "tap"));
    c.Register("press-rod", RodHandler(Act::Press, "press-rod"));
    c.Register("release-rod", RodHandler(Act::Release, "release-rod"));
    c.Register("tap-rod", RodHandler(Act::Tap, "tap-rod"));
}
