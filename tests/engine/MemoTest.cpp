#include "engine/Memo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The memo may only skip an evaluation whose inputs are bit for bit the last
// ones: a value equal under == but with other bits (-0 against +0) must be
// evaluated afresh.
TEST(Memo, EvaluatesAgainWheneverAnInputChangesItsBits)
{
    int calls = 0;
    auto reciprocal = [&calls](double x, double y) {
        ++calls;
        return y / x;
    };
    veltrane::Memo<2> memo;
    EXPECT_EQ(memo(reciprocal, 2.0, 1.0), 0.5);
    EXPECT_EQ(memo(reciprocal, 2.0, 1.0), 0.5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(memo(reciprocal, 2.0, 3.0), 1.5); // the second input alone
    EXPECT_EQ(calls, 2);

    EXPECT_EQ(memo(reciprocal, 0.0, 1.0), INFINITY);
    EXPECT_EQ(memo(reciprocal, -0.0, 1.0), -INFINITY);
    EXPECT_EQ(calls, 4);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(memo(reciprocal, nan, 1.0)));
    EXPECT_EQ(memo(reciprocal, 4.0, 1.0), 0.25);
    EXPECT_EQ(calls, 6);
}
