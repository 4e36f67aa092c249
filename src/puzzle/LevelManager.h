#pragma once
// The level manager: which level is played (the saved counter, the remote level order and the cycle after
// the last authored level), the per-level lock state, and the current level's rods and ropes from one build
// to the next teardown.

#include <functional>
#include <string>
#include <vector>

#include "base/BasicPool.h"
#include "platform/scene/World.h"
#include "puzzle/LevelData.h"
#include "puzzle/LevelLinks.h"

class LevelOptions;
class Rod;
class Rope;
namespace platform {
class RopeSolver;
}

class LevelManager : public platform::ComponentT<LevelManager> {
  public:
    static constexpr std::string_view kTypeName = "LevelManager";

    // ---- Set in the scene
    platform::ObjRef mRodTemplate;
    std::vector<platform::ObjRef> mRopeTemplates;
    std::vector<Level> mLevels;
    std::vector<LoadedLevel> mLoadedLevels;
    std::vector<bool> mHasLoadedLevel;     // false where a file left the stored form out
    std::vector<std::string> mLevelNames;  // the file each level came from, for error lines
    platform::ObjRef mSolverRoot;
    platform::ObjRef LevelText;

    // ---- State
    int CurrentLevel = 0;  // 0 to kMaxLevel, so the level number CurrentLevel + 1 always fits an int
    static constexpr int kMaxLevel = 1'000'000'000;
    bool IsLocksRemoved = false;
    bool LevelCreated = false;
    std::vector<platform::Ref<Rope>> Ropes;
    std::vector<platform::Ref<Rod>> Rods;

    // ---- Level order
    void Initialize(const LevelLinks& links, LevelOptions* levelOptions, platform::RopeSolver* solver);
    void CreateLevelIndexes();
    int GetCurrentLevel() const;
    int GetCurrentLevelIndex() const;
    bool IsLevelLocked() const;
    void NextLevel();
    void RemoveLocks();
    void LevelChange();

    const std::vector<int>& LevelIndexes() const { return mLevelIndexes; }
    bool AnimationPlay() const { return mAnimationPlay; }
    platform::RopeSolver* Solver() const { return mSolver; }
    BasicPool& RodPool() { return mRodPool; }
    const LevelLinks& Links() const { return mLinks; }

    // ---- Building and teardown (level construction and the pass test)
    void CreateCurrentLevel();
    // The stored-state build, within one call.
    void LoadLevel(const LoadedLevel& loadedLevel);
    // The animated build: replays the level's placements and moves one after another.
    platform::Task CreateLevel(Level level);
    void FinishLevelCreated();
    // The pass test: every rod empty or holding exactly the handles of one untangled rope. Every rod that
    // passes finishes its rope (FinishColor), so all ropes freed by one move shrink together.
    bool CheckGameOver();
    // Returns the rods to the pool and destroys the ropes; stops an animated build still replaying.
    void GameOver();
    bool IsBuilding() const;

    void OnCloned(const platform::CloneMap& map) override;

  private:
    // Rope `k` of a build: its template, set up by `prepare`, instantiated under the solver root as rope
    // number `ropeIndex` and added to Ropes. False (logged, nothing added) when there is no template `k`.
    bool BuildRope(size_t k, int ropeIndex,
                   const std::function<void(platform::GameObject& ropeTemplate)>& prepare);

    LevelLinks mLinks;
    LevelOptions* mLevelOptions = nullptr;
    BasicPool mRodPool;
    bool mAnimationPlay = false;
    std::vector<int> mLevelIndexes;
    int repeat_last_level = 20;
    platform::RopeSolver* mSolver = nullptr;
    mutable bool mLoggedOrderFallback = false;
    platform::TaskHandle mCreateLevelRoutine;
    // The rods and the ropes a build made, kept apart from Rods/Ropes so teardown finds them all.
    std::vector<platform::ObjRef> mBuiltRopes;
};
