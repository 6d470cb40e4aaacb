// prepare, reset, the unprepared engine, parameter smoothing and indices
// outside their lists.
#include "Render.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using veltrane::Engine;
using veltrane::Envelope;
using veltrane::Params;

// At 0.08 s the three rates give 3528, 3840 and 7680 frames, and each expected length is four
// frames more than that.
TEST(Lifecycle, PrepareSizesAnEightyMillisecondLine)
{
    const struct
    {
        double rate;
        std::size_t length;
    } cases[] = { { 44100.0, 3532 }, { 48000.0, 3844 }, { 96000.0, 7684 } };
    // One engine is prepared at each rate in turn, so every prepare after the first must resize,
    // zero and rewind a line that an earlier rate already sized.
    Engine engine;
    for (const auto& c : cases)
    {
        engine.prepare(c.rate);
        EXPECT_EQ(engine.delayLine.size(), c.length) << c.rate;
        EXPECT_TRUE(std::all_of(engine.delayLine.begin(), engine.delayLine.end(), [](double v) { return v == 0.0; }));
        EXPECT_EQ(engine.delayWrite, 0u);
        EXPECT_EQ(engine.sampleRate, c.rate);
        // The held-key list is reserved for 128 entries, one for each key number.
        EXPECT_EQ(engine.heldNotes.capacity(), 128u);
    }
}

namespace
{
// An engine that has played for a while: notes held under the pedal, the
// arpeggiator stepping, everything moved away from its reset value.
void play(Engine& engine)
{
    // With 7000 frames at 48 kHz and the default params, the arpeggiator has taken two steps by
    // the end, which the reset test asserts.
    Params p;
    p.arp = true;
    engine.noteOn(50, 100);
    engine.noteOn(57, 100);
    engine.setSustain(true);
    // The pedal is already down, so key 57 stays held and is marked sustained, leaving a flag for
    // reset to clear.
    engine.noteOff(57);
    engine.setPitchBend(1.0);
    testing_support::run(engine, p, 7000);
}

// Checks each per-voice field that reset returns to its start: phases, glide at note 48, idle
// envelopes, both filters' integrator states, the key and pedal flags, the arpeggiator's clock and
// the zeroed delay line.
void expectReset(const Engine& e)
{
    for (const double phase : { e.phase1, e.phase2, e.subPhase, e.lfoPhase, e.chorusPhase })
        EXPECT_EQ(phase, 0.0);
    EXPECT_EQ(e.currentNote, 48.0);
    EXPECT_EQ(e.targetNote, 48.0);
    EXPECT_EQ(e.pitchBend, 0.0);
    EXPECT_EQ(e.arpCountdown, 0.0);
    for (const auto* env : { &e.ampEnv, &e.filterEnv })
    {
        EXPECT_EQ(env->level, 0.0);
        EXPECT_EQ(env->stage, Envelope::Idle);
    }
    EXPECT_TRUE(std::none_of(std::begin(e.keyDown), std::end(e.keyDown), [](bool b) { return b; }));
    EXPECT_TRUE(std::none_of(std::begin(e.sustained), std::end(e.sustained), [](bool b) { return b; }));
    EXPECT_EQ(e.svf1.ic1, 0.0);
    EXPECT_EQ(e.svf1.ic2, 0.0);
    EXPECT_EQ(e.svf2.ic1, 0.0);
    EXPECT_EQ(e.svf2.ic2, 0.0);
    EXPECT_TRUE(e.heldNotes.empty());
    // The held-key list is emptied but keeps its reserved capacity of 128.
    EXPECT_EQ(e.heldNotes.capacity(), 128u);
    EXPECT_FALSE(e.sustainDown);
    // With reloadParams set, the next frame copies the params straight into the smoothed fields
    // instead of ramping to them.
    EXPECT_TRUE(e.reloadParams);
    EXPECT_FALSE(e.arpActive);
    EXPECT_EQ(e.delayWrite, 0u);
    EXPECT_TRUE(std::all_of(e.delayLine.begin(), e.delayLine.end(), [](double v) { return v == 0.0; }));
}
} // namespace

TEST(Lifecycle, ResetSilencesTheVoiceButKeepsNoiseAndArpStep)
{
    Engine engine;
    engine.prepare(48000.0);
    play(engine);
    const auto noise = engine.noiseState;
    const int step = engine.arpStep;
    // A step count of 2 differs from a zeroed one, so the check after the reset shows that the
    // count was kept.
    ASSERT_EQ(step, 2);
    engine.reset();
    expectReset(engine);
    EXPECT_EQ(engine.noiseState, noise);
    EXPECT_EQ(engine.arpStep, step);
    EXPECT_EQ(engine.delayLine.size(), 3844u);
}

TEST(Lifecycle, PrepareAtANewRateResetsAndKeepsNoiseAndArpStep)
{
    Engine engine;
    engine.prepare(48000.0);
    play(engine);
    const auto noise = engine.noiseState;
    // Preparing at a new rate resets exactly as reset does, and it also resizes the line to 96000
    // × 0.08 + 4 = 7684 frames.
    engine.prepare(96000.0);
    expectReset(engine);
    EXPECT_EQ(engine.noiseState, noise);
    EXPECT_EQ(engine.arpStep, 2);
    EXPECT_EQ(engine.delayLine.size(), 7684u);
}

