// Oscillators, sub-oscillator, noise, mixer and the filter.
#include "Render.h"
#include "engine/Cutoff.h"
#include "engine/Engine.h"
#include "engine/Mixer.h"
#include "engine/Noise.h"
#include "engine/Pitch.h"
#include "engine/Svf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using veltrane::Engine;
using veltrane::Params;

TEST(Oscillator, ValuesAtTheirLandmarks)
{
    // t is the phase in [0, 1), dt the increment per frame and w the pulse width.
    struct Case
    {
        double t, dt;
        int wave;
        double w, value;
    };
    const Case cases[] = {
        { 0.25, 0.01, 0, 0.5, -0.5 }, // saw
        { 0.25, 0.01, 2, 0.5, 0.0 },  // triangle
        { 0.25, 0.01, 3, 0.5, 1.0 },  // sine
        { 0.25, 0.01, 1, 0.5, 1.0 },  // pulse, high half
        { 0.75, 0.01, 1, 0.5, -1.0 }, // pulse, low half
        { 0.25, 0.01, 7, 0.5, 1.0 },  // unknown wave: sine
        { 0.005, 0.01, 0, 0.5, -0.74 }, // just after the saw's drop: 2(0.005) - 1 - (2(0.5) - 0.25 - 1)
        { 0.995, 0.01, 0, 0.5, 0.74 },  // just before it
        { 0.005, 0.01, 1, 0.5, 0.75 },  // just after the pulse's rising edge: 1 + (2(0.5) - 0.25 - 1)
        { 0.505, 0.01, 1, 0.5, -0.75 }, // just after its falling edge
    };
    // Away from an edge the waves take their plain values; within one increment of a drop or an
    // edge, the listed corrections apply.
    for (const auto& c : cases)
        EXPECT_NEAR(Engine::osc(c.t, c.dt, c.wave, c.w), c.value, 1e-12)
            << "osc(" << c.t << ", " << c.dt << ", " << c.wave << ", " << c.w << ")";
}

TEST(Oscillator, SubSquareIsCorrectedAtBothEdges)
{
    // A quarter of a cycle from either edge, with an increment of 0.01, no correction reaches the
    // value.
    EXPECT_EQ(veltrane::subSquare(0.25, 0.01), 1.0);
    EXPECT_EQ(veltrane::subSquare(0.75, 0.01), -1.0);
    // Half an increment past the rising edge at 0 and the falling edge at 0.5, the correction
    // pulls ±1 a quarter of the way toward the other level.
    EXPECT_NEAR(veltrane::subSquare(0.005, 0.01), 0.75, 1e-12);
    EXPECT_NEAR(veltrane::subSquare(0.505, 0.01), -0.75, 1e-12);
}

// After prepare() and reset(), the noise state must give the same three values as a freshly built
// engine; exact equality catches any change in the seed or in the generator's arithmetic.
TEST(Noise, FirstThreeValuesAfterConstructionAndTheSeedSurvivesReset)
{
    Engine engine;
    engine.prepare(44100.0);
    engine.reset();
    EXPECT_EQ(veltrane::nextNoise(engine.noiseState), 0.7943557393737137);
    EXPECT_EQ(veltrane::nextNoise(engine.noiseState), -0.5781682501547039);
    EXPECT_EQ(veltrane::nextNoise(engine.noiseState), -0.9042943431995809);
}

namespace
{
// Per-frame phase increments of the two oscillators at 48 kHz.
struct Increments
{
    double osc1, osc2;
};

// The note, bend and LFO value become semitones from A4, then a base frequency, and each
// oscillator's ratio scales that into an increment.
Increments increments(const Params& p, double note, double bend = 0.0, double lfo = 0.0)
{
    const double f0 = veltrane::baseFrequency(veltrane::semitonesFromA4(p, note, bend, lfo));
    return { veltrane::phaseIncrement(f0, veltrane::osc1Ratio(p), 48000.0),
             veltrane::phaseIncrement(f0, veltrane::osc2Ratio(p), 48000.0) };
}

// 1200 cents per doubling.
double cents(double ratio) { return 1200.0 * std::log2(ratio); }
} // namespace

TEST(Pitch, Note69IsA440AndTheFootagesAreOctaves)
{
    Params p;
    // With the default record, note 69 advances 440/48000 of a cycle per frame.
    EXPECT_DOUBLE_EQ(increments(p, 69.0).osc1, 440.0 / 48000.0);
    const double eightFoot = increments(p, 60.0).osc1;
    const int footage[] = { 0, 2, 3 };
    // Each increment is compared with the default range1's increment: footage 0 is an octave down,
    // 2 an octave up and 3 two octaves up.
    const double ratio[] = { 0.5, 2.0, 4.0 };
    for (int i = 0; i < 3; ++i)
    {
        p.range1 = footage[i];
        EXPECT_DOUBLE_EQ(increments(p, 60.0).osc1 / eightFoot, ratio[i]) << "range1 " << footage[i];
    }
}

