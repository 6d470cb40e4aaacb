/*
 * Collects live MIDI for processBlock from two sources: channel messages the audio thread hands
 * over each device cycle, kept with their frames, and notes the message thread posts through a
 * FIFO. nextBlock merges both into one preallocated buffer per block.
 */
#include "LiveMidi.h"

#include <algorithm>

namespace
{
// A juce::MidiBuffer keeps a 4-byte position and a 2-byte size before each event.
constexpr std::size_t storedEventBytes = 6 + 3;
} // namespace

// Reserves 1536 events at 9 bytes each, 13824 bytes, enough for a full cycle and a full queue in
// one block.
LiveMidi::LiveMidi() { block.ensureSize((maxEventsPerCycle + queueSize) * storedEventBytes); }

bool LiveMidi::post(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
{
    const auto scope = queueIndex.write(1);
    if (scope.blockSize1 != 1)
        return false;
    queue[static_cast<std::size_t>(scope.startIndex1)] = { status, data1, data2 };
    return true;
}

void LiveMidi::beginCycle(int cycleLength) noexcept
{
    cycleEvents = 0;
    // At least 1, so the clamp in addCycleEvent never gets an upper bound below 0.
    cycleFrames = std::max(cycleLength, 1);
    consumedFrames = 0;
}

void LiveMidi::addCycleEvent(const std::uint8_t* bytes, std::size_t size, long frame) noexcept
{
    if (bytes == nullptr || !isChannelMessage(bytes, size) || cycleEvents == maxEventsPerCycle)
        return;
    cycle[static_cast<std::size_t>(cycleEvents++)] = {
        static_cast<int>(std::clamp(frame, 0L, static_cast<long>(cycleFrames - 1))), { bytes[0], bytes[1], bytes[2] }
    };
}

const juce::MidiBuffer& LiveMidi::nextBlock(int numSamples) noexcept
{
    block.clear();
    queueIndex.read(queueIndex.getNumReady()).forEach([this](int index) {
        const auto& m = queue[static_cast<std::size_t>(index)];
        block.addEvent(m.data(), 3, 0);
    });
    // Blocks take consecutive slices of the cycle: a 256-frame cycle played as two 128-frame
    // blocks puts an event at frame 200 into the second block at position 72.
    const int end = consumedFrames + std::max(numSamples, 0);
    for (int i = 0; i < cycleEvents; ++i)
    {
        const auto& event = cycle[static_cast<std::size_t>(i)];
        if (event.frame >= consumedFrames && event.frame < end)
            block.addEvent(event.bytes.data(), 3, event.frame - consumedFrames);
    }
    consumedFrames = end;
    return block;
}
