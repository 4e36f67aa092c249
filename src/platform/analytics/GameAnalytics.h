#pragma once
// The game-analytics service: a stand-in for a third-party analytics SDK that the game starts once at
// start-up. It knows nothing of the game; the game's own events and transactions go through its
// telemetry service instead.

namespace platform {

class GameAnalytics {
  public:
    // Starts the service; later calls do nothing.
    static void Initialize();
    static bool IsInitialized();
};

}  // namespace platform
