// Coin balances are floats read back from the preference store; the transaction record's amounts are 64-bit
// integers. A hand-edited balance must not become undefined behaviour on the way.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "telemetry/Tamarind.h"

namespace {

TEST(TransactionAmount, BalancesBeyondTheRangeAreHeldAtItsEndsAndNaNIsZero) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        double coins;
        int64_t amount;
    };
    const Case cases[] = {{0, 0},
                          {1500.9, 1500},
                          {-20.5, -20},
                          {1e300, kMax},
                          {-1e300, kMin},
                          {INFINITY, kMax},
                          {-INFINITY, kMin},
                          {NAN, 0},
                          {9.2233720368547758e18, kMax},
                          {-9.2233720368547758e18, kMin},
                          {9.0e18, 9000000000000000000}};
    for (const Case& c : cases) EXPECT_EQ(Tamarind::Amount(c.coins), c.amount) << c.coins;
}

}  // namespace
