#pragma once
// The preference store the game reads and writes. The front end opens it in the data folder and hands it
// over before the game scene is built; until then (and in tests that give none) an in-memory store serves.

#include "platform/prefs/PreferenceStore.h"

namespace Prefs {
platform::PreferenceStore& Store();
void Use(platform::PreferenceStore* store);  // null: back to the in-memory store
}  // namespace Prefs
