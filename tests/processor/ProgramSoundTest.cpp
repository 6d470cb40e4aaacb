// Every factory program played through the processor's block loop: audible,
// below full scale at the default output gain, and unlike every other.
#include "ProcessorTestSupport.h"
#include "processor/Programs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int phraseLength = 3 * 48000;

struct NoteEvent
{
    double seconds;
    int note;
    bool on;
};

// A held low note, then an overlapping (legato) pair a fourth and an octave up.
const NoteEvent phrase[] = {
    { 0.0, 36, true }, { 1.0, 36, false }, { 1.2, 43, true }, { 1.7, 48, true }, { 1.9, 43, false },
    { 2.2, 48, false },
};

std::vector<float> render(int program)
{
    Processor processor;
    processor.setCurrentProgram(program);
    processor.prepareToPlay(sampleRate, blockSize);
    std::vector<float> left;
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int start = 0; start < phraseLength; start += blockSize)
    {
        juce::MidiBuffer midi;
        for (const auto& e : phrase)
        {
            const int at = static_cast<int>(e.seconds * sampleRate) - start;
            if (at >= 0 && at < blockSize)
                midi.addEvent(e.on ? juce::MidiMessage::noteOn(1, e.note, juce::uint8 { 100 })
                                   : juce::MidiMessage::noteOff(1, e.note),
                              at);
        }
        processor.processBlock(buffer, midi);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
    }
    return left;
}

// Per frame of about 21 ms: the level in dB and the brightness (the share of
// the signal's energy that its first difference keeps, which rises with the
// spectral centroid).
struct Profile
{
    std::vector<double> levelDb, brightness;
    float peak = 0.0f;
};

Profile profile(const std::vector<float>& signal)
{
    constexpr std::size_t frame = 1024;
    Profile p;
    for (std::size_t start = 0; start + frame <= signal.size(); start += frame)
    {
        double energy = 1e-12, differenceEnergy = 0.0;
        for (std::size_t i = start; i < start + frame; ++i)
        {
            energy += double(signal[i]) * signal[i];
            const double d = i > 0 ? double(signal[i]) - signal[i - 1] : 0.0;
            differenceEnergy += d * d;
            p.peak = std::max(p.peak, std::abs(signal[i]));
        }
        p.levelDb.push_back(std::max(-80.0, 10.0 * std::log10(energy / frame)));
        p.brightness.push_back(std::sqrt(differenceEnergy / energy));
    }
    return p;
}

// Over the frames where either program sounds (above -60 dB): the mean level
// difference in dB plus the mean brightness difference, scaled so that an
// octave's shift of a bright spectrum weighs a few dB.
double distance(const Profile& a, const Profile& b)
{
    double sum = 0.0;
    int frames = 0;
    for (std::size_t i = 0; i < a.levelDb.size(); ++i)
        if (std::max(a.levelDb[i], b.levelDb[i]) > -60.0)
        {
            sum += std::abs(a.levelDb[i] - b.levelDb[i]) + 20.0 * std::abs(a.brightness[i] - b.brightness[i]);
            ++frames;
        }
    return sum / std::max(frames, 1);
}
} // namespace

TEST(ProgramSound, EveryRomProgramIsAudibleBelowFullScaleAndUnlikeEveryOther)
{
    std::vector<Profile> profiles;
    std::vector<std::vector<float>> settings;
    for (int program = 1; program <= programs::numBlocks; ++program)
    {
        SCOPED_TRACE("program " + std::to_string(program));
        profiles.push_back(profile(render(program)));
        EXPECT_GT(profiles.back().peak, 0.01f);  // above -40 dBFS
        EXPECT_LT(profiles.back().peak, 1.0f);   // below 0 dBFS

        Processor processor;
        processor.setCurrentProgram(program);
        settings.push_back(parameterValues(processor));
    }
    for (std::size_t a = 0; a < profiles.size(); ++a)
        for (std::size_t b = a + 1; b < profiles.size(); ++b)
        {
            SCOPED_TRACE("programs " + std::to_string(a + 1) + " and " + std::to_string(b + 1));
            EXPECT_NE(settings[a], settings[b]);
            EXPECT_GT(distance(profiles[a], profiles[b]), 1.0);
        }
}
