// Random MIDI thrown at processBlock, through the host's buffer and through
// the application's JACK MIDI intake: every status byte, messages cut short
// and with bytes to spare, data bytes in first place, system-exclusive data of
// every length up to the buffer's 64 kB limit, at any position in blocks of
// any length, under every program. Run under AddressSanitizer and
// UndefinedBehaviorSanitizer by `./dev sanitize` with a million events;
// VELTRANE_MIDI_FUZZ_EVENTS sets the number (100000 by default) and
// VELTRANE_MIDI_FUZZ_SEED the seed.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
long fromEnvironment(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::atol(text) : fallback;
}

class MidiSource
{
public:
    explicit MidiSource(std::uint32_t seed) : random(seed) {}

    int below(int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); }

    // Empty, one frame, or anything up to 4096 frames.
    int blockLength()
    {
        switch (below(8))
        {
        case 0: return 0;
        case 1: return 1;
        default: return 1 + below(4096);
        }
    }

    // Mostly within the block, its end included; sometimes before it or past it.
    int position(int length)
    {
        switch (below(16))
        {
        case 0: return INT_MIN;
        case 1: return INT_MAX;
        case 2: return -1 - below(1000);
        case 3: return length + below(1000);
        default: return below(length + 1);
        }
    }

    // JUCE's buffer counts an event's size with its 6-byte header in 16 bits:
    // past an event of more than 65529 bytes it cannot find the place for a
    // later one (a host that adds one mid-block hands over a broken buffer).
    // Such events come last in a block, where the buffer still holds them whole.
    static constexpr int longestInTheMiddle = 65529;

    // The buffer's own limit, and one more byte, which it refuses.
    void addLongestEvent(juce::MidiBuffer& midi, int position)
    {
        bytes.clear();
        systemExclusive(longestInTheMiddle + 1 + below(7));
        midi.addEvent(bytes.data(), static_cast<int>(bytes.size()), position);
    }

    void addEvent(juce::MidiBuffer& midi, int position)
    {
        makeEvent();
        midi.addEvent(bytes.data(), static_cast<int>(bytes.size()), position);
    }

    // The same bytes as a JACK MIDI port hands them to the application.
    void addCycleEvent(LiveMidi& live, int position)
    {
        makeEvent();
        live.addCycleEvent(bytes.data(), bytes.size(), position);
    }

private:
    std::mt19937 random;
    std::vector<juce::uint8> bytes;

    void makeEvent()
    {
        bytes.clear();
        switch (below(16))
        {
        case 0: // of lengths spread evenly over the powers of two
            systemExclusive(1 + below(std::min(2 << below(16), longestInTheMiddle)));
            break;
        case 1: // a data byte in first place
            anyBytes(below(128), 1 + below(3));
            break;
        case 2: case 3: case 4: // any status byte, cut short or with bytes to spare
            anyBytes(0x80 + below(128), below(8));
            break;
        default: wholeChannelMessage(); break;
        }
    }

    juce::uint8 anyByte() { return static_cast<juce::uint8>(below(256)); }
    juce::uint8 dataByte() { return static_cast<juce::uint8>(below(128)); }

    void anyBytes(int first, int following)
    {
        bytes.push_back(static_cast<juce::uint8>(first));
        for (int i = 0; i < following; ++i)
            bytes.push_back(anyByte());
    }

    // Notes, controllers (the pedal and the channel-mode numbers often), wheel
    // and the rest on all 16 channels, as a sender would send them.
    void wholeChannelMessage()
    {
        const int status = 0x80 + below(0x70);
        bytes.push_back(static_cast<juce::uint8>(status));
        const juce::uint8 controllers[] = { 64, 120, 123, 121, 1 };
        bytes.push_back((status & 0xf0) == 0xb0 && below(2) == 0 ? controllers[below(5)] : dataByte());
        bytes.push_back(dataByte());
        if ((status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0)
            bytes.pop_back();
    }

    // F0 (or a stray F7) and 7-bit data, ended by F7 or not at all.
    void systemExclusive(int length)
    {
        bytes.push_back(below(8) == 0 ? 0xf7 : 0xf0);
        for (int i = 1; i < length; ++i)
            bytes.push_back(dataByte());
        if (length > 1 && below(2) == 0)
            bytes.back() = 0xf7;
    }
};

// The first sample that is not a finite number within ±4, or -1; `loudest`
// keeps the largest magnitude seen.
int firstWildSample(const juce::AudioBuffer<float>& buffer, int channel, float& loudest)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float sample = buffer.getSample(channel, i);
        if (!std::isfinite(sample) || std::abs(sample) > 4.0f)
            return i;
        loudest = std::max(loudest, std::abs(sample));
    }
    return -1;
}
} // namespace

TEST(MidiFuzz, AnyMidiKeepsTheOutputFiniteAndBounded)
{
    const long events = fromEnvironment("VELTRANE_MIDI_FUZZ_EVENTS", 100000);
    const auto seed = static_cast<std::uint32_t>(fromEnvironment("VELTRANE_MIDI_FUZZ_SEED", 20260521));
    SCOPED_TRACE("seed " + std::to_string(seed) + " (VELTRANE_MIDI_FUZZ_SEED)");
    MidiSource source(seed);
    Processor processor;
    processor.prepareToPlay(48000.0, 4096);
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    // Half the events come through the application's JACK MIDI intake.
    LiveMidi live;
    processor.liveMidi = &live;
    long block = 0;
    float loudest = 0.0f;
    for (long sent = 0; sent < events; ++block)
    {
        if (source.below(32) == 0)
            processor.setCurrentProgram(source.below(Processor::numPrograms));
        if (source.below(64) == 0)
            processor.resetRequested = true;
        const int length = source.blockLength();
        live.beginCycle(length);
        for (int n = source.below(257); n > 0; --n, ++sent)
            if (source.below(2) == 0)
                source.addEvent(midi, source.position(length));
            else
                source.addCycleEvent(live, source.position(length));
        if (source.below(256) == 0)
            source.addLongestEvent(midi, source.position(length));
        buffer.setSize(2, length, false, false, true);
        processor.processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
        {
            const int wild = firstWildSample(buffer, channel, loudest);
            ASSERT_EQ(wild, -1) << "block " << block << ", channel " << channel << ": " << buffer.getSample(channel, wild);
        }
        ASSERT_TRUE(midi.isEmpty()) << "block " << block;
    }
    EXPECT_GT(loudest, 0.1f) << "the notes among the events played";
}
