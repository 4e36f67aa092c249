#include "puzzle/LevelManager.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/Constants.h"
#include "base/Options.h"
#include "base/Prefs.h"
#include "platform/log/Log.h"
#include "platform/math/ParseInteger.h"
#include "telemetry/RemoteConfig.h"

using platform::Log;

namespace {
std::string DefaultLevelIndexes() {
    std::string s;
    for (int i = 0; i <= 70; ++i) s += (i ? "," : "") + std::to_string(i);
    return s;
}
}  // namespace

void LevelManager::Initialize(const LevelLinks& links, LevelOptions* levelOptions,
                              platform::RopeSolver* solver) {
    CreateLevelIndexes();
    repeat_last_level = RemoteConfig::GetInstance().GetInt("repeat_last_level", 20);
    mAnimationPlay = RemoteConfig::GetInstance().GetBool("animation", false);
    mRodPool = BasicPool(mRodTemplate.Get(), mSolverRoot.Get(), 9);
    mLevelOptions = levelOptions;
    mSolver = solver;
    mLinks = links;
    if (levelOptions) levelOptions->OnValueChanged.push_back([this] { LevelChange(); });
    CurrentLevel = Prefs::Store().GetInt(Constants::LevelString, 0);
    if (CurrentLevel < 0) {
        Log::Error("LevelManager: the saved level " + std::to_string(CurrentLevel) +
                   " is negative; starting at 0");
        CurrentLevel = 0;
    } else if (CurrentLevel > kMaxLevel) {
        Log::Error("LevelManager: the saved level " + std::to_string(CurrentLevel) + " is beyond " +
                   std::to_string(kMaxLevel) + "; playing level " + std::to_string(kMaxLevel));
        CurrentLevel = kMaxLevel;
    }
}

void LevelManager::CreateLevelIndexes() {
    const std::string text = RemoteConfig::GetInstance().Get("level_indexes", DefaultLevelIndexes());
    mLevelIndexes.clear();
    // An entry that is not an integer is kept as -1: it names no level, so its position plays the level at
    // that position in authored order (the same rule as an entry past the last level).
    bool logged = false;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string_view piece = std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start);
        int v = 0;
        if (!platform::ParseInteger(piece, v)) {
            if (!logged)
                Log::Error("LevelManager: level_indexes entry '" + std::string(piece) +
                           "' is not an integer; its position plays the level in authored order");
            logged = true;
            v = -1;
        }
        mLevelIndexes.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

int LevelManager::GetCurrentLevel() const {
    // In 64 bits: the cycle length comes from the remote configuration and may be any int. Past the last
    // level the position steps back by whole cycles until it is a level again; a cycle that is not positive
    // never gets there, and after the steps the loop would have taken, the position is held within int.
    const int64_t n = static_cast<int64_t>(mLevels.size());
    const int64_t repeat = repeat_last_level;
    int64_t p = CurrentLevel;
    if (p >= n) {
        if (repeat > 0)
            p -= std::min<int64_t>(10000, (p - n) / repeat + 1) * repeat;
        else
            p -= 10000 * repeat;
    }
    return static_cast<int>(
        std::clamp<int64_t>(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int LevelManager::GetCurrentLevelIndex() const {
    const int n = static_cast<int>(mLevels.size());
    if (n == 0) return 0;
    int p = GetCurrentLevel();
    // A cycle length that is not positive or longer than the level count can leave the position outside the
    // levels; it then falls back into the range so a level is always found.
    if (p < 0 || p >= n) {
        const int fixed = ((p % n) + n) % n;
        if (!mLoggedOrderFallback)
            Log::Error("LevelManager: repeat_last_level " + std::to_string(repeat_last_level) +
                       " gives level position " + std::to_string(p) + "; using " + std::to_string(fixed));
        mLoggedOrderFallback = true;
        p = fixed;
    }
    if (p >= static_cast<int>(mLevelIndexes.size())) {
        if (!mLoggedOrderFallback)
            Log::Error("LevelManager: the level order has no entry at position " + std::to_string(p) +
                       "; playing the level at that position");
        mLoggedOrderFallback = true;
        return p;
    }
    const int v = mLevelIndexes[p];
    if (v < 0 || v + 1 > n) return p;
    return v;
}

bool LevelManager::IsLevelLocked() const {
    const int i = GetCurrentLevelIndex();
    if (mAnimationPlay) {
        if (i >= static_cast<int>(mLevels.size())) return false;
        for (const StickData& s : mLevels[i].StickDatas)
            if (s.IsLocked) return true;
        return false;
    }
    if (i >= static_cast<int>(mLoadedLevels.size())) return false;
    for (const RodData& r : mLoadedLevels[i].Rods)
        if (r.IsLocked) return true;
    return false;
}

void LevelManager::NextLevel() {
    IsLocksRemoved = false;
    if (CurrentLevel < kMaxLevel) ++CurrentLevel;
}

void LevelManager::LevelChange() {
    if (!mLevelOptions) return;
    CurrentLevel = static_cast<int>(std::clamp<int64_t>(int64_t{mLevelOptions->Level()} - 1, 0, kMaxLevel));
    if (mLinks.Restart) mLinks.Restart();
}

void LevelManager::OnCloned(const platform::CloneMap& map) {
    mRodTemplate.Remap(map);
    mSolverRoot.Remap(map);
    LevelText.Remap(map);
    for (auto& t : mRopeTemplates) t.Remap(map);
}
