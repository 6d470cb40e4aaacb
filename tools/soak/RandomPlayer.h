#pragma once

#include "processor/Processor.h"

#include <array>
#include <cstdint>
#include <random>

namespace soak
{
// The parameter at a host index (0 to 42).
juce::RangedAudioParameter& parameterAt(Processor& processor, int hostIndex);

// Random playing as hands, a pedal and host automation make it, for long and
// concurrent runs that look for faults no written phrase reaches.
class RandomPlayer
{
public:
    explicit RandomPlayer(std::uint32_t seed) : dice(seed) {}

    // One block's MIDI at random frames, about twenty events a second of
    // 48 kHz audio: notes (often while another is held, so they play
    // legato), releases, the sustain pedal, the pitch wheel, and now and then
    // all notes off or all sound off.
    void addEvents(juce::MidiBuffer& midi, int frames);

    // Parameter changes between two blocks, as a host automates: now and then
    // a parameter jumps to a random plain value within its range (a choice to
    // a random choice), and a few others move to theirs step by step across
    // several blocks.
    void automate(Processor& processor);

    int uniform(int lowest, int highest) { return std::uniform_int_distribution<int>(lowest, highest)(dice); }
    bool chance(double probability) { return std::bernoulli_distribution(probability)(dice); }

private:
    struct Move
    {
        int parameter = 0;
        float from = 0.0f, to = 0.0f;
        int step = 0, steps = 0;
    };

    float randomPlainValue(const juce::RangedAudioParameter& parameter);

    std::mt19937 dice;
    std::array<Move, 3> moves {};
    int lastNote = 48;
};
} // namespace soak
