#pragma once
// The game screen's layout, built from a data file (assets/layout/game.json) so a designer can move a control
// without a rebuild. Works headless: it only makes scene objects with UI components.
//
//   GameObject* canvas = BuildGameLayout(world);              // the "Canvas" root, or null (error logged)
//   world.Find("Canvas/TopBar/RestartButton")->GetComponent<platform::Button>()->AddListener(...);
//
// The canvas carries a UiEventSystem, so pointer taps reach the buttons. Controls keep the names the game
// scene looks up: TopBar/{SettingsButton, RestartButton, CoinPanel/CoinText,
// StoreButton/OpenStoreExclamation}, LevelText, HapticsToggle/{VibrationsOnButton, VibrationsOffButton},
// SkipButton, UnlockButton.
//
// File format: {"referenceResolution": [w, h], "elements": [ELEMENT...]}, each element
//   "path"              "TopBar/RestartButton" below the canvas; parents must come first
//   "active"            false to start hidden (default true)
//   "anchor" | "anchorMin" + "anchorMax", "pivot", "anchoredPosition", "sizeDelta"   two numbers each
//   "stretch"           [left, bottom, right, top] insets: anchors at the parent's corners
//   "image"             {"color", "cornerRadius", "shadowColor", "shadowOffset", "sprite", "fill", "raycast"}
//   "text"              {"text", "fontSize", "color", "bold", "align", "outlineColor", "outlineWidth",
//                        "shadowColor", "wrap"}        (align: "UpperLeft" ... "LowerRight")
//   "button"            {"interactable"}
//   "group"             {"alpha", "interactable", "blocksRaycasts"}
//   "animator"          {"states": [{"name", "animation", "duration", "loop", "amount", "offset", "next"}],
//                        "triggers": {"Trigger": "State"}}
// Colours are "#RRGGBB" or "#RRGGBBAA".

#include <string>

#include "platform/scene/World.h"

namespace platform {
class GameObject;
}

// Builds the layout in `file` under a new root "Canvas". On a broken file: logs "<file>: <member>: <what>",
// removes what it made and returns null (and the message in `error` when given).
platform::GameObject* LoadLayout(platform::World& world, const std::string& file,
                                 std::string* error = nullptr);

// The game screen: assets/layout/game.json.
platform::GameObject* BuildGameLayout(platform::World& world, std::string* error = nullptr);
// Where the layout file is read from: KNOTLESS_ASSETS, or the assets folder of the build.
std::string GameLayoutFile();