TEST(Pitch, DetuneSemitonesAndTuningMoveOscillatorTwo)
{
    // The default record detunes oscillator 2 by 7 cents.
    Params p; // detune 7 cents
    auto inc = increments(p, 50.0);
    EXPECT_NEAR(cents(inc.osc2 / inc.osc1), 7.0, 1e-9);
    p.semi = 7.0f;
    p.tune2 = -0.5f;
    p.range2 = 0;
    inc = increments(p, 50.0);
    // 7 semitones (700) plus the detune (7), minus half a semitone of tune2 (50), minus the octave
    // of range2 0 (1200): -543 cents.
    EXPECT_NEAR(cents(inc.osc2 / inc.osc1), 700.0 + 7.0 - 50.0 - 1200.0, 1e-9);
}

TEST(Pitch, BendAndLfoDepthsAreSemitones)
{
    Params p;
    const double plain = increments(p, 60.0).osc1;
    // A bend of 2 is 200 cents, so bend is counted in semitones.
    EXPECT_NEAR(cents(increments(p, 60.0, 2.0).osc1 / plain), 200.0, 1e-9);
    p.pitch = 1.5f; // permanent depth, any destination
    // The permanent depth of 1.5 semitones times an LFO at -1 gives -150 cents.
    EXPECT_NEAR(cents(increments(p, 60.0, 0.0, -1.0).osc1 / plain), -150.0, 1e-9);
    p.lfodepth = 0.5f; // with the pitch destination, 2 x depth more
    // Under the default destination, lfodepth 0.5 adds 2 × 0.5 = 1 semitone more, so an LFO at 1
    // gives 150 + 100 = 250 cents.
    EXPECT_NEAR(cents(increments(p, 60.0, 0.0, 1.0).osc1 / plain), 250.0, 1e-9);
    p.lfodest = 0;
    // Destination 0 drops that share and leaves only the 150-cent permanent depth.
    EXPECT_NEAR(cents(increments(p, 60.0, 0.0, 1.0).osc1 / plain), 150.0, 1e-9);
}

TEST(Pitch, IncrementsAreCappedAtFourTenths)
{
    Params p;
    p.range1 = 3;
    p.range2 = 3;
    const auto inc = increments(p, 127.0);
    // 0.4 of a cycle per frame is 19.2 kHz at 48 kHz; a note two octaves above 127 would otherwise
    // go past it.
    EXPECT_EQ(inc.osc1, 0.4);
    EXPECT_EQ(inc.osc2, 0.4);
}

TEST(Oscillator, PulseWidthIsHeldInsideFivePercent)
{
    // The width is clamped to [0.05, 0.95] however far the modulation pushes it.
    EXPECT_EQ(veltrane::pulseWidth(0.1f, 1.0f, -1.0), 0.05);
    EXPECT_EQ(veltrane::pulseWidth(0.9f, 1.0f, 1.0), 0.95);
    // The tolerance covers the float inputs; a modulated width inside the bounds passes through
    // unclamped.
    EXPECT_NEAR(veltrane::pulseWidth(0.5f, 0.5f, 1.0), 0.7, 1e-7);
}

TEST(Oscillator, SyncRestartsOscillatorTwoOnEveryWrap)
{
    Engine engine = testing_support::playing(60);
    Params p;
    p.sync = true;
    p.semi = 5.0f;
    // Setting the current note to the target takes the glide out of the first frames.
    engine.currentNote = 60.0; // no glide
    testing_support::run(engine, p, 1);
    // Oscillator 2 starts at phase 0, so after one frame its phase equals its increment.
    const double inc2 = engine.phase2; // from 0 in the first frame
    int wraps = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const double before = engine.phase1;
        testing_support::run(engine, p, 1);
        // A drop in oscillator 1's phase marks a wrap.
        if (engine.phase1 < before)
        {
            ++wraps;
            // On a wrap, oscillator 2 restarts at 0 and then moves by exactly one increment within
            // that frame.
            EXPECT_EQ(engine.phase2, inc2);
        }
    }
    // Note 60 is about 261.6 Hz, so 2000 frames at 48 kHz hold about 10.9 cycles.
    EXPECT_GT(wraps, 5);
}

