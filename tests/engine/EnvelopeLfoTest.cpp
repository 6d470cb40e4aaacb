/*
 * Tests the envelope and LFO. Most envelope tests set an Envelope's level and stage directly and
 * call step once per frame at 48 kHz, counting frames until the stage changes. A few drive the
 * Engine through noteOn/noteOff and testing_support::run to check its amplitude and filter
 * envelopes. The LFO tests check the phase step for a rate, lfoShape at landmark phases including
 * out-of-range waves, lfoAmplitudeGain's mapping, and a rendered voice gated by a pulse LFO on the
 * amplitude.
 */
#include "Render.h"
#include "engine/Engine.h"
#include "engine/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>

using veltrane::Engine;
using veltrane::Envelope;
using veltrane::Params;

namespace
{
// Sets the level and stage directly, so one stage can be timed without playing notes.
Envelope envelopeAt(double level, int stage)
{
    Envelope env;
    env.level = level;
    env.stage = stage;
    return env;
}

struct EnvelopeRun
{
    const char* name;
    double startLevel;
    int startStage;
    float attack, decay, sustain, release;
    int endStage;
    double endLevel; // exact, where the stage snaps (attack and release)
    // −1 means the frame count is not checked and only the end stage and level are.
    int frames; // the frame on which endStage is entered, counting from 1
};

// The three stage lengths at 48000 Hz, starting where the stage starts.
const EnvelopeRun runs[] = {
    { "attack 5 ms reaches 1", 0.0, Envelope::Attack, 0.005f, 0.25f, 0.6f, 0.25f, Envelope::Decay, 1.0, 240 },
    { "decay 0.25 s settles at 0.6", 1.0, Envelope::Decay, 0.005f, 0.25f, 0.6f, 0.25f, Envelope::Sustain, 0.6, 19906 },
    { "release 0.25 s ends", 1.0, Envelope::Release, 0.005f, 0.25f, 0.6f, 0.25f, Envelope::Idle, 0.0, 20724 },
    { "sustain 0 falls silent", 1.0, Envelope::Decay, 0.005f, 0.25f, 0.0f, 0.25f, Envelope::Sustain, 0.0, -1 },
};
} // namespace

TEST(Envelope, StagesEndOnTheirFrame)
{
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.name);
        Envelope env = envelopeAt(run.startLevel, run.startStage);
        int frame = 0;
        // The 1,000,000-frame cap stops the loop even if a stage never ends.
        while (env.stage == run.startStage && frame < 1000000)
        {
            env.step(run.attack, run.decay, run.sustain, run.release, 48000.0);
            ++frame;
        }
        // The sustain-0 run has no frame count because the decay toward 0 is only checked for
        // where it settles.
        if (run.frames > 0)
        {
            EXPECT_EQ(frame, run.frames);
        }
        EXPECT_EQ(env.stage, run.endStage);
        if (run.endStage != Envelope::Sustain)
        {
            EXPECT_EQ(env.level, run.endLevel);
        }
        else
        {
            // the decay stops within 0.0001 of the level, without snapping...
            EXPECT_NEAR(env.level, run.sustain, 0.0001);
            // The level must not have snapped onto the sustain value when the stage changed; that
            // snap happens on the next step instead.
            EXPECT_NE(env.level, static_cast<double>(run.sustain));
            // ...and the sustain stage holds it exactly
            env.step(run.attack, run.decay, run.sustain, run.release, 48000.0);
            EXPECT_EQ(env.level, static_cast<double>(run.sustain));
        }
    }
}

TEST(Envelope, AttackFromTheEngineReachesOneOnFrame240)
{
    Engine engine;
    engine.prepare(48000.0);
    const Params p;
    engine.noteOn(60, 100);
    // Five milliseconds at 48 kHz is 240 frames, so after 239 frames the attack is still short of
    // 1.
    testing_support::run(engine, p, 239);
    EXPECT_EQ(engine.ampEnv.stage, Envelope::Attack);
    EXPECT_LT(engine.ampEnv.level, 1.0);
    testing_support::run(engine, p, 1);
    EXPECT_EQ(engine.ampEnv.stage, Envelope::Decay);
    EXPECT_EQ(engine.ampEnv.level, 1.0);
}

TEST(Envelope, RetriggerDuringReleaseRisesFromThePresentLevel)
{
    // The level is 0.5 from a release. Switching the stage to Attack directly stands in for a
    // retrigger.
    Envelope env = envelopeAt(0.5, Envelope::Release);
    env.stage = Envelope::Attack;
    env.step(0.005f, 0.25f, 0.6f, 0.25f, 48000.0);
    // One attack frame adds 1/240, the 5 ms step at 48 kHz, on top of 0.5 rather than starting
    // again from 0.
    EXPECT_NEAR(env.level, 0.5 + 1.0 / 240.0, 1e-9);
}

