/*
 * Generates the random MIDI and automation that the soak run feeds a Processor, all drawn from one
 * mt19937, so a seed and the same order of calls give the same sequence. addEvents draws a Poisson
 * count of events per block, each at a uniform frame and of a kind weighted by eventWeights.
 * automate makes occasional single-parameter jumps and advances up to three ramps held in moves
 * across calls.
 */
#include "RandomPlayer.h"

#include <iterator>

namespace soak
{
namespace
{
enum class Event
{
    noteOn,
    noteOff,
    pedal,
    pitchWheel,
    allNotesOff,
    allSoundOff,
};

struct EventWeight
{
    Event event;
    double weight;
};

// The weights total 100, so each reads as a percentage: 40 per cent note-ons, 30 note-offs, 2 each
// for the two all-off messages.
const EventWeight eventWeights[] = {
    { Event::noteOn, 40 },     { Event::noteOff, 30 },    { Event::pedal, 10 },
    { Event::pitchWheel, 16 }, { Event::allNotesOff, 2 }, { Event::allSoundOff, 2 },
};

// A block of n frames gets n / 2400 events on average: 20 a second at 48 kHz, about 1.7 for a
// 4096-frame block.
constexpr double framesPerEvent = 2400.0;
constexpr int lowestNote = 24, highestNote = 96;
// jumpChance applies once per automate call; moveChance once per idle ramp slot per call.
constexpr double jumpChance = 0.3, moveChance = 0.05;
constexpr int longestMove = 64;
} // namespace

// hostIndex must lie in 0 to parameters::numParameters - 1, the positions of parameters::ids().
juce::RangedAudioParameter& parameterAt(Processor& processor, int hostIndex)
{
    return *processor.apvts.getParameter(parameters::ids()[static_cast<std::size_t>(hostIndex)]);
}

void RandomPlayer::addEvents(juce::MidiBuffer& midi, int frames)
{
    // Built on the first call only, copying the weight column so that pick's indices line up with
    // eventWeights.
    static const auto weights = [] {
        std::array<double, std::size(eventWeights)> w {};
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = eventWeights[i].weight;
        return w;
    }();
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    const int count = std::poisson_distribution<int>(frames / framesPerEvent)(dice);
    for (int e = 0; e < count; ++e)
    {
        // frames must be at least 1 for this range to exist.
        const int at = uniform(0, frames - 1);
        switch (eventWeights[pick(dice)].event)
        {
        case Event::noteOn:
            lastNote = uniform(lowestNote, highestNote);
            midi.addEvent(juce::MidiMessage::noteOn(1, lastNote, static_cast<juce::uint8>(uniform(1, 127))), at);
            break;
        case Event::noteOff:
            // Half the releases target the last note played; the rest pick any note in range,
            // which may not be sounding.
            midi.addEvent(juce::MidiMessage::noteOff(1, chance(0.5) ? lastNote : uniform(lowestNote, highestNote)), at);
            break;
        case Event::pedal: midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, chance(0.5) ? 127 : 0), at); break;
        // The full 14-bit wheel range, 8192 being the centre.
        case Event::pitchWheel: midi.addEvent(juce::MidiMessage::pitchWheel(1, uniform(0, 16383)), at); break;
        case Event::allNotesOff: midi.addEvent(juce::MidiMessage::allNotesOff(1), at); break;
        case Event::allSoundOff: midi.addEvent(juce::MidiMessage::allSoundOff(1), at); break;
        }
    }
}

float RandomPlayer::randomPlainValue(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return std::uniform_real_distribution<float>(range.start, range.end)(dice);
}

void RandomPlayer::automate(Processor& processor)
{
    if (chance(jumpChance))
    {
        auto& parameter = parameterAt(processor, uniform(0, parameters::numParameters - 1));
        parameters::setPlainValue(parameter, randomPlainValue(parameter));
    }
    for (auto& move : moves)
    {
        // A slot whose step equals steps is idle; all three start so, both being 0.
        if (move.step == move.steps)
        {
            if (!chance(moveChance))
                continue;
            move.parameter = uniform(0, parameters::numParameters - 1);
            auto& parameter = parameterAt(processor, move.parameter);
            // The ramp starts from the parameter's current plain value, wherever jumps or other
            // ramps left it.
            move.from = parameter.convertFrom0to1(parameter.getValue());
            move.to = randomPlainValue(parameter);
            move.step = 0;
            move.steps = uniform(2, longestMove);
        }
        // The step is advanced before progress is taken, so a ramp moves on the call that starts
        // it and its last step lands exactly on to: with steps = 4 it stands at 0.25, 0.5, 0.75
        // and 1 of the way.
        ++move.step;
        const float progress = static_cast<float>(move.step) / static_cast<float>(move.steps);
        parameters::setPlainValue(parameterAt(processor, move.parameter), move.from + (move.to - move.from) * progress);
    }
}
} // namespace soak
