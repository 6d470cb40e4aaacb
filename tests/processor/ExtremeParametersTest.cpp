// Every parameter at the ends of its range, alone and in combination, played
// through processBlock in both math forms: the output stays finite and within
// full scale.
#include "processor/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
struct Extremes : ::testing::Test
{
    Processor processor;

    // normalised value per parameter, in host order
    void set(const std::array<float, parameters::numParameters>& values)
    {
        const auto& params = processor.getParameters();
        for (std::size_t i = 0; i < values.size(); ++i)
            params[static_cast<int>(i)]->setValueNotifyingHost(values[i]);
    }

    std::array<float, parameters::numParameters> defaults()
    {
        std::array<float, parameters::numParameters> values {};
        const auto& params = processor.getParameters();
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = params[static_cast<int>(i)]->getDefaultValue();
        return values;
    }

    // Plays the lowest and highest keys, full bends, the pedal and a
    // release in each math form; returns the largest magnitude seen
    // (infinity for a NaN).
    float play(double rate)
    {
        float peak = 0.0f;
        for (const auto form : { veltrane::MathForm::fast, veltrane::MathForm::exact })
        {
            processor.engine.setMathForm(form);
            peak = std::max(peak, playOneForm(rate));
        }
        return peak;
    }

    float playOneForm(double rate)
    {
        constexpr int block = 512, blocks = 24;
        processor.prepareToPlay(rate, block);
        juce::AudioBuffer<float> buffer(2, block);
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            switch (b)
            {
            case 0: midi.addEvent(juce::MidiMessage::noteOn(1, 0, (juce::uint8) 100), 3); break;
            case 4: midi.addEvent(juce::MidiMessage::pitchWheel(1, 16383), 0); break;
            case 6: midi.addEvent(juce::MidiMessage::noteOn(1, 127, (juce::uint8) 100), 10); break;
            case 8: midi.addEvent(juce::MidiMessage::pitchWheel(1, 0), 0); break;
            case 10: midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0); break;
            case 12: midi.addEvent(juce::MidiMessage::noteOff(1, 127), 0); break;
            case 14: midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 0); break;
            case 16: midi.addEvent(juce::MidiMessage::noteOff(1, 0), 0); break;
            default: break;
            }
            processor.processBlock(buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < block; ++i)
                {
                    const float v = buffer.getSample(channel, i);
                    peak = std::isfinite(v) ? std::max(peak, std::abs(v)) : INFINITY;
                }
        }
        return peak;
    }
};
} // namespace

TEST_F(Extremes, EachParameterAtEitherEndAlone)
{
    for (std::size_t i = 0; i < parameters::numParameters; ++i)
        for (const float end : { 0.0f, 1.0f })
        {
            auto values = defaults();
            values[i] = end;
            set(values);
            EXPECT_LE(play(48000.0), 1.0f) << parameters::ids()[i] << " at " << end;
        }
}

TEST_F(Extremes, CornersOfTheWholeParameterSpace)
{
    std::uint32_t dice = 12345u;
    for (int corner = 0; corner < 40; ++corner)
    {
        std::array<float, parameters::numParameters> values {};
        for (auto& v : values)
        {
            dice = dice * 1664525u + 1013904223u;
            v = corner == 0 ? 0.0f : corner == 1 ? 1.0f : static_cast<float>((dice >> 16) & 1u);
        }
        set(values);
        const double rate = corner % 3 == 0 ? 44100.0 : corner % 3 == 1 ? 48000.0 : 96000.0;
        EXPECT_LE(play(rate), 1.0f) << "corner " << corner;
    }
}

// A choice turns NaN into one of its choices itself; a continuous value
// keeps it, and plays as its default.
TEST_F(Extremes, AHostsNotANumberPlaysAsTheDefault)
{
    set(defaults());
    const float defaultPeak = play(48000.0);
    for (std::size_t i = 0; i < parameters::numParameters; ++i)
    {
        auto values = defaults();
        values[i] = std::numeric_limits<float>::quiet_NaN();
        set(values);
        const float peak = play(48000.0);
        if (processor.getParameters()[static_cast<int>(i)]->isDiscrete())
            EXPECT_LE(peak, 1.0f) << parameters::ids()[i];
        else
            EXPECT_EQ(peak, defaultPeak) << parameters::ids()[i];
    }
}

// A host may announce a rate no audio has: the engine keeps its last rate for
// one that is not a rate at all and the nearest it is made for otherwise, and
// plays within full scale.
TEST_F(Extremes, AHostsOddSampleRate)
{
    constexpr double last = 44100.0, nan = std::numeric_limits<double>::quiet_NaN(), inf = INFINITY;
    const struct
    {
        double announced, played;
    } cases[] = { { nan, last }, { 0.0, last }, { -48000.0, last }, { -inf, last }, { inf, Processor::highestSampleRate },
                  { 1e9, Processor::highestSampleRate }, { 1.0, Processor::lowestSampleRate }, { 4000.0, Processor::lowestSampleRate },
                  { 8000.0, 8000.0 }, { 768000.0, 768000.0 } };
    set(defaults());
    for (const auto& c : cases)
    {
        processor.prepareToPlay(last, 512);
        processor.prepareToPlay(c.announced, 512);
        EXPECT_EQ(processor.engine.sampleRate, c.played) << c.announced;
        EXPECT_LE(playOneForm(c.announced), 1.0f) << c.announced;
    }
}