TEST(Mixer, CrossfadeLaw)
{
    const float m[] = { 0.0f, 1.0f / 6, 1.0f / 3, 0.5f, 2.0f / 3, 5.0f / 6, 1.0f };
    // Oscillator 1 rises over the first third of the knob, holds, then falls over the last third;
    // oscillator 2 rises between one third and two thirds and then holds.
    const double gA[] = { 0, 0.5, 1, 1, 1, 0.5, 0 };
    const double gB[] = { 0, 0, 0, 0.5, 1, 1, 1 };
    for (int i = 0; i < 7; ++i)
    {
        const auto g = veltrane::mixerGains(m[i]);
        EXPECT_NEAR(g.osc1, gA[i], 1e-6) << "m " << m[i];
        EXPECT_NEAR(g.osc2, gB[i], 1e-6) << "m " << m[i];
    }
}

// m = 0 silences both main oscillators; the sub-oscillator, the noise and the
// ring modulator bypass the crossfade.
TEST(Mixer, SubNoiseAndRingBypassTheCrossfade)
{
    struct Case
    {
        float sub, noise, ring;
        bool sounds;
    };
    const Case cases[] = { { 0, 0, 0, false }, { 1, 0, 0, true }, { 0, 1, 0, true }, { 0, 0, 1, true } };
    for (const auto& c : cases)
    {
        Engine engine = testing_support::playing(45);
        Params p;
        p.mix = 0.0f;
        p.sub = c.sub;
        p.noise = c.noise;
        p.ring = c.ring;
        const auto out = testing_support::render(engine, p, 4800);
        double energy = 0.0;
        for (const float v : out.left)
            energy += static_cast<double>(v) * v;
        // Only whether anything sounds is checked, not how loud.
        EXPECT_EQ(energy > 0.0, c.sounds) << "sub " << c.sub << " noise " << c.noise << " ring " << c.ring;
    }
}

//==============================================================================
TEST(Cutoff, FollowsTheKnobWithNoModulation)
{
    Params p;
    p.env = 0.0f;
    p.lfodepth = 0.0f;
    // With env and lfodepth at zero, an envelope level of 0.8 and an LFO value of 0.5 leave the
    // knob's 1800 Hz untouched.
    EXPECT_EQ(veltrane::cutoffHz(1800.0, veltrane::cutoffOctaves(p, 0.8, 0.5, veltrane::keyTrackOctaves(72.0, p.keytrack)), 48000.0), 1800.0);
}

TEST(Cutoff, IsHeldBetween20HzAndAFifthOfTheRate)
{
    // A fifth of 48 kHz is 9600 Hz; at 96 kHz the ceiling is 19200 Hz, so 18000 Hz passes.
    EXPECT_EQ(veltrane::cutoffHz(18000.0, 0.0, 48000.0), 9600.0);
    EXPECT_EQ(veltrane::cutoffHz(18000.0, 0.0, 96000.0), 18000.0);
    Params p;
    p.env = -6.0f;
    // -6 octaves at full envelope would take 20 Hz down to 0.3125 Hz; the floor holds it at 20 Hz.
    EXPECT_EQ(veltrane::cutoffHz(20.0, veltrane::cutoffOctaves(p, 1.0, 0.0, 0.0), 48000.0), 20.0);
}

TEST(Cutoff, KeyTrackingAndLfoDepthsAreOctaves)
{
    Params p;
    p.env = 0.0f;
    p.keytrack = 0.5f;
    // Note 72 is an octave above note 60, so half tracking gives half an octave; note 48 gives the
    // same amount downward.
    EXPECT_DOUBLE_EQ(veltrane::keyTrackOctaves(72.0, p.keytrack), 0.5);
    EXPECT_DOUBLE_EQ(veltrane::keyTrackOctaves(48.0, p.keytrack), -0.5);
    EXPECT_DOUBLE_EQ(veltrane::cutoffHz(1000.0, 0.5, 48000.0), 1000.0 * std::sqrt(2.0));
    p.keytrack = 0.0f;
    p.filtermod = 1.0f;
    p.lfodepth = 0.5f;
    p.lfodest = 0; // filter: 4 x depth more
    // filtermod × LFO gives -1, and destination 0 adds 4 × 0.5 × -1 = -2: -3 octaves in all.
    EXPECT_DOUBLE_EQ(veltrane::cutoffOctaves(p, 0.0, -1.0, 0.0), -3.0);
    p.lfodest = 1;
    EXPECT_DOUBLE_EQ(veltrane::cutoffOctaves(p, 0.0, -1.0, 0.0), -1.0);
    p.env = 2.0f; // and the filter envelope, env octaves at full level
    // An envelope at half level with env = 2 moves the cutoff by 1 octave.
    EXPECT_DOUBLE_EQ(veltrane::cutoffOctaves(p, 0.5, 0.0, 0.0), 1.0);
}

TEST(Filter, DampingOfBothStages)
{
    // The values fit 2 - 1.9q: 2 at q = 0, 0.67 at 0.7, 0.1 at 1; q is clamped to [0, 1] first.
    EXPECT_NEAR(veltrane::damping(1.0), 0.1, 1e-15);
    EXPECT_NEAR(veltrane::damping(0.7 * 1.0), 0.67, 1e-15);
    EXPECT_EQ(veltrane::damping(0.0), 2.0);
    EXPECT_EQ(veltrane::damping(-0.5), 2.0);
    EXPECT_NEAR(veltrane::damping(1.5), 0.1, 1e-15);
}

