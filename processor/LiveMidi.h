#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>

// MIDI that the desktop application adds to what processBlock is given:
// - the events of its JACK MIDI port, written by the audio device on the
//   audio thread at the start of each device cycle, each at its frame;
// - notes played on the computer keyboard and on the on-screen keys, sent
//   from the message thread through a wait-free queue and played at the
//   start of the next block.
// Nothing here allocates or locks once constructed: the device cycle's events
// and the queue live in fixed arrays, and what does not fit is dropped.
class LiveMidi
{
public:
    static constexpr int maxEventsPerCycle = 1024;
    static constexpr int queueSize = 512;

    LiveMidi();

    // Message thread: a three-byte channel message for the next block.
    // False when the queue is full.
    bool post(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;

    // Audio thread, at the start of a device cycle of `cycleLength` frames.
    void beginCycle(int cycleLength) noexcept;
    // Audio thread: one raw event of the cycle, as the device hands it over.
    // Only what processBlock answers is kept (see isChannelMessage); an event
    // outside the cycle plays at its nearest end.
    void addCycleEvent(const std::uint8_t* bytes, std::size_t size, long frame) noexcept;

    // Audio thread, from processBlock: the events for the next `numSamples`
    // frames of the cycle (a cycle may be played in several blocks), with the
    // queued notes at the block's start. Valid until the next call.
    const juce::MidiBuffer& nextBlock(int numSamples) noexcept;

    // The one rule for what the instrument reads: a channel message of at
    // least three bytes, of which the first three count. Shorter messages,
    // system messages, system-exclusive data and data bytes in first place
    // are ignored.
    static bool isChannelMessage(const std::uint8_t* bytes, std::size_t size) noexcept
    {
        return size >= 3 && bytes[0] >= 0x80 && bytes[0] < 0xf0;
    }

private:
    struct Event
    {
        int frame;
        std::array<std::uint8_t, 3> bytes;
    };

    std::array<Event, maxEventsPerCycle> cycle {};
    int cycleEvents = 0, cycleFrames = 0, consumedFrames = 0;

    // The FIFO keeps one slot free to tell full from empty.
    std::array<std::array<std::uint8_t, 3>, queueSize + 1> queue {};
    juce::AbstractFifo queueIndex { queueSize + 1 };

    juce::MidiBuffer block;
};
