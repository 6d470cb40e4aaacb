/*
 * Tests the checks a soak run relies on. firstNonFinite gives the index of the first NaN or
 * infinite sample, or -1. PeriodCost gathers per-frame block costs over 40 windows, and slowedDown
 * judges its slowestBlock against a first period: a slow block in some windows is tolerated, one
 * in every window is not. residentKiBIn reads the VmRSS line of a status text, and memoryGrew
 * judges the growth between two readings.
 */
#include "SoakChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(SoakChecks, TheFirstNonFiniteSampleIsFound)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // Each case pairs a block with the index expected: denorm_min is finite, so the first case
    // gives -1, while NaN and infinity of either sign are caught wherever they come first.
    const struct
    {
        std::vector<float> block;
        int expected;
    } cases[] = {
        { { 0.0f, 1.0f, -1.0f, std::numeric_limits<float>::denorm_min() }, -1 },
        { { 0.0f, 0.5f, nan, infinity }, 2 },
        { { infinity, 0.0f }, 0 },
        { { 0.0f, 0.0f, 0.0f, -infinity }, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(soak::firstNonFinite(c.block.data(), static_cast<int>(c.block.size())), c.expected);
}

namespace
{
// A period of 40 windows of blocks of 512 frames at `nsPerFrame`; every
// `interruptEvery`-th window has one block 100 times slower, as when the
// machine took the core away.
soak::PeriodCost period(double nsPerFrame, int interruptEvery = 0)
{
    soak::PeriodCost cost;
    for (int window = 0; window < 40; ++window)
        for (int block = 0; block < soak::PeriodCost::blocksPerWindow; ++block)
        {
            // With interruptEvery 3 the slow block is block 7 of windows 0, 3, ..., 39, which is
            // 14 of the 40 windows; 0 turns interruptions off.
            const bool interrupted = interruptEvery > 0 && window % interruptEvery == 0 && block == 7;
            // The cost of a block is passed in nanoseconds with its 512 frames, so costs read back
            // per frame: 50.0 for an ordinary block and 5000.0 for an interrupted one.
            cost.add(512 * nsPerFrame * (interrupted ? 100 : 1), 512);
        }
    return cost;
}
} // namespace

TEST(SoakChecks, ASlowDownOfEveryBlockFailsAndInterruptionsDoNot)
{
    const double first = period(50.0).slowestBlock();
    EXPECT_DOUBLE_EQ(first, 50.0);

    auto interrupted = period(50.0, 3);
    EXPECT_DOUBLE_EQ(interrupted.slowestSingleBlock(), 5000.0);
    EXPECT_FALSE(soak::slowedDown(first, interrupted.slowestBlock()));

    // Twice the first period's cost is the limit: 100.0 ns per frame is still allowed, 100.5 is a
    // slow-down.
    EXPECT_FALSE(soak::slowedDown(first, period(100.0).slowestBlock()));
    EXPECT_TRUE(soak::slowedDown(first, period(100.5).slowestBlock()));
    EXPECT_TRUE(soak::slowedDown(first, period(50.0, 1).slowestBlock())) << "every window slowed";

    interrupted.clear();
    EXPECT_EQ(interrupted.blocks(), 0);
    EXPECT_EQ(interrupted.slowestBlock(), 0.0);
}

TEST(SoakChecks, ResidentMemoryIsReadAndItsGrowthFails)
{
    // Only the VmRSS line counts, not VmPeak or RssAnon; a text without it gives -1.
    EXPECT_EQ(soak::residentKiBIn("Name:\tveltrane-soak\nVmPeak:\t  99 kB\nVmRSS:\t   12345 kB\nRssAnon: 1 kB\n"), 12345);
    EXPECT_EQ(soak::residentKiBIn("Name:\tveltrane-soak\n"), -1);

    // Growth of exactly allowedGrowthKiB passes; one KiB more fails.
    EXPECT_FALSE(soak::memoryGrew(100000, 100000 + soak::allowedGrowthKiB));
    EXPECT_TRUE(soak::memoryGrew(100000, 100001 + soak::allowedGrowthKiB));

    const long before = soak::residentKiB();
    ASSERT_GT(before, 0);
    // 16 MiB filled with 1s, so its pages are written and count as resident; printing
    // touched.back() uses the vector after the check.
    std::vector<char> touched(16 << 20, 1);
    EXPECT_TRUE(soak::memoryGrew(before, soak::residentKiB())) << touched.back();
}