// A constant input settles to itself at the low-pass output and to nothing at
// the band-pass and high-pass outputs, through one stage or two.
TEST(Filter, ConstantInputSettles)
{
    const double g = veltrane::integratorGain(500.0, 48000.0);
    // Each stage's coefficients hold the integrator gain, the damping and the normaliser derived
    // from both.
    auto stage = [g](double k) { return veltrane::SvfCoefficients { g, k, veltrane::svfNormaliser(g, k) }; };
    for (const int mode : { 0, 1, 2, 5 })
        for (const int stages : { 1, 2 })
        {
            veltrane::SvfState first, second;
            double out = 0.0;
            // One second of a constant 0.3 through a 500 Hz filter is enough to settle within
            // 1e-9.
            for (int i = 0; i < 48000; ++i)
            {
                out = first.process(0.3, stage(veltrane::damping(1.0)), mode);
                if (stages == 2)
                    out = second.process(out, stage(veltrane::damping(0.7)), mode);
            }
            // Modes 0 and 2 settle to nothing, while mode 1, and mode 5 with it, settle to the
            // input.
            const double expected = mode == 0 || mode == 2 ? 0.0 : 0.3;
            EXPECT_NEAR(out, expected, 1e-9) << "mode " << mode << ", " << stages << " stage(s)";
        }
}

// The fast form's state step is the same stage rearranged: over a noisy
// input with the cutoff sweeping from 20 Hz to a fifth of the rate, at both
// dampings and in every mode, it follows process() to within rounding, with
// its multiply-adds fused or not.
TEST(Filter, TheStateStepFollowsTheStageInEveryMode)
{
    for (const int mode : { 0, 1, 2 })
        for (const double q : { 0.0, 1.0 })
        {
            veltrane::SvfState plain, stepped, fused;
            std::uint32_t noise = 12345u;
            double worst = 0.0, largest = 0.0;
            for (int i = 0; i < 20000; ++i)
            {
                // Every 5000 frames the cutoff sweeps from 20 Hz up to 20 × 480 = 9600 Hz, a fifth
                // of 48 kHz; the run makes four sweeps.
                const double fc = 20.0 * std::pow(480.0, (i % 5000) / 5000.0);
                const double g = veltrane::integratorGain(fc, 48000.0), k = veltrane::damping(q);
                const veltrane::SvfCoefficients c { g, k, veltrane::svfNormaliser(g, k) };
                const double u = veltrane::nextNoise(noise);
                const double a = plain.process(u, c, mode);
                // The step is rebuilt from the coefficients in every frame, as the cutoff changes
                // in every frame.
                const veltrane::SvfStep step = veltrane::SvfStep::of(c);
                const double b = step.advance(stepped, u, k, mode);
                const double f = step.advance<true>(fused, u, k, mode);
                worst = std::max({ worst, std::abs(a - b), std::abs(a - f) });
                largest = std::max(largest, std::abs(a));
            }
            // The output must grow large enough that the relative bound below measures something.
            EXPECT_GT(largest, 0.5) << "mode " << mode << ", resonance " << q;
            // The bound scales with the largest output, so it stays within rounding whatever the
            // filter's gain is.
            EXPECT_LT(worst, 1e-12 * largest) << "mode " << mode << ", resonance " << q;
        }
}

// The fast form multiplies by an increment's inverse where the exact form
// divides by it: the corrected edges differ by rounding alone.
TEST(Oscillator, TheFastIncrementCorrectsTheEdgesAsTheExactOneDoes)
{
    // 0.4 is the largest increment the pitch allows; steps of dt/7 put about seven phases inside
    // each corrected stretch.
    for (const double dt : { 0.0007, 0.01, 0.4 })
        for (double t = 0.0; t < 1.0; t += dt / 7.0)
        {
            const veltrane::ExactIncrement exact { dt };
            // The fast increment carries its reciprocal, so the edge corrections multiply where
            // the exact form divides.
            const veltrane::FastIncrement fast { dt, 1.0 / dt };
            EXPECT_NEAR(veltrane::sawWave(t, fast), veltrane::sawWave(t, exact), 1e-13) << t << ", " << dt;
            EXPECT_NEAR(veltrane::pulseWave(t, fast, 0.3), veltrane::pulseWave(t, exact, 0.3), 1e-13) << t << ", " << dt;
            EXPECT_NEAR(veltrane::subSquare(t, fast), veltrane::subSquare(t, exact), 1e-13) << t << ", " << dt;
        }
}
