/*
 * Tests the engine's note handling: last-note priority over the list of held keys, velocity zero
 * as a note-off, the sustain pedal with its per-key sustained flags, glide timing, and the
 * arpeggiator's clock and note order. A fixture prepares one engine at 48 kHz for each test. The
 * tests drive it through noteOn, noteOff, setSustain and allNotesOff and read its public fields
 * directly: heldNotes, targetNote, the envelope stages and the arpeggiator's counters. arpSteps
 * renders one frame at a time through testing_support::run so that each arpeggiator step is tied
 * to the exact frame it fell on.
 */
#include "Render.h"
#include "engine/Arpeggiator.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using veltrane::Engine;
using veltrane::Envelope;
using veltrane::Params;

namespace
{
struct Notes : ::testing::Test
{
    Engine engine;
    void SetUp() override { engine.prepare(48000.0); }
    // Returns a copy of heldNotes, which is ordered oldest first and newest last.
    std::vector<int> held() const { return engine.heldNotes; }
    // True only when both envelopes are in their Release stage.
    bool released() const
    {
        return engine.ampEnv.stage == Envelope::Release && engine.filterEnv.stage == Envelope::Release;
    }
};
} // namespace

// Releasing the newest key returns the pitch to the older key without retriggering, so the amp
// envelope stays in Attack. Releasing the last key leaves targetNote at 40, so the release sounds
// at the last pitch.
TEST_F(Notes, LastNotePriorityReturnsToTheOlderKey)
{
    engine.noteOn(40, 100);
    engine.noteOn(45, 100);
    EXPECT_EQ(engine.targetNote, 45.0);
    engine.noteOff(45);
    EXPECT_EQ(engine.targetNote, 40.0);
    EXPECT_EQ(engine.ampEnv.stage, Envelope::Attack);
    engine.noteOff(40);
    EXPECT_TRUE(released());
    EXPECT_EQ(engine.targetNote, 40.0);
    EXPECT_TRUE(held().empty());
}

// Pressing 40 again removes its earlier entry and appends it, so the list holds no duplicate and
// 40 is now the newest.
TEST_F(Notes, APressedKeyMovesToTheTopOnce)
{
    engine.noteOn(40, 100);
    engine.noteOn(45, 100);
    engine.noteOn(40, 100);
    EXPECT_EQ(held(), (std::vector<int> { 45, 40 }));
}

TEST_F(Notes, VelocityOnlyMattersWhenItIsZero)
{
    // The copy is taken before any note is played, so both engines start from identical states and
    // differ only in velocity.
    Engine soft = engine;
    soft.noteOn(60, 1);
    engine.noteOn(60, 127);
    EXPECT_EQ(soft.heldNotes, engine.heldNotes);
    EXPECT_EQ(soft.ampEnv.stage, engine.ampEnv.stage);
    EXPECT_EQ(soft.targetNote, engine.targetNote);
    // A velocity of 0 acts as a noteOff for key 60.
    engine.noteOn(60, 0);
    EXPECT_TRUE(held().empty());
    EXPECT_TRUE(released());
}

TEST_F(Notes, NotesOutsideTheKeyboardAreIgnored)
{
    // The keys −1 and 128 lie just outside the range 0..127. noteOn and noteOff both ignore them,
    // so no envelope starts and targetNote stays at its reset value of 48.
    for (const int note : { -1, -128, 128, 1000 })
    {
        engine.noteOn(note, 100);
        engine.noteOff(note);
    }
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(engine.ampEnv.stage, Envelope::Idle);
    EXPECT_EQ(engine.targetNote, 48.0);
}

TEST_F(Notes, PedalHoldsReleasedKeysUntilItIsLifted)
{
    // A noteOff under the pedal keeps key 60 in heldNotes and sets its sustained flag. Lifting the
    // pedal drops the key and releases both envelopes.
    engine.setSustain(true);
    engine.noteOn(60, 100);
    engine.noteOff(60);
    EXPECT_EQ(held(), std::vector<int> { 60 });
    EXPECT_TRUE(engine.sustained[60]);
    EXPECT_EQ(engine.ampEnv.stage, Envelope::Attack);
    engine.setSustain(false);
    EXPECT_TRUE(held().empty());
    EXPECT_FALSE(engine.sustained[60]);
    EXPECT_TRUE(released());
}

