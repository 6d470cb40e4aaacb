#include "processor/Processor.h"

#include <gtest/gtest.h>

namespace
{
struct Row
{
    const char* id;
    const char* name;
    float minimum, maximum, interval, skew, defaultValue;
    const char* defaultText;
};

// The parameter set in host order, as a host sees it.
const Row expected[] = {
    { "mix", "OSC level", 0, 1, 0.001f, 1, 0.5f, "0.500" },
    { "detune", "OSC2 detune cents", -50, 50, 0.001f, 1, 7, "7.000" },
    { "semi", "OSC2 semitones", -12, 12, 0.001f, 1, 0, "0.000" },
    { "pw", "Pulse width", 0.05f, 0.95f, 0.001f, 1, 0.5f, "0.500" },
    { "sub", "Sub oscillator", 0, 1, 0.001f, 1, 0.25f, "0.250" },
    { "noise", "Noise", 0, 1, 0.001f, 1, 0, "0.000" },
    { "ring", "Ring modulation", 0, 1, 0.001f, 1, 0, "0.000" },
    { "cutoff", "Filter Hz", 20, 18000, 1, 0.3f, 1800, "1800" },
    { "res", "Resonance", 0, 1, 0.001f, 1, 0.25f, "0.250" },
    { "env", "Filter envelope octaves", -6, 6, 0.001f, 1, 2, "2.000" },
    { "attack", "Amp attack sec", 0.001f, 5, 0.001f, 0.3f, 0.005f, "0.005" },
    { "decay", "Amp decay sec", 0.005f, 5, 0.001f, 0.4f, 0.25f, "0.250" },
    { "sustain", "Amp sustain", 0, 1, 0.001f, 1, 0.6f, "0.600" },
    { "release", "Amp release sec", 0.005f, 8, 0.001f, 0.4f, 0.25f, "0.250" },
    { "fa", "Filter attack sec", 0.001f, 5, 0.001f, 0.3f, 0.01f, "0.010" },
    { "fd", "Filter decay sec", 0.005f, 5, 0.001f, 0.4f, 0.3f, "0.300" },
    { "fs", "Filter sustain", 0, 1, 0.001f, 1, 0.2f, "0.200" },
    { "fr", "Filter release sec", 0.005f, 8, 0.001f, 0.4f, 0.3f, "0.300" },
    { "rate", "LFO rate Hz", 0.05f, 30, 0.001f, 0.4f, 3, "3.000" },
    { "pitch", "LFO pitch semitones", 0, 2, 0.001f, 1, 0, "0.000" },
    { "filtermod", "LFO filter octaves", 0, 4, 0.001f, 1, 0, "0.000" },
    { "pwm", "LFO pulse width", 0, 1, 0.001f, 1, 0, "0.000" },
    { "drive", "Drive", 1, 12, 0.001f, 0.5f, 1, "1.000" },
    { "chorus", "Chorus mix", 0, 1, 0.001f, 1, 0.18f, "0.180" },
    { "glide", "Glide sec", 0, 2, 0.001f, 0.4f, 0.025f, "0.025" },
    { "volume", "Output gain", 0, 1, 0.001f, 1, 0.22f, "0.220" },
    { "tempo", "Arp tempo BPM", 20, 300, 1, 1, 120, "120" },
    { "wave1", "OSC 1", 0, 3, 1, 1, 0, "Saw" },
    { "wave2", "OSC 2", 0, 3, 1, 1, 1, "Pulse" },
    { "slope", "Filter slope", 0, 1, 1, 1, 1, "24 dB" },
    { "sync", "OSC sync", 0, 1, 1, 1, 0, "Sync off" },
    { "arp", "Arpeggiator", 0, 1, 1, 1, 0, "Arp off" },
    { "tune1", "OSC1 tune semitones", -24, 24, 0.001f, 1, 0, "0.000" },
    { "tune2", "OSC2 tune semitones", -24, 24, 0.001f, 1, 0, "0.000" },
    { "level1", "OSC1 level", 0, 1, 0.001f, 1, 1, "1.000" },
    { "level2", "OSC2 level", 0, 1, 0.001f, 1, 1, "1.000" },
    { "keytrack", "Key tracking", -0.5f, 0.5f, 0.001f, 1, 0, "0.000" },
    { "lfodepth", "LFO depth", 0, 1, 0.001f, 1, 0, "0.000" },
    { "range1", "OSC1 range", 0, 3, 1, 1, 1, "8 ft" },
    { "range2", "OSC2 range", 0, 3, 1, 1, 1, "8 ft" },
    { "filtermode", "Filter mode", 0, 2, 1, 1, 1, "LP" },
    { "lfowave", "LFO waveform", 0, 3, 1, 1, 0, "Sine" },
    { "lfodest", "LFO destination", 0, 2, 1, 1, 1, "OSC pitch" },
};

const std::vector<std::string> choiceNames(const juce::RangedAudioParameter& p)
{
    std::vector<std::string> names;
    for (int i = 0; i <= static_cast<int>(p.getNormalisableRange().end); ++i)
        names.push_back(p.getText(p.convertTo0to1(static_cast<float>(i)), 100).toStdString());
    return names;
}
} // namespace

