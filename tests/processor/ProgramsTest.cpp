/*
 * Checks the factory program list end to end: program 0 resets every parameter to its default, and
 * programs 1 to numBlocks decode ROM block (program − 1) with programs::decodeBlock and apply the
 * result. The tests compare decoded values with quoted figures, probe each byte conversion at its
 * limits, and record host notifications through a listener to check the order of a program change.
 * Out-of-range program numbers must change nothing. A final sweep over every block checks that the
 * library spans each decoder curve's extremes.
 */
#include "ProcessorTestSupport.h"
#include "processor/Programs.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

namespace
{
// Records which parameters a program change sets, in order.
struct ChangeRecorder : juce::AudioProcessorListener
{
    // Registers in the constructor and unregisters in the destructor, so a recorder's scope bounds
    // what it hears; ChangeRecorder objects must not outlive the processor.
    explicit ChangeRecorder(Processor& p) : processor(p) { processor.addListener(this); }
    ~ChangeRecorder() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        // Maps the host index back to an id, which relies on parameters::ids() listing ids in the
        // processor's parameter order.
        ids.push_back(parameters::ids()[static_cast<std::size_t>(index)]);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    Processor& processor;
    std::vector<std::string> ids;
};

struct Example
{
    const char* id;
    // Each column holds one block's expected plain value for the row's parameter; the rows follow
    // the order decodeBlock returns.
    float block0, block2, block4, block11;
};

// The decoder's reading of four factory blocks, rounded as they are quoted.
const Example decodedExamples[] = {
    { "mix", 1, 1, 0.2863f, 1 },
    { "sub", 0.6039f, 0, 1, 0 },
    { "noise", 0, 0, 0, 0 },
    { "ring", 0, 0, 0, 0 },
    { "detune", -13.14f, -0.9804f, 19.41f, -0.9804f },
    { "semi", 6, 0, 0, 0 },
    { "pw", 0.4806f, 0.4841f, 0.7206f, 0.4841f },
    { "slope", 1, 0, 0, 1 },
    { "cutoff", 240.2f, 653.4f, 20, 441.8f },
    { "res", 0.549f, 0.6706f, 0.5294f, 0.6784f },
    { "attack", 0.001f, 0.001f, 0.001f, 0.005138f },
    { "decay", 5, 1.56f, 5, 0.005f },
    { "sustain", 1, 0, 0, 1 },
    { "release", 2.991f, 0.005f, 0.007717f, 0.005f },
    { "env", 4.772f, 1.228f, -4.299f, -0.5197f },
    { "glide", 0, 0.01899f, 0, 0 },
    { "fa", 0.001f, 0.001351f, 0.001f, 0.001f },
    { "fd", 0.7111f, 0.07507f, 0.09842f, 0.8595f },
    { "fs", 0.0902f, 0, 0, 1 },
    { "fr", 1.629f, 0.4834f, 0.01092f, 0.4432f },
};

// Four significant digits, as quoted.
bool nearQuoted(float actual, float quoted)
{
    // Relative tolerance of 5e-4 with a floor at 0.01: a quote of 240.2 allows ±0.1201, while a
    // quote of 0 allows only ±5e-6.
    return std::abs(actual - quoted) <= 5e-4f * std::max(std::abs(quoted), 0.01f);
}

// Parameters that no decoded block sets, so every ROM program must leave them at their defaults.
const char* const parametersNoBlockFeeds[] = {
    "tune1", "tune2", "level1", "level2", "keytrack", "lfodepth", "range1", "range2", "wave1", "wave2", "filtermode",
    "lfowave", "lfodest", "sync", "arp", "rate", "pitch", "filtermod", "pwm", "drive", "chorus", "volume", "tempo",
};

float defaultOf(Processor& processor, const char* id)
{
    auto* parameter = processor.apvts.getParameter(id);
    // getDefaultValue is normalised, so it is mapped back to the plain range before comparing with
    // raw values.
    return parameter->convertFrom0to1(parameter->getDefaultValue());
}
} // namespace

