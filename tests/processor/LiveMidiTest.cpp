// The application's own MIDI (its JACK port and its keys) as processBlock
// plays it: at the frame it carries within the device cycle, however the
// cycle is cut into blocks, exactly as the same event from the host would play.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
constexpr int cycle = 512;

struct Played
{
    std::vector<float> left;
    std::vector<int> heldNotes;
};

// Plays `cycles` device cycles of one processor, each in blocks of `block`
// frames; `fill` puts the events of each cycle in place.
template <typename Fill>
Played play(int cycles, int block, Fill fill)
{
    Processor processor;
    LiveMidi live;
    processor.liveMidi = &live;
    processor.prepareToPlay(48000.0, block);
    Played played;
    juce::AudioBuffer<float> buffer(2, block);
    for (int c = 0; c < cycles; ++c)
    {
        live.beginCycle(cycle);
        std::vector<juce::MidiBuffer> hostBlocks(static_cast<std::size_t>(cycle / block));
        fill(c, live, hostBlocks);
        for (auto& midi : hostBlocks)
        {
            processor.processBlock(buffer, midi);
            played.left.insert(played.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        }
    }
    played.heldNotes = processor.engine.heldNotes;
    return played;
}

void noteOn(juce::MidiBuffer& midi, int note, int frame) { midi.addEvent(juce::MidiMessage::noteOn(1, note, 1.0f), frame); }

void cycleEvent(LiveMidi& live, std::vector<std::uint8_t> bytes, long frame)
{
    live.addCycleEvent(bytes.data(), bytes.size(), frame);
}
} // namespace

TEST(LiveMidi, ACycleEventSoundsAtItsFrameInWhicheverBlockItFalls)
{
    // The host's note at frame 300 of the second cycle, in one block of 512...
    const auto fromHost = play(2, cycle, [](int c, LiveMidi&, auto& blocks) {
        if (c == 1)
            noteOn(blocks[0], 45, 300);
    });
    ASSERT_GT(*std::max_element(fromHost.left.begin(), fromHost.left.end()), 0.01f);
    // ...and the same note from the JACK port, with the cycle played in 4 or 2 blocks.
    for (const int block : { 128, 256 })
    {
        const auto fromPort = play(2, block, [](int c, LiveMidi& live, auto&) {
            if (c == 1)
                cycleEvent(live, { 0x90, 45, 127 }, 300);
        });
        EXPECT_EQ(fromPort.left, fromHost.left) << block;
    }
}

TEST(LiveMidi, KeysPlayAtTheNextBlockAndTheHostGoesFirstAtATie)
{
    // A key posted between two cycles sounds from the next block's first
    // frame, as a host event at frame 0 does.
    const auto fromHost = play(2, cycle, [](int c, LiveMidi&, auto& blocks) {
        if (c == 1)
            noteOn(blocks[0], 50, 0);
    });
    const auto fromKeys = play(2, cycle, [](int c, LiveMidi& live, auto&) {
        if (c == 1)
            live.post(0x90, 50, 127);
    });
    EXPECT_EQ(fromKeys.left, fromHost.left);

    // The host's note and the port's at the same frame: the host's is taken first.
    const auto both = play(1, cycle, [](int, LiveMidi& live, auto& blocks) {
        noteOn(blocks[0], 40, 10);
        cycleEvent(live, { 0x90, 41, 100 }, 10);
    });
    EXPECT_EQ(both.heldNotes, (std::vector<int> { 40, 41 }));
}

TEST(LiveMidi, OnlyChannelMessagesAreKeptAndTimesOutsideTheCycleComeToItsEnds)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        long frame;
        bool kept;
        int position; // in the cycle, when kept
    };
    const Case cases[] = {
        { { 0x90, 60, 100 }, 0, true, 0 },
        { { 0x93, 61, 100, 5, 6 }, 511, true, 511 }, // bytes to spare: the first three count
        { { 0x80, 62, 0 }, -40, true, 0 },           // before the cycle
        { { 0xb0, 64, 127 }, 100000, true, cycle - 1 },
        { { 0x90, 60 }, 5, false, 0 },               // cut short
        { { 0x40, 60, 100 }, 5, false, 0 },          // running status: a data byte first
        { { 0xf0, 1, 2, 3, 0xf7 }, 5, false, 0 },    // system exclusive
        { { 0xf8, 0, 0 }, 5, false, 0 },             // clock
        { {}, 5, false, 0 },
    };
    for (const auto& c : cases)
    {
        LiveMidi live;
        live.beginCycle(cycle);
        live.addCycleEvent(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), c.frame);
        const auto& block = live.nextBlock(cycle);
        ASSERT_EQ(block.getNumEvents(), c.kept ? 1 : 0) << c.frame;
        for (const auto event : block)
        {
            EXPECT_EQ(event.samplePosition, c.position);
            EXPECT_EQ(event.numBytes, 3);
            EXPECT_TRUE(std::equal(event.data, event.data + 3, c.bytes.begin()));
        }
    }
}

TEST(LiveMidi, WhatDoesNotFitIsDroppedNotAllocated)
{
    LiveMidi live;
    for (int i = 0; i < LiveMidi::queueSize; ++i)
        EXPECT_TRUE(live.post(0x90, static_cast<std::uint8_t>(i % 128), 1)) << i;
    EXPECT_FALSE(live.post(0x80, 1, 0));

    live.beginCycle(cycle);
    for (int i = 0; i <= LiveMidi::maxEventsPerCycle; ++i)
        cycleEvent(live, { 0x80, static_cast<std::uint8_t>(i % 128), 0 }, i % cycle);
    EXPECT_EQ(live.nextBlock(cycle).getNumEvents(), LiveMidi::queueSize + LiveMidi::maxEventsPerCycle);
    // Read once: the next block of the cycle is past its end, and the queue is empty.
    EXPECT_EQ(live.nextBlock(cycle).getNumEvents(), 0);
    EXPECT_TRUE(live.post(0x80, 1, 0));
}