TEST_F(Notes, AKeyPressedAgainUnderThePedalStaysHeldAfterIt)
{
    engine.setSustain(true);
    engine.noteOn(60, 100);
    engine.noteOff(60);
    // Pressing a sustained key again clears its sustained flag, so lifting the pedal no longer
    // drops it.
    engine.noteOn(60, 100);
    EXPECT_FALSE(engine.sustained[60]);
    engine.setSustain(false);
    EXPECT_EQ(held(), std::vector<int> { 60 });
    EXPECT_EQ(engine.ampEnv.stage, Envelope::Attack);
}

TEST_F(Notes, LiftingThePedalWithNothingSustained)
{
    engine.setSustain(false); // idle: nothing changes
    EXPECT_EQ(engine.ampEnv.stage, Envelope::Idle);
    EXPECT_EQ(engine.targetNote, 48.0);

    engine.noteOn(40, 100);
    engine.noteOn(45, 100);
    // The test sets a target away from every held key.
    engine.targetNote = 52.0; // as an arpeggiator step may have left it
    // Lifting the pedal with held keys sets the target back to the newest key, 45, and leaves the
    // envelope in Attack.
    engine.setSustain(false); // with keys held it only returns to the newest
    EXPECT_EQ(engine.targetNote, 45.0);
    EXPECT_EQ(engine.ampEnv.stage, Envelope::Attack);
}

TEST_F(Notes, AllNotesOffKeepsThePedalDown)
{
    engine.setSustain(true);
    engine.noteOn(40, 100);
    engine.noteOff(40);
    // allNotesOff clears the keys and the sustained flags and releases the envelopes, but
    // sustainDown stays set, so the next noteOff is still sustained.
    engine.allNotesOff();
    EXPECT_TRUE(held().empty());
    EXPECT_FALSE(engine.sustained[40]);
    EXPECT_TRUE(released());
    EXPECT_TRUE(engine.sustainDown);

    engine.noteOn(50, 100);
    engine.noteOff(50);
    EXPECT_EQ(held(), std::vector<int> { 50 }); // sustained by the pedal still down
}

TEST_F(Notes, ReleaseTailRunsEvenForAKeyThatWasNotHeld)
{
    engine.noteOn(40, 100);
    engine.targetNote = 52.0;
    // Key 47 was never pressed, yet its noteOff still returns targetNote from 52 to the newest
    // held key, 40.
    engine.noteOff(47);
    EXPECT_EQ(engine.targetNote, 40.0);
}

TEST_F(Notes, GlideZeroCoversTwoThirdsOfAJumpPerFrame)
{
    Params p;
    p.glide = 0.0f;
    engine.noteOn(60, 100);
    // With glide 0 the time constant is one frame, so the 12-semitone jump from 48 to 60 is 63.2 %
    // covered after one frame and 86.5 % after two.
    testing_support::run(engine, p, 1);
    EXPECT_NEAR((engine.currentNote - 48.0) / 12.0, 1.0 - std::exp(-1.0), 1e-12); // 63.2 %
    testing_support::run(engine, p, 1);
    EXPECT_NEAR((engine.currentNote - 48.0) / 12.0, 1.0 - std::exp(-2.0), 1e-12); // 86.5 %
}

TEST_F(Notes, FirstNoteAfterResetGlidesFrom48)
{
    Params p; // glide 25 ms: 1200 frames time constant
    engine.noteOn(72, 100);
    testing_support::run(engine, p, 1200);
    // The jump from 48 to 72 is 24 semitones, and after one time constant of 1200 frames 1 − e⁻¹
    // of it is covered.
    EXPECT_NEAR((engine.currentNote - 48.0) / 24.0, 1.0 - std::exp(-1.0), 1e-6);
}

//==============================================================================
namespace
{
// frame is the index of the frame within the arpSteps call, and note is the targetNote that the
// step chose.
struct Step
{
    int frame;
    int note;
};

// Runs the arpeggiator and records every step (the frame it happened on and
// the note it chose).
std::vector<Step> arpSteps(Engine& engine, const Params& p, int frames)
{
    std::vector<Step> steps;
    for (int i = 0; i < frames; ++i)
    {
        const bool wasActive = engine.arpActive;
        const int before = engine.arpStep;
        // Rendering a single frame at a time pins each step to the exact frame it fell on.
        testing_support::run(engine, p, 1);
        // switching on zeroes the step count, so a first step leaves it at 1
        if (wasActive ? engine.arpStep != before : engine.arpStep == 1)
            steps.push_back({ i, static_cast<int>(engine.targetNote) });
    }
    return steps;
}

// At 120 bpm and 48 kHz a sixteenth-note step lasts 6000 frames.
Params arpOn()
{
    Params p;
    p.arp = true;
    p.tempo = 120.0f;
    return p;
}
} // namespace