TEST(Programs, Names)
{
    Processor processor;
    // Program n above 0 is named after block n − 1, padded to two digits below 10.
    const std::pair<int, const char*> cases[] = {
        { 0, "Research Init" },
        { 1, "ROM block 00 (approx.)" },
        { 10, "ROM block 09 (approx.)" },
        { 11, "ROM block 10 (approx.)" },
        { 50, "ROM block 49 (approx.)" },
        { 101, "ROM block 100 (approx.)" }, // not range-checked
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ(processor.getProgramName(index), name) << index;
    // Renaming is ignored: the name stays the factory one.
    processor.changeProgramName(1, "Renamed");
    EXPECT_EQ(processor.getProgramName(1), "ROM block 00 (approx.)");
    EXPECT_EQ(processor.getNumPrograms(), 51);
}

TEST(Programs, FourFactoryBlocksDecodeAsQuoted)
{
    Processor processor;
    // Pointers to members pick which Example column holds the expected values for each block.
    const std::pair<int, float Example::*> blocks[] = {
        { 0, &Example::block0 }, { 2, &Example::block2 }, { 4, &Example::block4 }, { 11, &Example::block11 }
    };
    for (const auto& [block, column] : blocks)
    {
        SCOPED_TRACE("block " + std::to_string(block));
        const auto decoded = programs::decodeBlock(programs::romBlock(block));
        // Program numbers are one above block numbers, since program 0 is the init program.
        processor.setCurrentProgram(block + 1);
        ASSERT_EQ(std::size(decodedExamples), decoded.size());
        for (std::size_t i = 0; i < decoded.size(); ++i)
        {
            const Example& example = decodedExamples[i];
            SCOPED_TRACE(example.id);
            EXPECT_STREQ(decoded[i].id, example.id);
            EXPECT_TRUE(nearQuoted(decoded[i].value, example.*column)) << decoded[i].value;
            // The parameter holds the value snapped to its step.
            const float step = processor.apvts.getParameter(example.id)->getNormalisableRange().interval;
            // The applied value may sit up to half a parameter step from the quote, plus the
            // quote's own rounding.
            EXPECT_NEAR(plain(processor, example.id), example.*column, step / 2 + 5e-4f * std::abs(example.*column));
        }
    }
}

TEST(Programs, DecoderConversionsAtTheirLimits)
{
    struct Case
    {
        std::size_t offset;
        unsigned char byte, slopeByte;
        const char* id;
        float value;
    };
    // Each case sets one byte of an otherwise zero block and checks one decoded value; offset 47
    // holds the slope byte that chooses the cutoff curve.
    const Case cases[] = {
        { 34, 3, 0, "fs", 0.0f }, // below 4 the filter sustain is closed
        { 34, 4, 0, "fs", 4.0f / 255.0f },
        { 29, 3, 0, "sustain", 3.0f / 255.0f }, // the amp sustain has no threshold
        { 40, 0, 0, "env", -6.0f },              // -6.047 clamped
        { 40, 255, 0, "env", 6.0f },
        { 40, 128, 0, "env", 0.0f },
        { 17, 20, 0, "semi", 0.0f },
        { 17, 21, 0, "semi", 1.0f },
        { 17, 255, 0, "semi", 12.0f },
        { 24, 64, 0, "cutoff", 20.0f }, // 12 dB curve: 64 and below are 20 Hz...
        { 24, 0, 0, "cutoff", 20.0f },
        { 24, 132, 0, "cutoff", 10000.0f }, // ...132 and above 10 kHz
        { 24, 255, 0, "cutoff", 10000.0f },
        { 24, 0, 4, "cutoff", 20.0f }, // 24 dB curve spans every byte
        { 24, 255, 4, "cutoff", 10000.0f },
        { 24, 100, 251, "cutoff", 20.0f * std::pow(500.0f, 36.0f * 256.0f / 17340.0f) }, // only bit 2 picks 24 dB
        { 24, 100, 4, "cutoff", 20.0f * std::pow(500.0f, 100.0f / 255.0f) },
        { 47, 251, 0, "slope", 0.0f },
        { 47, 4, 0, "slope", 1.0f },
        { 15, 255, 0, "glide", 2.0f },
        { 27, 255, 0, "attack", 5.0f },
        { 30, 255, 0, "release", 8.0f },
        { 35, 0, 0, "fr", 0.005f },
        { 21, 0, 0, "pw", 0.05f },
        { 21, 255, 0, "pw", 0.95f },
        { 16, 0, 0, "detune", -50.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " byte " + std::to_string(c.byte));
        unsigned char block[programs::blockSize] = {};
        // When the case itself tests offset 47, its byte must not be overwritten by slopeByte.
        if (c.offset != 47)
            block[47] = c.slopeByte;
        block[c.offset] = c.byte;
        std::map<std::string, float> decoded;
        for (const auto& [id, value] : programs::decodeBlock(block))
            decoded[id] = value;
        // at throws if the decoder returns no entry for the id, which the test reports as an
        // error.
        EXPECT_NEAR(decoded.at(c.id), c.value, 1e-5f * std::max(1.0f, std::abs(c.value)));
    }

    // A fs byte of 4 lands on the parameter's step as 0.016.
    Processor processor;
    // 4/255 is about 0.01569; setting it shows that the stored value lands on a step.
    setPlain(processor, "fs", 4.0f / 255.0f);
    EXPECT_NEAR(plain(processor, "fs"), 0.016f, 1e-6f);
}

TEST(Programs, ChangeResetsInTableOrderThenSetsTheBlocksValues)
{
    Processor processor;
    std::vector<std::string> expected;
    for (const auto& spec : parameters::specs)
        expected.emplace_back(spec.id);
    // After every spec id in table order, these sixteen ids are notified a second time, so the
    // reset is not a single pass over the table.
    for (const char* id : { "tune1", "tune2", "keytrack", "lfodepth", "level1", "level2", "range1", "range2",
                            "filtermode", "lfodest", "lfowave", "wave1", "wave2", "slope", "sync", "arp" })
        expected.emplace_back(id);
    {
        ChangeRecorder recorder(processor);
        // Program 0 yields only the reset sequence.
        processor.setCurrentProgram(0);
        EXPECT_EQ(recorder.ids, expected);
    }
    // A ROM program yields the same reset sequence followed by the decoded ids in decodedExamples
    // order.
    for (const auto& row : decodedExamples)
        expected.emplace_back(row.id);
    // A fresh recorder, because the first one unregistered when its scope closed.
    ChangeRecorder recorder(processor);
    processor.setCurrentProgram(12);
    EXPECT_EQ(recorder.ids, expected);
}

TEST(Programs, ResearchInitDiscardsEveryEdit)
{
    Processor processor;
    const auto defaults = parameterValues(processor);
    processor.setCurrentProgram(5);
    // Every parameter is moved off its default first, so that only a full reset can pass the
    // comparison below.
    editEveryParameter(processor);
    ASSERT_NE(parameterValues(processor), defaults);

    processor.setCurrentProgram(0);
    EXPECT_EQ(parameterValues(processor), defaults);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
}

TEST(Programs, NumbersOutsideTheRangeChangeNothing)
{
    Processor processor;
    processor.setCurrentProgram(7);
    setPlain(processor, "cutoff", 1234.0f);
    const auto before = parameterValues(processor);
    ChangeRecorder recorder(processor);
    // 51 is one past the last program; negatives and the int limits check that no wraparound or
    // overflow selects a program.
    for (int index : { 51, 52, 1000, INT_MAX, -1, -51, INT_MIN })
    {
        processor.setCurrentProgram(index);
        EXPECT_EQ(processor.getCurrentProgram(), 7) << index;
    }
    // A rejected number must not notify the host at all, not merely leave values equal.
    EXPECT_TRUE(recorder.ids.empty());
    EXPECT_EQ(parameterValues(processor), before);
}

TEST(Programs, EveryRomProgramSetsItsBlockAndLeavesTheRestAtDefaults)
{
    Processor processor;
    for (int program = 1; program <= programs::numBlocks; ++program)
    {
        SCOPED_TRACE("program " + std::to_string(program));
        // Edits are made before each program change, so a parameter the change misses keeps a
        // non-default value and fails.
        editEveryParameter(processor);
        processor.setCurrentProgram(program);
        EXPECT_EQ(processor.getCurrentProgram(), program);
        for (const char* id : parametersNoBlockFeeds)
            EXPECT_EQ(plain(processor, id), defaultOf(processor, id)) << id;
        for (const auto& [id, value] : programs::decodeBlock(programs::romBlock(program - 1)))
        {
            auto* parameter = processor.apvts.getParameter(id);
            // The expected value is the decoded one after a round trip through the normalised
            // range, which applies the parameter's step snapping.
            EXPECT_EQ(plain(processor, id), parameter->convertFrom0to1(parameter->convertTo0to1(value))) << id;
        }
    }
}

TEST(Programs, TheLibrarySpansWhatTheDecoderCanReach)
{
    // Per cutoff curve: the darkest and brightest cutoff; and the extremes of
    // the other characteristic controls over the whole image.
    std::map<std::string, float> lowest, highest;
    // Index 0 is the 12 dB curve and index 1 the 24 dB curve; the starting values are beyond any
    // cutoff so the first block replaces them.
    float darkest[2] = { 1e9f, 1e9f }, brightest[2] = { 0.0f, 0.0f };
    for (int block = 0; block < programs::numBlocks; ++block)
    {
        std::map<std::string, float> v;
        for (const auto& [id, value] : programs::decodeBlock(programs::romBlock(block)))
        {
            v[id] = value;
            // The first value seen for an id seeds both extremes.
            lowest[id] = lowest.count(id) != 0 ? std::min(lowest[id], value) : value;
            highest[id] = highest.count(id) != 0 ? std::max(highest[id], value) : value;
        }
        // The decoded slope is 0 or 1, used directly as the curve index.
        const auto curve = static_cast<std::size_t>(v["slope"]);
        darkest[curve] = std::min(darkest[curve], v["cutoff"]);
        brightest[curve] = std::max(brightest[curve], v["cutoff"]);
    }
    for (std::size_t curve : { 0u, 1u })
    {
        // Each curve must reach below 100 Hz and above 5 kHz somewhere in the library.
        EXPECT_LT(darkest[curve], 100.0f) << curve;
        EXPECT_GT(brightest[curve], 5000.0f) << curve;
    }
    EXPECT_LT(lowest["env"], -3.0f);
    EXPECT_GT(highest["env"], 4.0f);
    EXPECT_LT(lowest["decay"], 0.1f);     // plucks
    EXPECT_GT(highest["attack"], 0.5f);   // swells
    EXPECT_GT(highest["glide"], 0.3f);
    EXPECT_GT(highest["noise"], 0.5f);
    EXPECT_GT(highest["ring"], 0.5f);
    EXPECT_GT(highest["res"], 0.9f);
    EXPECT_GT(highest["semi"], 6.0f);
}