TEST(Envelope, NoteOffWhileIdleStaysIdle)
{
    Engine engine;
    engine.prepare(48000.0);
    // A note-off with no note playing must leave both envelopes idle and silent.
    engine.noteOff(60);
    testing_support::run(engine, Params {}, 10);
    EXPECT_EQ(engine.ampEnv.stage, Envelope::Idle);
    EXPECT_EQ(engine.filterEnv.stage, Envelope::Idle);
    EXPECT_EQ(engine.ampEnv.level, 0.0);
}

TEST(Envelope, ZeroTimesCompleteInOneFrame)
{
    Envelope env = envelopeAt(0.0, Envelope::Attack);
    env.step(0.0f, 0.0f, 0.5f, 0.0f, 48000.0);
    EXPECT_EQ(env.stage, Envelope::Decay);
    env.step(0.0f, 0.0f, 0.5f, 0.0f, 48000.0);
    // A zero decay time still takes more than one frame. A single step moves 1 − e^−5 of the way
    // from 1 toward the 0.5 sustain.
    EXPECT_DOUBLE_EQ(env.level, 1.0 - 0.5 * (1.0 - std::exp(-5.0)));
}

TEST(Lfo, RateThreeAdvancesBySixteenThousandthsAndTheSawStartsThere)
{
    Engine engine;
    engine.prepare(48000.0);
    Params p;
    p.rate = 3.0f;
    testing_support::run(engine, p, 1);
    // 3 Hz at 48 kHz is 3/48000 = 1/16000 of a cycle per frame. The saw (wave 3) at that phase is
    // 2 × phase − 1.
    EXPECT_DOUBLE_EQ(engine.lfoPhase, 1.0 / 16000.0);
    EXPECT_DOUBLE_EQ(veltrane::lfoShape(engine.lfoPhase, 3), 2.0 / 16000.0 - 1.0);
    testing_support::run(engine, p, 15999);
    // remainder works whether or not the phase has wrapped back after 16000 frames.
    EXPECT_NEAR(std::remainder(engine.lfoPhase, 1.0), 0.0, 1e-9); // one whole cycle, give or take rounding
}

TEST(Lfo, ShapesAtTheirLandmarks)
{
    struct Case
    {
        int wave;
        double phase, value;
    };
    // Waves 7 and −1 give wave 0's values at these phases, so out-of-range waves behave like wave
    // 0 here.
    const Case cases[] = {
        { 0, 0.25, 1.0 },  { 0, 0.75, -1.0 }, { 1, 0.0, -1.0 },  { 1, 0.5, 1.0 },   { 1, 0.25, 0.0 },
        { 2, 0.0, 1.0 },   { 2, 0.4999, 1.0 }, { 2, 0.5, -1.0 },  { 3, 0.0, -1.0 },  { 3, 0.75, 0.5 },
        { 7, 0.25, 1.0 },  { -1, 0.75, -1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(veltrane::lfoShape(c.phase, c.wave), c.value, 1e-12) << "wave " << c.wave << " at " << c.phase;
}

TEST(Lfo, AmplitudeDestinationSwingsTheGain)
{
    // All four cases fit a gain of 1 − depth × (1 − value) / 2. Full depth swings it from 0 to 1,
    // and half depth from 0.5 to 1.
    EXPECT_EQ(veltrane::lfoAmplitudeGain(1.0f, -1.0), 0.0);
    EXPECT_EQ(veltrane::lfoAmplitudeGain(1.0f, 1.0), 1.0);
    EXPECT_EQ(veltrane::lfoAmplitudeGain(0.5f, -1.0), 0.5);
    EXPECT_EQ(veltrane::lfoAmplitudeGain(0.5f, 1.0), 1.0);
}

// With the pulse LFO on the amplitude at full depth the voice is cut to
// exact silence for the second half of every LFO cycle.
TEST(Lfo, PulseOnAmplitudeGatesTheVoice)
{
    Engine engine = testing_support::playing(45);
    Params p;
    p.lfodest = 2;
    p.lfodepth = 1.0f;
    p.lfowave = 2;
    p.chorus = 0.0f;
    p.rate = 3.0f; // 16000 frames a cycle
    const auto out = testing_support::render(engine, p, 32000);
    int silentInFirstHalf = 0, soundingInSecondHalf = 0;
    for (int i = 0; i < 32000; ++i)
    {
        // Frame i's output is rendered after the phase advance, so it uses position i + 1 within
        // the 16000-frame cycle.
        const int position = (i + 1) % 16000; // the phase after this frame's advance, in frames
        if (std::abs(position - 8000) < 2 || position < 2 || position > 15998)
            continue; // the summed phase may cross an edge one frame early or late
        const bool firstHalf = position < 8000;
        const float v = out.left[static_cast<std::size_t>(i)];
        // Frames up to 100 are excluded so the voice's start does not count as silence. Zero
        // crossings in the open half are tolerated by the limit of 50 below.
        silentInFirstHalf += firstHalf && i > 100 && v == 0.0f;
        soundingInSecondHalf += !firstHalf && v != 0.0f;
    }
    EXPECT_LT(silentInFirstHalf, 50);
    EXPECT_EQ(soundingInSecondHalf, 0);
}