TEST(Lifecycle, UnpreparedEngineWritesZerosAndChangesNothing)
{
    Engine engine;
    engine.noteOn(60, 100); // note operations already work
    Params p;
    p.volume = 1.0f;
    // Both outputs start at 1, so the zeros in them must have been written by sample().
    float left = 1.0f, right = 1.0f;
    engine.sample(p, left, right);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
    EXPECT_EQ(engine.noiseState, Engine::noiseSeed);
    EXPECT_EQ(engine.phase1, 0.0);
    EXPECT_EQ(engine.lfoPhase, 0.0);
    EXPECT_EQ(engine.currentNote, 48.0);
    EXPECT_EQ(engine.ampEnv.level, 0.0);
    // noteOn has set the Attack stage, and a level still at 0 shows that the envelope never
    // advanced.
    EXPECT_EQ(engine.ampEnv.stage, Envelope::Attack);
    EXPECT_TRUE(engine.reloadParams);
    EXPECT_EQ(engine.smoothed.volume, Params {}.volume);
}

TEST(Lifecycle, FirstFrameTakesTheRecordThenTenMillisecondSmoothing)
{
    Engine engine;
    engine.prepare(48000.0);
    Params p;
    p.volume = 0.0f;
    p.cutoff = 5000.0f;
    // This first frame has reloadParams set, so volume 0 and cutoff 5000 are taken as they are.
    testing_support::run(engine, p, 1);
    EXPECT_EQ(engine.smoothed.volume, 0.0f); // no ramp from the defaults
    EXPECT_EQ(engine.smoothed.cutoff, 5000.0f);
    EXPECT_FALSE(engine.reloadParams);

    p.volume = 1.0f;
    // 480 frames at 48 kHz make 10 ms, one time constant, so the ramp from 0 to 1 covers 1 − e⁻¹ ≈
    // 63.2 % of the step, and after 960 frames it covers 1 − e⁻² ≈ 86.5 %.
    testing_support::run(engine, p, 480);
    EXPECT_NEAR(engine.smoothed.volume, 1.0 - std::exp(-1.0), 1e-5);
    testing_support::run(engine, p, 480);
    EXPECT_NEAR(engine.smoothed.volume, 1.0 - std::exp(-2.0), 1e-5);

    // reset sets reloadParams again, so the next frame jumps straight to 0.5.
    engine.reset();
    p.volume = 0.5f;
    testing_support::run(engine, p, 1);
    EXPECT_EQ(engine.smoothed.volume, 0.5f);
}

// A field that came to rest short of its target (900 Hz from 1800 Hz rests
// at 900.0146) starts at the target itself after a reset, even though the
// target has not changed: the engine then plays as a new one does.
TEST(Lifecycle, AfterAResetRestingFieldsStartAtTheirTargets)
{
    // Renders 4800 frames in blocks of 256, which ends with a block of 4800 − 18 × 256 = 192
    // frames, and returns only the left channel.
    const auto playNote = [](Engine& engine, const Params& p) {
        engine.noteOn(36, 100);
        std::vector<float> left(4800), right(4800);
        for (int done = 0; done < 4800; done += 256)
            engine.render(p, left.data() + done, right.data() + done, std::min(256, 4800 - done));
        return left;
    };
    Params p;
    Engine used;
    used.prepare(48000.0);
    testing_support::run(used, p, 1);
    p.cutoff = 900.0f;
    std::vector<float> ignored(24000);
    // 24000 frames are fifty 480-frame time constants, yet the cutoff stops short of 900. Both
    // channels go into one discarded buffer.
    used.render(p, ignored.data(), ignored.data(), 24000);
    ASSERT_NE(used.smoothed.cutoff, 900.0f); // rests short of the target
    used.reset();
    Engine fresh;
    fresh.prepare(48000.0);
    // The two renders can only match bit for bit if reset made the used engine's smoothed fields
    // jump to the params as the fresh engine's do.
    EXPECT_EQ(playNote(used, p), playNote(fresh, p));
}

// An index outside its list renders exactly as the branch it falls to.
TEST(Lifecycle, IndicesOutsideTheirListsTakeTheFallbackBranch)
{
    using Edit = std::function<void(Params&)>;
    // Each case pairs an edit that puts an index outside its list with the in-range edit it must
    // sound exactly like.
    const struct
    {
        const char* name;
        Edit outside, fallback;
    } cases[] = {
        { "wave1 7 is a sine", [](Params& p) { p.wave1 = 7; }, [](Params& p) { p.wave1 = 3; } },
        { "wave2 -1 is a sine", [](Params& p) { p.wave2 = -1; }, [](Params& p) { p.wave2 = 3; } },
        { "lfowave 9 is a sine", [](Params& p) { p.lfowave = 9; }, [](Params& p) { p.lfowave = 0; } },
        { "filtermode 5 is low-pass", [](Params& p) { p.filtermode = 5; }, [](Params& p) { p.filtermode = 1; } },
        { "slope 2 is 24 dB", [](Params& p) { p.slope = 2; }, [](Params& p) { p.slope = 1; } },
        { "lfodest 5 applies the depth nowhere",
          [](Params& p) { p.lfodest = 5; p.lfodepth = 1.0f; },
          [](Params& p) { p.lfodest = 1; p.lfodepth = 0.0f; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Params a, b;
        a.filtermod = b.filtermod = 1.0f; // make the LFO shape audible
        c.outside(a);
        c.fallback(b);
        // Both engines are fresh, prepared the same way and given the same note, so any difference
        // in the 9600 frames comes from the params alone.
        Engine first, second;
        first.prepare(48000.0);
        second.prepare(48000.0);
        first.noteOn(45, 100);
        second.noteOn(45, 100);
        const auto outA = testing_support::render(first, a, 9600);
        const auto outB = testing_support::render(second, b, 9600);
        EXPECT_EQ(outA.left, outB.left);
        EXPECT_EQ(outA.right, outB.right);
    }
}
