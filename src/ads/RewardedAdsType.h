/*
 * Numbers five uses of a rewarded ad from 0 to 4.
 */
#pragma once

enum class RewardedAdsType { LEVEL_PASS = 0, GET_3X_COIN = 1, STORE_COIN = 2, OPEN_GIFT = 3, UNLOCK = 4 };
