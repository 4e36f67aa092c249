#pragma once
// The game screen's layout, built from data files (assets/layout/game.json, then every other screen file of
// the folder: level_complete.json, store.json ...) so a designer can move a control without a rebuild. Works
// headless: it only makes scene objects with UI components.
//
//   GameObject* canvas = BuildGameLayout(world);              // the "Canvas" root, or null (error logged)
//   world.Find("Canvas/TopBar/RestartButton")->GetComponent<platform::Button>()->AddListener(...);
//
// The canvas carries a UiEventSystem, so pointer taps reach the buttons, and knows its smallest button's side
// (Canvas::smallestControl), so a small window never scales a button below a fingertip. Controls keep the names the game
// scene looks up: TopBar/{SettingsButton, RestartButton, VibrationsOnButton, VibrationsOffButton,
// CoinPanel/CoinText, StoreButton/OpenStoreExclamation}, LevelText,
// SkipButton, UnlockButton.
//
// File format: {"referenceResolution": [w, h], "elements": [ELEMENT...]}, each element
//   "path"              "TopBar/RestartButton" below the canvas; parents must come first
//   "active"            false to start hidden (default true)
//   "anchor" | "anchorMin" + "anchorMax", "pivot", "anchoredPosition", "sizeDelta"   two numbers each
//   "stretch"           [left, bottom, right, top] insets: anchors at the parent's corners
//   "image"             {"color", "cornerRadius", "shadowColor", "shadowOffset", "sprite", "fill", "raycast"}
//                       (sprite: a PNG named from the assets folder, the one above the layout folder,
//                        "ui/hand.png"; tinted by the colour)
//   "text"              {"text", "fontSize", "color", "bold", "align", "outlineColor", "outlineWidth",
//                        "shadowColor", "wrap"}        (align: "UpperLeft" ... "LowerRight")
//   "button"            {"interactable"}
//   "group"             {"alpha", "interactable", "blocksRaycasts"}
//   "animator"          {"states": [{"name", "animation", "duration", "loop", "amount", "offset", "next"}],
//                        "triggers": {"Trigger": "State"}, "replay": true (enter the first state at each
//                        showing)}
// Colours are "#RRGGBB" or "#RRGGBBAA".

#include <functional>
#include <string>
#include <vector>

#include "platform/scene/World.h"

namespace platform {
class Button;
class GameObject;
}  // namespace platform

// Makes the button component of an element with a "button" member; empty (the default) adds a platform
// Button. The game scene sets its own button control for the layouts it builds.
using LayoutButtonMaker = std::function<platform::Button&(platform::GameObject&)>;
void SetLayoutButtonMaker(LayoutButtonMaker maker);

// Builds the layout in `file` under a new root "Canvas". On a broken file: logs "<file>: <member>: <what>",
// removes what it made and returns null (and the message in `error` when given).
platform::GameObject* LoadLayout(platform::World& world, const std::string& file,
                                 std::string* error = nullptr);

// Adds the elements of another screen file under an existing canvas: paths are below that canvas, so a file
// may add children to objects of the files before it. Its "referenceResolution", if given, must match. On a
// broken file: logs "<file>: <member>: <what>", removes what this file made and returns false.
bool AddLayout(platform::World& world, platform::GameObject& canvas, const std::string& file,
               std::string* error = nullptr);

// The game screen: assets/layout/game.json, then the folder's other screen files in name order, each drawn
// over the ones before it (startup.json belongs to the start-up scene and is left out). Null only when
// game.json itself cannot be built; a broken later file is logged and left out.
platform::GameObject* BuildGameLayout(platform::World& world, std::string* error = nullptr);
// Where the layout files are read from: KNOTLESS_ASSETS, or the assets folder of the build.
std::string GameLayoutFile();
std::vector<std::string> GameLayoutFiles();
