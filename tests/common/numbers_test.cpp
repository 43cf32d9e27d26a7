// The number rules' rounding without a library call against the library's.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "numbers.h"

namespace {

TEST(Numbers, RoundedSmallRoundsAsRounded) {
    // Halves go to the even neighbour; a hair either side of a half does not.
    struct Case {
        double value;
        long expected;
    } cases[] = {
        {-2.5, -2}, {-1.5, -2}, {-0.5, 0}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {127.5, 128}, {126.5, 126},
        {0.49999999999999994, 0}, {0.5000000000000001, 1}, {-0.5000000000000001, -1}, {-62.49999999999999, -62},
        {0x1p51 - 0.5, 1L << 51}, {-0x1p51 + 0.5, -(1L << 51)}, {0x1p51 - 1.25, (1L << 51) - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rounded(c.value), c.expected) << c.value;
        EXPECT_EQ(rounded_small(c.value), c.expected) << c.value;
    }
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> near(-300, 300), far(-0x1p50, 0x1p50);
    for (int i = 0; i < 100000; ++i) {
        const double v = i % 2 ? near(random) : far(random);
        ASSERT_EQ(rounded_small(v), rounded(v)) << v;
        ASSERT_EQ(rounded_small(std::floor(v) + 0.5), rounded(std::floor(v) + 0.5)) << v;
    }
}

}  // namespace
