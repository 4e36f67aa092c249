#pragma once
// The rod, rope and board templates, built from their data files under assets/templates/:
//   rod.json    slot heights (world units above the rod's foot), radius, height, tap collider, confetti
//   ropes.json  one entry per rope position: colour, particle count, radius, Handle1X/Handle2X, length limit
//   board.json  the base collider under the rods (the drag ray's surface)
// A broken file fails loudly with the file and the member.

#include <string>
#include <vector>

#include "platform/scene/World.h"

struct PuzzleTemplates {
    platform::GameObject* rod = nullptr;
    std::vector<platform::GameObject*> ropes;
};

// Builds the templates from the folder's files; false with "file: member: what" on the first problem.
bool LoadPuzzleTemplates(platform::World& world, const std::string& folder, PuzzleTemplates& out,
                         std::string& error);
// The base collider on the base layer, as a child of `parent` (the board's physics object).
bool CreateBaseCollider(platform::World& world, const std::string& folder, platform::GameObject& parent,
                        std::string& error);
