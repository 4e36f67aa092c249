/*
 * Exposes the option containers to the debug panel as properties that read and write through
 * callbacks, so the containers stay the only holders of the values. Every value crosses as a
 * double and is converted back in its setter, which also raises the container's notification where
 * it has one. Each property carries its container's address as owner, the key for removing it
 * later.
 */
#include "base/Options.h"

#include "base/Prefs.h"
#include "platform/log/Log.h"
#include "platform/options/DebugOptions.h"

using platform::DebugOptions;
using platform::OptionKind;
using platform::OptionProperty;

// Empties whichever store is in use now. Values already read into memory, such as mLevel, stay as
// they are and no notification is raised.
void LevelOptions::ClearPreferences() {
    platform::Log::Info("Clearing all stored preferences");
    Prefs::Store().DeleteAll();
}

void RegisterDebugOptions(RopeOptions& rope, CameraOptions& camera, InputOptions& input,
                          LevelOptions& level) {
    DebugOptions& d = DebugOptions::Instance();
    auto add = [&](const void* owner, const char* category, const char* name, OptionKind kind, float min,
                   float max, std::function<double()> get, std::function<void(double)> set) {
        OptionProperty p;
        p.category = category;
        p.name = name;
        p.kind = kind;
        p.min = min;
        p.max = max;
        p.get = std::move(get);
        p.set = std::move(set);
        p.owner = owner;
        d.Add(std::move(p));
    };
    // The callbacks capture the container by reference, so each container must stay alive and in
    // place until its properties are unregistered.
    add(
        &rope, "Rope Options", "Speed", OptionKind::Float, 0, 5, [&rope] { return rope.Speed(); },
        [&rope](double v) { rope.SetSpeed(static_cast<float>(v)); });
    add(
        &camera, "Camera Options", "OffsetLength", OptionKind::Float, 1, 20,
        [&camera] { return camera.OffsetLength(); },
        [&camera](double v) { camera.SetOffsetLength(static_cast<float>(v)); });
    add(
        &camera, "Camera Options", "Angle", OptionKind::Float, -360, 360,
        [&camera] { return camera.Angle(); },
        [&camera](double v) { camera.SetAngle(static_cast<float>(v)); });
    add(
        &input, "Input Options", "TapHold", OptionKind::Bool, 0, 0,
        [&input] { return input.TapHold() ? 1.0 : 0.0; }, [&input](double v) { input.SetTapHold(v != 0); });
    // The cast drops any fraction: 3.9 sets level 3.
    add(
        &level, "Level Options", "Level", OptionKind::Int, 0, 0, [&level] { return level.Level(); },
        [&level](double v) { level.SetLevel(static_cast<int>(v)); });
    OptionProperty clear;
    clear.category = "Utilities";
    clear.name = "ClearPreferences";
    clear.kind = OptionKind::Action;
    clear.invoke = [&level] { level.ClearPreferences(); };
    // The same owner as the Level property, so one key covers both.
    clear.owner = &level;
    d.Add(std::move(clear));
}

// Takes one container's address per call; the four containers were registered under four different
// owners.
void UnregisterDebugOptions(const void* owner) {
    DebugOptions::Instance().Unregister(owner);
}
