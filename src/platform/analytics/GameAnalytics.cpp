/*
 * Keeps one process-wide flag that the first Initialize sets and logs, so repeated calls change
 * and log nothing.
 */
#include "platform/analytics/GameAnalytics.h"

#include "platform/log/Log.h"

namespace platform {

namespace {
bool gAnalyticsInitialized = false;
}

void GameAnalytics::Initialize() {
    if (gAnalyticsInitialized) return;
    gAnalyticsInitialized = true;
    Log::Info("GameAnalytics initialized");
}

bool GameAnalytics::IsInitialized() {
    return gAnalyticsInitialized;
}

}  // namespace platform