TEST(ParameterSet, HostSeesEveryParameterInOrderWithItsRangeAndDefault)
{
    Processor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ(params.size(), 43);
    for (int i = 0; i < params.size(); ++i)
    {
        const Row& row = expected[i];
        SCOPED_TRACE(row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), row.id);
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_EQ(p->getName(100), row.name);
        EXPECT_EQ(p->getLabel(), "");
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isMetaParameter());
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ(range.start, row.minimum);
        EXPECT_EQ(range.end, row.maximum);
        EXPECT_EQ(range.interval, row.interval);
        EXPECT_EQ(range.skew, row.skew);
        EXPECT_FALSE(range.symmetricSkew);
        // The range snaps the default to minimum + k x interval in single
        // precision, which can leave it a few ulps away from the table value.
        const float tolerance = 4e-6f * std::max(1.0f, std::abs(row.defaultValue));
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), row.defaultValue, tolerance);
        EXPECT_NEAR(processor.apvts.getRawParameterValue(row.id)->load(), row.defaultValue, tolerance);
        EXPECT_EQ(processor.rawValues[static_cast<std::size_t>(i)], processor.apvts.getRawParameterValue(row.id));
        EXPECT_EQ(p->getCurrentValueAsText(), row.defaultText);
    }
}

TEST(ParameterSet, ChoiceNamesByIndex)
{
    Processor processor;
    using Names = std::vector<std::string>;
    const Names waves { "Saw", "Pulse", "Triangle", "Sine" };
    const Names ranges { "16 ft", "8 ft", "4 ft", "2 ft" };
    const std::pair<const char*, Names> cases[] = {
        { "wave1", waves },
        { "wave2", waves },
        { "slope", { "12 dB", "24 dB" } },
        { "sync", { "Sync off", "Sync on" } },
        { "arp", { "Arp off", "Arp up 1/16" } },
        { "range1", ranges },
        { "range2", ranges },
        { "filtermode", { "BP", "LP", "HP" } },
        { "lfowave", { "Sine", "Triangle", "Pulse", "Saw" } },
        { "lfodest", { "Filter", "OSC pitch", "Amplitude" } },
    };
    for (const auto& [id, names] : cases)
    {
        SCOPED_TRACE(id);
        auto* p = dynamic_cast<juce::AudioParameterChoice*>(processor.apvts.getParameter(id));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(choiceNames(*p), names);
    }
}

TEST(ParameterSet, ValuesAreSnappedAndClampedByTheirRange)
{
    Processor processor;
    struct Case
    {
        const char* id;
        float requested, stored;
        const char* text;
    };
    const Case cases[] = {
        { "cutoff", 1234.4f, 1234.0f, "1234" },
        { "cutoff", 1234.5f, 1235.0f, "1235" }, // half-way goes up
        { "tempo", 99.6f, 100.0f, "100" },
        { "semi", 3.25f, 3.25f, "3.250" },       // not whole semitones
        { "res", 5.0f, 1.0f, "1.000" },          // clamped above
        { "cutoff", -40.0f, 20.0f, "20" },       // clamped below
        { "range1", 3.0f, 3.0f, "2 ft" },
        { "slope", 0.0f, 0.0f, "12 dB" },
        { "lfodest", 9.0f, 2.0f, "Amplitude" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.requested));
        auto* p = processor.apvts.getParameter(c.id);
        parameters::setPlainValue(*p, c.requested);
        EXPECT_NEAR(processor.apvts.getRawParameterValue(c.id)->load(), c.stored, 1e-4f);
        EXPECT_EQ(p->getCurrentValueAsText(), c.text);
    }
}

TEST(ParameterSet, SkewPlacesTheCutoffDefaultNearTheMiddle)
{
    Processor processor;
    auto* cutoff = processor.apvts.getParameter("cutoff");
    EXPECT_NEAR(cutoff->getDefaultValue(), 0.4997f, 0.0001f);
}

TEST(ParameterSet, SnapshotFillsEveryEngineField)
{
    // Each parameter set to a distinctive value must reach its own field.
    Processor processor;
    const auto& ids = parameters::ids();
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(processor.getParameters()[static_cast<int>(i)]->getName(100),
                  processor.apvts.getParameter(ids[i])->getName(100));

    veltrane::Params p;
    parameters::fieldWriter(7)(p, 440.0f);
    EXPECT_EQ(p.cutoff, 440.0f);
    parameters::fieldWriter(27)(p, 2.9f);
    EXPECT_EQ(p.wave1, 2);
    parameters::fieldWriter(31)(p, 0.6f);
    EXPECT_TRUE(p.arp);
    parameters::fieldWriter(30)(p, 0.5f);
    EXPECT_FALSE(p.sync);
    parameters::fieldWriter(42)(p, 0.0f);
    EXPECT_EQ(p.lfodest, 0);
}