TEST_F(Notes, ArpeggiatorStepsUpwardEverySixteenth)
{
    engine.noteOn(67, 100);
    engine.noteOn(60, 100);
    engine.noteOn(64, 100);
    // The keys are pressed in the order 67, 60, 64, but the steps go up in pitch, 60, 64, 67, then
    // wrap to 60. The switch-on step falls on frame 0 and the later ones follow 6000 frames apart.
    // 18001 frames include the fourth step and stop before a fifth.
    const auto steps = arpSteps(engine, arpOn(), 18001);
    ASSERT_EQ(steps.size(), 4u);
    const Step expected[] = { { 0, 60 }, { 5999, 64 }, { 11999, 67 }, { 17999, 60 } };
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(steps[i].frame, expected[i].frame) << "step " << i;
        EXPECT_EQ(steps[i].note, expected[i].note) << "step " << i;
    }
}

TEST(Arpeggiator, TempoIsHeldTo20Through300)
{
    // At 48 kHz a step lasts 48000 × 60 / (4 × tempo) frames: 6000 at 120, 36000 at 20 and 2400 at
    // 300. Tempos of 10 and 400 are clamped to the ends of that range.
    EXPECT_EQ(veltrane::arpStepLength(120.0f, 48000.0), 6000.0);
    EXPECT_EQ(veltrane::arpStepLength(10.0f, 48000.0), veltrane::arpStepLength(20.0f, 48000.0));
    EXPECT_EQ(veltrane::arpStepLength(20.0f, 48000.0), 36000.0);
    EXPECT_EQ(veltrane::arpStepLength(400.0f, 48000.0), veltrane::arpStepLength(300.0f, 48000.0));
    EXPECT_EQ(veltrane::arpStepLength(300.0f, 48000.0), 2400.0);
}

TEST_F(Notes, ArpeggiatorWithOneKeyRetriggersWithoutMovingThePitch)
{
    engine.noteOn(50, 100);
    const Params p = arpOn();
    // After 5999 frames the envelopes have moved past Attack. The next frame is the second step,
    // which retriggers both envelopes at the same pitch.
    testing_support::run(engine, p, 5999);
    EXPECT_NE(engine.ampEnv.stage, Envelope::Attack);
    testing_support::run(engine, p, 1); // the second step
    EXPECT_EQ(engine.ampEnv.stage, Envelope::Attack);
    EXPECT_EQ(engine.filterEnv.stage, Envelope::Attack);
    EXPECT_EQ(engine.targetNote, 50.0);
    EXPECT_EQ(engine.arpStep, 2);
}

TEST_F(Notes, ArpeggiatorClockWaitsWhileNoKeyIsHeld)
{
    const Params p = arpOn();
    engine.noteOn(50, 100);
    testing_support::run(engine, p, 1000); // first step at once, 5000 frames left
    engine.noteOff(50);
    const double left = engine.arpCountdown;
    // With no key held, 3000 frames leave the arpeggiator's countdown untouched.
    testing_support::run(engine, p, 3000);
    EXPECT_EQ(engine.arpCountdown, left);

    engine.noteOn(55, 100); // sounds at once...
    EXPECT_EQ(engine.targetNote, 55.0);
    const auto steps = arpSteps(engine, p, 6000);
    ASSERT_FALSE(steps.empty()); // ...and the next step comes when the count runs out
    // The first step comes on frame left − 1, counted from 0 in arpSteps, so the countdown goes on
    // from where it was paused.
    EXPECT_EQ(steps.front().frame, static_cast<int>(left) - 1);
}

TEST_F(Notes, SwitchingTheArpeggiatorOffAndOnStartsFromTheLowestKey)
{
    engine.noteOn(60, 100);
    engine.noteOn(64, 100);
    // 6000 frames hold two steps, on frames 0 and 5999, which end on the higher key.
    testing_support::run(engine, arpOn(), 6000); // two steps: 60 then 64
    EXPECT_EQ(engine.targetNote, 64.0);
    // A single frame rendered with Params {} stands between the two arpeggiated runs; it is the
    // off half of the off-and-on switch that this test names.
    testing_support::run(engine, Params {}, 1);
    // Switching the arpeggiator back on steps at once from the lowest key and sets the step count
    // to 1.
    const auto steps = arpSteps(engine, arpOn(), 1);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].note, 60);
    EXPECT_EQ(engine.arpStep, 1);
}
