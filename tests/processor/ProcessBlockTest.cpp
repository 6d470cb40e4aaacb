/*
 * Drives Processor::processBlock with hand-built MIDI buffers and checks, through engine state and
 * output samples, when and how each event acts. It covers frame-accurate timing, order at a shared
 * frame, channels and velocity zero, pedal, wheel, channel-mode messages, malformed bytes, the
 * keyboard state, reset requests, out-of-range positions, parameter timing and host tempo. Most
 * tests use the ProcessBlock fixture, which turns the chorus off before prepareToPlay; its run()
 * resizes the buffer and hands the shared midi buffer on, which is expected to come back empty.
 * The last tests cover prepare, release, bus layouts and host-facing properties.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Every prepared processor here runs at this rate; the tempo and glide expectations below are
// worked from it.
constexpr double rate = 48000.0;

// A prepared processor with the chorus off, so that the output of a frame is
// the voice of that very frame.
struct ProcessBlock : testing::Test
{
    Processor processor;
    // Two channels of 64 frames, matching the block size given to prepareToPlay.
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;

    ProcessBlock()
    {
        set("chorus", 0.0f);
        // The chorus is turned off before preparing, so no block is played with it on.
        processor.prepareToPlay(rate, 64);
    }

    void set(const char* id, float plain) { setPlain(processor, id, plain); }

    void run(int numSamples = 64)
    {
        // setSize keeps no old content and clears nothing but avoids reallocating, so the tests
        // read the frames exactly as processBlock wrote them.
        buffer.setSize(2, numSamples, false, false, true);
        processor.processBlock(buffer, midi);
    }

    void add(const juce::MidiMessage& m, int position) { midi.addEvent(m, position); }

    // The first frame with sound, or -1 for a silent block.
    int firstSoundingFrame() const
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample(0, i) != 0.0f)
                return i;
        return -1;
    }
};

juce::MidiMessage noteOn(int note, int velocity = 100, int channel = 1)
{
    // The velocity is cast to uint8 to pick JUCE's integer-velocity overload; a velocity of 0
    // makes this a release, as tests below use.
    return juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity));
}
juce::MidiMessage noteOff(int note) { return juce::MidiMessage::noteOff(1, note); }
juce::MidiMessage controller(int number, int value) { return juce::MidiMessage::controllerEvent(1, number, value); }
} // namespace

TEST_F(ProcessBlock, AnEventActsAtItsOwnFrameAndNotBefore)
{
    // The first frame, one inside, and the last frame of the 64-frame block.
    for (int position : { 0, 5, 63 })
    {
        SCOPED_TRACE(position);
        // releaseResources silences the voice left from the previous position, so the first
        // sounding frame belongs to this note.
        processor.releaseResources();
        add(noteOn(45), position);
        run();
        EXPECT_EQ(firstSoundingFrame(), position);
        // processBlock consumes the buffer, leaving it empty for the next add.
        EXPECT_TRUE(midi.isEmpty());
    }
}

// A one-output device gets the voice (identical on both sides with the
// chorus off); a buffer with no channel at all is left alone.
TEST_F(ProcessBlock, BuffersWithFewerThanTwoChannelsAreServedSafely)
{
    add(noteOn(45), 3);
    run();
    const juce::AudioBuffer<float> stereo(buffer);

    // A second processor prepared the same way, so its first block can be compared frame by frame
    // with the fixture's.
    Processor mono;
    setPlain(mono, "chorus", 0.0f);
    mono.prepareToPlay(rate, 64);
    juce::AudioBuffer<float> one(1, 64);
    add(noteOn(45), 3);
    mono.processBlock(one, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(one.getSample(0, i), stereo.getSample(0, i)) << "frame " << i;
    // The last frame must sound, so the equality is not met merely by two silent buffers.
    EXPECT_NE(one.getSample(0, 63), 0.0f);

    // A buffer with no channels must still have its MIDI consumed.
    juce::AudioBuffer<float> none(0, 64);
    add(noteOn(47), 0);
    mono.processBlock(none, midi);
    EXPECT_TRUE(midi.isEmpty());
}

TEST_F(ProcessBlock, EventsAtOnePositionActInStoredOrder)
{
    // Both events share frame 8: the off must be taken after the on, leaving nothing held and no
    // sample sounding.
    add(noteOn(45), 8);
    add(noteOff(45), 8);
    run();
    EXPECT_EQ(firstSoundingFrame(), -1) << "released before its first frame";
    EXPECT_TRUE(processor.engine.heldNotes.empty());

    // In the opposite order the note ends up held.
    add(noteOff(45), 8);
    add(noteOn(45), 8);
    run();
    EXPECT_EQ(processor.engine.heldNotes, std::vector<int> { 45 });
}

TEST_F(ProcessBlock, EveryChannelPlaysAndVelocityZeroReleases)
{
    // Channel 16 and velocity 1 still sound as notes; no channel is filtered out.
    add(noteOn(40, 1, 16), 0);
    add(noteOn(52, 127, 3), 1);
    run();
    EXPECT_EQ(processor.engine.heldNotes, (std::vector<int> { 40, 52 }));

    // Velocity 0 on channel 1 releases note 52, although it came from channel 3, and the remaining
    // note 40 becomes the target.
    add(noteOn(52, 0), 0);
    run();
    EXPECT_EQ(processor.engine.heldNotes, std::vector<int> { 40 });
    EXPECT_EQ(processor.engine.targetNote, 40.0);

    add(noteOn(40, 0), 0);
    run();
    EXPECT_TRUE(processor.engine.heldNotes.empty());
    EXPECT_EQ(processor.engine.ampEnv.stage, veltrane::Envelope::Release);
}

TEST_F(ProcessBlock, SustainPedalThresholdIsBetween63And64)
{
    // The pedal is down from 64 up and up from 63 down; each case carries on from the previous
    // pedal state.
    const std::pair<int, bool> cases[] = { { 64, true }, { 63, false }, { 127, true }, { 0, false } };
    for (const auto& [value, down] : cases)
    {
        add(controller(64, value), 0);
        run();
        EXPECT_EQ(processor.engine.sustainDown, down) << value;
    }
}

TEST_F(ProcessBlock, PitchWheelSpansTwoSemitonesEachWay)
{
    // The wheel maps to (value - 8192) / 8192 x 2 semitones: 4096 gives -1, and 16383 gives
    // 8191/4096 = 1.999755859375, just short of +2, compared exactly.
    const std::pair<int, double> cases[] = { { 0, -2.0 }, { 8192, 0.0 }, { 16383, 1.999755859375 }, { 4096, -1.0 } };
    for (const auto& [wheel, semitones] : cases)
    {
        add(juce::MidiMessage::pitchWheel(1, wheel), 0);
        run();
        EXPECT_EQ(processor.engine.pitchBend, semitones) << wheel;
    }
}

// The list a VST3 host is offered parameters for is the list the processor
// acts on: a held note, then the controller at its highest value and the
// note's end, sounds otherwise than without the controller exactly for the
// controllers named.
TEST(ProcessorControllers, TheControllersItReadsAreTheOnesItActsOn)
{
    // Four 256-frame blocks are rendered into one 1024-frame mono record: the note at frame 0,
    // then, in the second block, the message under test at frame 0 and the note-off at frame 10. A
    // message that changes either the held voice or its release changes the record.
    const auto render = [](const juce::MidiMessage* message) {
        Processor processor;
        setPlain(processor, "chorus", 0.0f);
        processor.prepareToPlay(rate, 256);
        juce::AudioBuffer<float> buffer(2, 256), played(1, 1024);
        for (int block = 0; block < 4; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 45, static_cast<juce::uint8>(100)), 0);
            if (block == 1 && message != nullptr)
                midi.addEvent(*message, 0);
            if (block == 1)
                midi.addEvent(juce::MidiMessage::noteOff(1, 45), 10);
            processor.processBlock(buffer, midi);
            played.copyFrom(0, block * 256, buffer, 0, 0, 256);
        }
        return played;
    };
    const auto unchanged = render(nullptr);
    // 0 to 127 are controllers at value 127; 128 and 129 stand for channel pressure and the pitch
    // wheel at their highest, and readsController is asked about them by these numbers.
    for (int number = 0; number <= 129; ++number)
    {
        const auto message = number == 128   ? juce::MidiMessage::channelPressureChange(1, 127)
                             : number == 129 ? juce::MidiMessage::pitchWheel(1, 16383)
                                             : juce::MidiMessage::controllerEvent(1, number, 127);
        const auto played = render(&message);
        // Bitwise comparison: any difference at all counts as acting.
        const bool acted = std::memcmp(played.getReadPointer(0), unchanged.getReadPointer(0), 1024 * sizeof(float)) != 0;
        EXPECT_EQ(acted, Processor::readsController(number)) << number;
    }
}

TEST_F(ProcessBlock, ChannelModeMessages)
{
    // This block leaves note 45 held, the pedal down and the wheel at its lowest, -2 semitones.
    add(noteOn(45), 0);
    add(controller(64, 127), 0);
    add(juce::MidiMessage::pitchWheel(1, 0), 0);
    run();

    // Reset-all-controllers and everything else unknown changes nothing.
    add(controller(121, 0), 0);
    add(controller(1, 90), 0);
    add(juce::MidiMessage::programChange(1, 7), 0);
    add(juce::MidiMessage::aftertouchChange(1, 45, 90), 0);
    add(juce::MidiMessage::channelPressureChange(1, 90), 0);
    // A 20-byte system-exclusive message among the unknown events.
    const juce::uint8 sysex[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 };
    add(juce::MidiMessage::createSysExMessage(sysex, sizeof sysex), 0);
    run();
    // The first block's state must survive every message of the second.
    EXPECT_EQ(processor.engine.pitchBend, -2.0);
    EXPECT_TRUE(processor.engine.sustainDown);
    EXPECT_EQ(processor.engine.heldNotes, std::vector<int> { 45 });

    // All notes off forgets the keys but keeps the pedal.
    add(controller(123, 0), 0);
    run();
    EXPECT_TRUE(processor.engine.heldNotes.empty());
    EXPECT_TRUE(processor.engine.sustainDown);
    EXPECT_EQ(processor.engine.ampEnv.stage, veltrane::Envelope::Release);

    // All sound off, whatever its value, silences the voice at once.
    add(noteOn(45), 0);
    // Note 45 is pressed again at frame 0; sound off at frame 10 then clears keys, pedal and
    // wheel, and sends the envelope straight to Idle rather than Release.
    add(controller(120, 127), 10);
    run();
    EXPECT_EQ(processor.engine.heldNotes.size(), 0u);
    EXPECT_FALSE(processor.engine.sustainDown);
    EXPECT_EQ(processor.engine.pitchBend, 0.0);
    EXPECT_EQ(processor.engine.ampEnv.stage, veltrane::Envelope::Idle);
}

TEST_F(ProcessBlock, NoteNumbersAbove127AreIgnored)
{
    // A raw note-off with a note byte out of range, as a broken sender might send.
    const juce::uint8 bytes[] = { 0x80, 0xC8, 0x00 };
    add(noteOn(45), 0);
    // Added as raw bytes so the out-of-range note byte is stored unchanged; it must not release
    // note 45.
    midi.addEvent(bytes, 3, 1);
    run();
    EXPECT_EQ(processor.engine.heldNotes, std::vector<int> { 45 });
}

TEST_F(ProcessBlock, ChannelMessagesCutShortAreIgnored)
{
    add(noteOn(45), 0);
    run();
    // Each is the start of a message that would act if whole (the buffer
    // keeps what it is given, up to the length the status byte implies).
    const std::vector<juce::uint8> cut[] = {
        { 0x90 }, { 0x91, 50 }, { 0x80, 45 }, { 0xb0, 120 }, { 0xb0, 123 }, { 0xb0, 64 }, { 0xe0, 0 }, { 0xe5 },
    };
    // Each fragment goes in as raw bytes at frame 0; none may release the note, press the pedal,
    // move the wheel or change the envelope.
    for (const auto& bytes : cut)
        midi.addEvent(bytes.data(), static_cast<int>(bytes.size()), 0);
    run();
    EXPECT_EQ(processor.engine.heldNotes, std::vector<int> { 45 });
    EXPECT_FALSE(processor.engine.sustainDown);
    EXPECT_EQ(processor.engine.pitchBend, 0.0);
    EXPECT_NE(processor.engine.ampEnv.stage, veltrane::Envelope::Release);
    EXPECT_NE(processor.engine.ampEnv.stage, veltrane::Envelope::Idle);
    // { 0x91, 50 } would be a note-on for note 50 on channel 2 if whole, so the keyboard state
    // must not record it either.
    EXPECT_FALSE(processor.keyboardState.isNoteOn(2, 50));
}

TEST_F(ProcessBlock, TheKeyboardStateRecordsEveryNoteEventInTheBuffer)
{
    // The keyboard state keeps notes per channel.
    auto& keys = processor.keyboardState;
    add(noteOn(40, 100, 3), 0);
    add(noteOn(41, 100, 16), 500); // past the block's end: recorded all the same
    add(noteOn(42, 100, 16), 1);
    add(noteOn(43, 100, 5), 1);
    run();
    EXPECT_TRUE(keys.isNoteOn(3, 40));
    // Note 40 was sent on channel 3 only.
    EXPECT_FALSE(keys.isNoteOn(1, 40));
    EXPECT_TRUE(keys.isNoteOn(16, 41));

    add(noteOn(40, 0, 3), 0); // velocity 0 releases
    add(juce::MidiMessage::noteOff(16, 41), 0);
    add(juce::MidiMessage::allNotesOff(16), 0); // on its own channel only
    // A zero-length block still updates the keyboard state from its events, although the engine
    // drops them.
    run(0);
    EXPECT_FALSE(keys.isNoteOn(3, 40));
    EXPECT_FALSE(keys.isNoteOn(16, 41));
    EXPECT_FALSE(keys.isNoteOn(16, 42));
    // All notes off on channel 16 cleared 42 there but left 43 on channel 5.
    EXPECT_TRUE(keys.isNoteOn(5, 43));
}

TEST_F(ProcessBlock, ResetRequestsAreServedOnceAtTheStartOfTheNextBlock)
{
    add(noteOn(45), 0);
    add(controller(64, 127), 0);
    run();
    // Three requests before one block must be served as one reset.
    for (int i = 0; i < 3; ++i)
        processor.resetRequested.store(true);

    add(noteOn(50), 0);
    // The reset comes first and the block's note 50 after it, so 50 is held and sounds from frame
    // 0, while the pedal and note 45 are gone.
    run();
    EXPECT_FALSE(processor.resetRequested.load());
    EXPECT_FALSE(processor.engine.sustainDown) << "the pedal went with the reset";
    EXPECT_EQ(processor.engine.heldNotes, std::vector<int> { 50 }) << "the block's own events act after the reset";
    EXPECT_EQ(firstSoundingFrame(), 0);

    // A block with no new request leaves the held note alone.
    run();
    EXPECT_EQ(processor.engine.heldNotes, std::vector<int> { 50 }) << "one reset for many requests";
}

TEST_F(ProcessBlock, TheFirstNoteAfterAResetGlidesFromNote48)
{
    // The reset also clears the glide: the first note after it starts from 48.
    add(noteOn(60), 0);
    // 2000 frames let the glide settle on 60 before the reset.
    run(2000);
    processor.resetRequested.store(true);
    add(noteOn(72), 0);
    // One frame only, so the glide takes a single step from 48 toward 72.
    run(1);
    EXPECT_LT(processor.engine.currentNote, 72.0);
    EXPECT_GT(processor.engine.currentNote, 48.0);
    // One step of an exponential approach across the 24 semitones from 48 to 72, worked at this
    // file's rate.
    EXPECT_NEAR(processor.engine.currentNote, 48.0 + 24.0 * (1.0 - std::exp(-1.0 / (rate * 0.025))), 1e-9);
}

TEST_F(ProcessBlock, AZeroLengthBlockDropsItsEventsButServesAReset)
{
    add(noteOn(45), 0);
    run();
    processor.resetRequested.store(true);
    add(noteOn(50), 0);
    // run(0) consumes note 50 without playing it, yet the pending reset still clears note 45.
    run(0);
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_FALSE(processor.resetRequested.load());
    EXPECT_TRUE(processor.engine.heldNotes.empty());
}

TEST_F(ProcessBlock, EventsAtOrPastTheEndAreDropped)
{
    // Frame 64 is one past the last frame of a 64-frame block, and 500 is well beyond it.
    add(noteOn(45), 64);
    add(noteOn(47), 500);
    run(64);
    EXPECT_TRUE(midi.isEmpty());
    // The next block shows that neither event was kept for later.
    run(64);
    EXPECT_TRUE(processor.engine.heldNotes.empty());
    EXPECT_EQ(firstSoundingFrame(), -1);
}

TEST_F(ProcessBlock, EventsWithNegativePositionsActBeforeFrameZero)
{
    // A position before frame 0 is taken as frame 0.
    midi.addEvent(noteOn(45), -3);
    run();
    EXPECT_EQ(firstSoundingFrame(), 0);
}

TEST_F(ProcessBlock, ParameterChangesActFromTheNextBlock)
{
    add(noteOn(45), 0);
    run(256);
    // The smoothed cutoff moves only inside processBlock; setting the parameter between blocks
    // must leave it as it was.
    const float before = processor.engine.smoothed.cutoff;
    set("cutoff", 300.0f);
    EXPECT_EQ(processor.engine.smoothed.cutoff, before);
    // One frame is enough for the smoothed value to start falling toward 300.
    run(1);
    EXPECT_LT(processor.engine.smoothed.cutoff, before);
}

namespace
{
// A play head whose position can be missing altogether, or present without a tempo.
struct FixedTempo : juce::AudioPlayHead
{
    juce::Optional<double> bpm;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty Optional means no position at all.
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setBpm(bpm);
        return info;
    }
};
} // namespace

TEST_F(ProcessBlock, HostTempoReplacesTheArpeggiatorTempo)
{
    // One arpeggiator step comes on the first frame, then the countdown shows
    // the step length: 60 x rate / (4 x tempo), the tempo held to 20..300.
    set("arp", 1.0f);
    set("tempo", 120.0f);
    // The play head is a local, so it is detached before the test ends.
    FixedTempo head;
    processor.setPlayHead(&head);

    struct Case
    {
        juce::Optional<double> hostTempo;
        bool hasPosition;
        double stepLength;
    };
    // 60 x 48000 / (4 x tempo): a host tempo of 100 gives 7200, 500 held to 300 gives 2400, and
    // the 120 parameter gives 6000.
    const Case cases[] = {
        { 100.0, true, 7200.0 },
        { 500.0, true, 2400.0 }, // passed on as 500, held to 300 by the arpeggiator
        { {}, true, 6000.0 },    // a position without tempo: the parameter stands
        { 100.0, false, 6000.0 }, // no position at all
    };
    for (const auto& c : cases)
    {
        head.bpm = c.hostTempo;
        head.hasPosition = c.hasPosition;
        // Each case starts from a silent engine, so the step countdown begins anew with the note.
        processor.releaseResources();
        add(noteOn(45), 0);
        run(10);
        // After the 10-frame block the countdown has run down 10 frames from a full step.
        EXPECT_EQ(processor.engine.arpCountdown, c.stepLength - 10.0);
    }
    // With no play head at all, the tempo parameter holds.
    processor.setPlayHead(nullptr);
    processor.releaseResources();
    add(noteOn(45), 0);
    run(10);
    EXPECT_EQ(processor.engine.arpCountdown, 6000.0 - 10.0);
}

TEST_F(ProcessBlock, BothChannelsCarryTheFrames)
{
    set("chorus", 1.0f);
    processor.releaseResources();
    add(noteOn(33), 0);
    // 40 blocks of 64 frames, 2560 in all, before the last frame of each side is compared.
    for (int block = 0; block < 40; ++block)
        run(64);
    EXPECT_NE(buffer.getSample(0, 63), 0.0f);
    EXPECT_NE(buffer.getSample(1, 63), 0.0f);
    EXPECT_NE(buffer.getSample(0, 63), buffer.getSample(1, 63));
}

TEST(ProcessorLifecycle, ABlockBeforePrepareIsSilent)
{
    Processor processor;
    juce::AudioBuffer<float> buffer(2, 32);
    // A sample already in the buffer must be cleared, not left as it was.
    buffer.setSample(0, 3, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent(noteOn(45), 0);
    // Before prepareToPlay the block is zeroed and its MIDI consumed without making sound.
    processor.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(buffer.getSample(ch, i), 0.0f);
    EXPECT_TRUE(midi.isEmpty());
}

TEST(ProcessorLifecycle, ReleaseResourcesSilencesTheEngine)
{
    Processor processor;
    processor.prepareToPlay(44100.0, 128);
    // The delay line size set by prepareToPlay at 44100 Hz must still be there after
    // releaseResources.
    EXPECT_EQ(processor.engine.delayLine.size(), 3532u);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    midi.addEvent(noteOn(45), 0);
    midi.addEvent(controller(64, 100), 0);
    processor.processBlock(buffer, midi);
    // A key pressed directly on the keyboard state shows that releaseResources clears that too.
    processor.keyboardState.noteOn(1, 50, 1.0f);

    processor.releaseResources();
    EXPECT_TRUE(processor.engine.heldNotes.empty());
    EXPECT_FALSE(processor.engine.sustainDown);
    // currentNote returns to 48, the same starting point used after a reset.
    EXPECT_EQ(processor.engine.currentNote, 48.0);
    EXPECT_EQ(processor.engine.ampEnv.stage, veltrane::Envelope::Idle);
    EXPECT_EQ(processor.engine.delayLine.size(), 3532u);
    EXPECT_FALSE(processor.keyboardState.isNoteOn(1, 50));
}

TEST(ProcessorLifecycle, BusLayoutRule)
{
    Processor processor;
    using Set = juce::AudioChannelSet;
    // A bus is added only for a set that is not disabled, so disabled() stands for no bus at all.
    auto layout = [](Set in, Set out) {
        juce::AudioProcessor::BusesLayout l;
        if (!in.isDisabled())
            l.inputBuses.add(in);
        if (!out.isDisabled())
            l.outputBuses.add(out);
        return l;
    };
    // Only no input with one stereo output is accepted.
    EXPECT_TRUE(processor.checkBusesLayoutSupported(layout(Set::disabled(), Set::stereo())));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(layout(Set::disabled(), Set::mono())));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(layout(Set::disabled(), Set::create5point1())));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(layout(Set::disabled(), Set::disabled())));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(layout(Set::stereo(), Set::stereo())));

    EXPECT_EQ(processor.getBusCount(true), 0);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getMainBusNumOutputChannels(), 2);
}

TEST(ProcessorLifecycle, HostFacingProperties)
{
    // Made through the plugin entry point, as a host would, and held through the base class.
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    EXPECT_EQ(processor->getName(), "Veltrane");
    EXPECT_TRUE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_FALSE(processor->isMidiEffect());
    EXPECT_EQ(processor->getTailLengthSeconds(), 10.0);
    EXPECT_TRUE(processor->hasEditor());
    EXPECT_EQ(processor->getNumPrograms(), 51);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_FALSE(processor->supportsDoublePrecisionProcessing());

    // Renaming does not take: program 3 keeps its own name.
    processor->changeProgramName(3, "Mine");
    EXPECT_EQ(processor->getProgramName(3), "ROM block 02 (approx.)");
    EXPECT_EQ(processor->getProgramName(0), "Research Init");
}
