/*
 * Checks a seeded random generator: repeatable sequences, range limits and spread. Seeds are
 * fixed, so a run repeats the same draws and the statistical checks don't pass or fail by chance.
 * Integer ranges leave out their maximum, while float ranges may return it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/random/Random.h"

namespace platform {
namespace {

TEST(RandomTest, SameSeedGivesTheSameSequenceOfEveryKind) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const int ia = a.Range(0, 1000);
        ASSERT_EQ(ia, b.Range(0, 1000));
        ASSERT_EQ(a.Range(-2.0f, 5.0f), b.Range(-2.0f, 5.0f));
        ASSERT_EQ(a.InsideUnitCircle(), b.InsideUnitCircle());
        // One differing integer in 1000 rounds is enough. The two calls below discard their
        // results and only keep c making the same calls as a and b.
        differs = differs || ia != c.Range(0, 1000);
        c.Range(-2.0f, 5.0f);
        c.InsideUnitCircle();
    }
    EXPECT_TRUE(differs);
}

TEST(RandomTest, ReseedingRestartsTheSequence) {
    Random r(7);
    const uint64_t first = r.NextU64();
    r.NextU64();
    r.Seed(7);
    EXPECT_EQ(r.NextU64(), first);
}

struct IntRangeCase {
    int min, max;
};

class IntRangeTest : public ::testing::TestWithParam<IntRangeCase> {};

TEST_P(IntRangeTest, StaysInMinInclusiveMaxExclusiveAndReachesBothEnds) {
    const auto [min, max] = GetParam();
    Random r(3);
    std::set<int> seen;
    for (int i = 0; i < 5000; ++i) {
        const int v = r.Range(min, max);
        ASSERT_GE(v, min);
        ASSERT_LT(v, max);
        seen.insert(v);
    }
    // With at most ten values in a range, 5000 even draws practically can't miss an end. For {100,
    // 101} both ends are 100.
    EXPECT_EQ(*seen.begin(), min);
    EXPECT_EQ(*seen.rbegin(), max - 1);
}

INSTANTIATE_TEST_SUITE_P(Ranges, IntRangeTest,
                         ::testing::Values(IntRangeCase{0, 2}, IntRangeCase{0, 10}, IntRangeCase{-5, 5},
                                           IntRangeCase{-10, -7}, IntRangeCase{100, 101}));

TEST(RandomTest, EmptyOrReversedIntRangeGivesItsMinimum) {
    Random r(1);
    EXPECT_EQ(r.Range(4, 4), 4);
    EXPECT_EQ(r.Range(9, 2), 9);
}

TEST(RandomTest, WholeIntRangeDoesNotOverflow) {
    Random r(5);
    bool negative = false, positive = false;
    for (int i = 0; i < 100; ++i) {
        // The width of this range is 4294967295, which does not fit in an int.
        const int v = r.Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        negative = negative || v < 0;
        positive = positive || v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(RandomTest, FloatRangeStaysInsideItsInclusiveBounds) {
    Random r(11);
    // Both start beyond the opposite end of the range, so the first draw replaces them.
    float lo = 10, hi = -10;
    for (int i = 0; i < 20000; ++i) {
        const float v = r.Range(-3.0f, 0.1f);
        ASSERT_GE(v, -3.0f);
        ASSERT_LE(v, 0.1f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        const float u = r.Value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    EXPECT_LT(lo, -2.99f);  // spread over the whole range
    EXPECT_GT(hi, 0.09f);
    EXPECT_EQ(r.Range(2.5f, 2.5f), 2.5f);
}

TEST(RandomTest, InsideUnitCirclePointsAreWithinRadiusOneAndFillTheDisc) {
    Random r(13);
    int quadrants[4] = {};
    float farthest = 0;
    for (int i = 0; i < 4000; ++i) {
        const Vec2 p = r.InsideUnitCircle();
        const float len = std::sqrt(p.x * p.x + p.y * p.y);
        ASSERT_LE(len, 1.0f);
        farthest = std::max(farthest, len);
        // Negative x adds 1 and negative y adds 2, so (-0.3, -0.2) counts in quadrant 3.
        ++quadrants[(p.x < 0 ? 1 : 0) + (p.y < 0 ? 2 : 0)];
    }
    // An even spread gives about 1000 points per quadrant.
    for (int q : quadrants) EXPECT_GT(q, 800);
    EXPECT_GT(farthest, 0.99f);
}

}  // namespace
}  // namespace platform
