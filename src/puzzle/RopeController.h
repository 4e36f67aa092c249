#pragma once
// Moves handles in straight legs: a lift to the carry height, a horizontal carry to above a slot, and a
// descent onto the slot's anchor. Every fixed step each listed leg advances at RopeOptions::Speed (progress
// per second of simulated time) and ends exactly on its target.

#include <vector>

#include "platform/scene/World.h"
#include "puzzle/MoveData.h"

class RopeOptions;

class RopeController : public platform::ComponentT<RopeController> {
  public:
    static constexpr std::string_view kTypeName = "RopeController";

    static constexpr float mTolerance = 0.05f;  // arrival distance, world units
    static constexpr float UpValue = 0.41f;     // the carry height: world y of a lifted handle
    // How far from the board centre along x and z a carried handle goes: the rods' grid (0.7 either side)
    // and half a handle. The camera keeps the grid at the carry height on screen and under the level label,
    // and a handle dragged beyond this stops at its edge.
    static constexpr float CarryLimit = 0.75f;
    // The top of a carried handle: the carry height and half the handle's look.
    static constexpr float CarryTop = UpValue + 0.06f;

    // The player's current move, assigned by the gameplay states.
    MoveDataPtr MoveData;

    void Initialize(RopeOptions* ropeOptions);
    // The lift: takes the handle out of the slot and raises it straight up to the carry height.
    MoveDataPtr MoveY(const PathPtr& selectedPath);
    // The carry: to above the slot at the handle's height, turning to face the board centre. Replaces a leg
    // of the same record that is still running.
    void Move(const MoveDataPtr& moveData, const PathPtr& targetPath);
    // The descent onto the anchor of the record's target slot, keeping the heading.
    void MoveY(const MoveDataPtr& moveData);
    bool IsAllDone() const;
    // Legs in progress stop where they are; their records never become done.
    void GameOver() { mMoveDatas.clear(); }

    const std::vector<MoveDataPtr>& MoveDatas() const { return mMoveDatas; }
    // One step of every listed leg (the fixed step calls it).
    void StepMoves(float dt);

    void FixedUpdate() override;

  private:
    RopeOptions* mRopeOptions = nullptr;
    std::vector<MoveDataPtr> mMoveDatas;
};
