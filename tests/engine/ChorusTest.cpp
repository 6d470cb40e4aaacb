#include "Render.h"
#include "engine/Chorus.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using veltrane::Engine;
using veltrane::Params;

TEST(Chorus, TapsSweepTheirRangesAt48k)
{
    double leftMin = 1e9, leftMax = 0, rightMin = 1e9, rightMax = 0;
    for (int i = 0; i < 100000; ++i)
    {
        const auto d = veltrane::chorus::tapDelays(i / 100000.0, 48000.0);
        leftMin = std::min(leftMin, d.left);
        leftMax = std::max(leftMax, d.left);
        rightMin = std::min(rightMin, d.right);
        rightMax = std::max(rightMax, d.right);
    }
    EXPECT_NEAR(leftMin, 528.0, 1e-6);
    EXPECT_NEAR(leftMax, 816.0, 1e-6);
    EXPECT_NEAR(rightMin, 720.0, 1e-6);
    EXPECT_NEAR(rightMax, 1008.0, 1e-6);
    // the right modulator leads by a quarter cycle: at phase 0 it is at its peak
    EXPECT_NEAR(veltrane::chorus::tapDelays(0.0, 48000.0).right, 1008.0, 1e-9);
}

TEST(Chorus, TapInterpolatesAndWrapsAroundTheLine)
{
    const double line[] = { 1.0, 2.0, 4.0, 8.0 };
    EXPECT_DOUBLE_EQ(veltrane::chorus::tap(line, 4, 3, 1.25), 2.0 * 0.25 + 4.0 * 0.75);
    EXPECT_DOUBLE_EQ(veltrane::chorus::tap(line, 4, 0, 0.5), 8.0 * 0.5 + 1.0 * 0.5); // from slot 3 into slot 0
    EXPECT_DOUBLE_EQ(veltrane::chorus::tap(line, 4, 0, 3.75), 1.0 * 0.75 + 2.0 * 0.25); // the longest reach back
}

namespace
{
int firstSounding(const std::vector<float>& channel)
{
    const auto it = std::find_if(channel.begin(), channel.end(), [](float v) { return v != 0.0f; });
    return static_cast<int>(it - channel.begin());
}
} // namespace

// With no dry signal the taps start at their phase-0 delays: the left at
// 14 ms and lengthening, the right at its 21 ms peak. The first sound comes
// through once a tap reaches the first written sample.
TEST(Chorus, FullyWetStaysSilentUntilTheTapsReachTheFirstSample)
{
    Engine engine = testing_support::playing(40);
    Params p;
    p.chorus = 1.0f;
    const auto out = testing_support::render(engine, p, 2000);
    EXPECT_NEAR(firstSounding(out.left), 675, 1);
    EXPECT_NEAR(firstSounding(out.right), 1007, 1);
}

TEST(Chorus, DryOnlyIsMonoAndFullyWetIsTheTapsOnly)
{
    Engine engine = testing_support::playing(40);
    Params p;
    p.chorus = 0.0f;
    const auto dry = testing_support::render(engine, p, 4800);
    EXPECT_EQ(dry.left, dry.right);
    EXPECT_NE(firstSounding(dry.left), 4800);

    // fully wet: each channel is the voice delayed, so delayed copies go on
    // arriving after the voice falls silent, for 21 ms at most
    p.chorus = 1.0f;
    p.release = 0.005f;
    engine.reset();
    engine.noteOn(40, 100);
    testing_support::run(engine, p, 2400);
    engine.noteOff(40);
    while (engine.ampEnv.stage != veltrane::Envelope::Idle)
        testing_support::run(engine, p, 1);
    const auto tail = testing_support::render(engine, p, 1200);
    EXPECT_EQ(firstSounding(tail.left), 0);
    EXPECT_EQ(firstSounding(tail.right), 0);
    const std::vector<float> later(tail.left.begin() + 1010, tail.left.end());
    EXPECT_EQ(firstSounding(later), static_cast<int>(later.size()));
}

// The fast form's tap sines, turned from a cell's first frame, follow the
// sines of the taps' angles through the cell, from an anchor at any frame.
TEST(Chorus, TurnedSinesFollowTheTapAnglesThroughACell)
{
    const double step = veltrane::chorus::rateHz / 48000.0;
    for (const int anchor : { 0, 13 })
        for (const double start : { 0.0, 0.3, 0.999 })
        {
            veltrane::chorus::TapRotation rotation;
            const double p0 = start + anchor * step;
            rotation.anchorAt(anchor, std::sin(veltrane::chorus::leftAngle(p0)),
                              std::sin(veltrane::chorus::rightAngle(p0)));
            double left[veltrane::cellFrames], right[veltrane::cellFrames];
            const int n = veltrane::cellFrames - anchor;
            rotation.sines(step, anchor, left, right, n);
            for (int i = 0; i < n; ++i)
            {
                const double p = p0 + i * step;
                EXPECT_NEAR(left[i], std::sin(veltrane::chorus::leftAngle(p)), 1e-13) << i;
                EXPECT_NEAR(right[i], std::sin(veltrane::chorus::rightAngle(p)), 1e-13) << i;
            }
        }
}
