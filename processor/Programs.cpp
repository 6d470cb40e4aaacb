/*
 * Turns the 54-byte blocks of the factory image into parameter values and applies program changes.
 * decodeBlock walks the fields table, where each row pairs a parameter ID with a byte offset and a
 * converter from that byte to the parameter's plain units. setCurrentProgram first returns every
 * listed parameter to its default, then, for programs 1 to 50, writes block index - 1 over them,
 * so a parameter the block does not set keeps its default.
 */
#include "Programs.h"

#include "Processor.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace programs
{
namespace
{
using Block = const unsigned char*;

// The slope bit of byte 47 also picks the cutoff curve.
constexpr std::size_t slopeByte = 47;
constexpr unsigned char slopeBit = 4;

// Byte 0 gives 0 and byte 255 gives 1.
float unit(unsigned char byte) { return static_cast<float>(byte) / 255.0f; }

// base x ratio^n: the hardware's exponential time and frequency curves.
float exponential(double base, double ratio, float n)
{
    return static_cast<float>(base * std::pow(ratio, static_cast<double>(n)));
}

float level(Block b, std::size_t at) { return unit(b[at]); }
float glideTime(Block b, std::size_t at)
{
    const double n = unit(b[at]);
    // Cubic, so low bytes give fine steps: byte 128 gives 2 x 0.502^3, about 0.25, and byte 255
    // gives 2.
    return static_cast<float>(2.0 * n * n * n);
}
float detuneCents(Block b, std::size_t at) { return unit(b[at]) * 100.0f - 50.0f; }
// Integer division before the cast: bytes 0 to 20 give 0, byte 255 gives 12.
float semitones(Block b, std::size_t at) { return static_cast<float>(b[at] / 21); }
float pulseWidth(Block b, std::size_t at) { return unit(b[at]) * 0.9f + 0.05f; }
float slope(Block b, std::size_t at) { return (b[at] & slopeBit) != 0 ? 1.0f : 0.0f; }
// Byte 0 gives the base, 0.001, and byte 255 gives base x ratio, 5; decay runs 0.005 to 5, release
// 0.005 to 8.
float attackTime(Block b, std::size_t at) { return exponential(0.001, 5000.0, unit(b[at])); }
float decayTime(Block b, std::size_t at) { return exponential(0.005, 1000.0, unit(b[at])); }
float releaseTime(Block b, std::size_t at) { return exponential(0.005, 1600.0, unit(b[at])); }
// Bytes 0 to 3 read as exactly 0 instead of up to 3/255.
float filterSustain(Block b, std::size_t at) { return b[at] < 4 ? 0.0f : unit(b[at]); }

float envelopeOctaves(Block b, std::size_t at)
{
    // Byte 128 is the centre: 255 gives +6, while 0 gives -128 x 6 / 127, about -6.05, which is
    // clamped to -6.
    return std::clamp(static_cast<float>(b[at] - 128) * 6.0f / 127.0f, -6.0f, 6.0f);
}

// 20 Hz to 10 kHz. With 24 dB the byte spans the whole curve; with 12 dB only
// bytes 64 to 132 move it.
float cutoffHz(Block b, std::size_t at)
{
    // The slope bit comes from its own byte, not from `at`. With 12 dB, byte 100 gives 36 x 256 /
    // 17340, about 0.53, so roughly 20 x 500^0.53, about 544 Hz.
    const float x = (b[slopeByte] & slopeBit) != 0
                        ? unit(b[at])
                        : std::clamp(static_cast<float>(b[at] - 64) * 256.0f / 17340.0f, 0.0f, 1.0f);
    return exponential(20.0, 500.0, x);
}

struct Field
{
    const char* id;
    std::size_t offset;
    float (*convert)(Block, std::size_t);
};

// What the decoder reads, in the order a program change sets it.
const Field fields[valuesPerBlock] = {
    { "mix", 18, level },
    { "sub", 10, level },
    { "noise", 9, level },
    { "ring", 8, level },
    { "detune", 16, detuneCents },
    { "semi", 17, semitones },
    { "pw", 21, pulseWidth },
    { "slope", slopeByte, slope },
    { "cutoff", 24, cutoffHz },
    { "res", 25, level },
    { "attack", 27, attackTime },
    { "decay", 28, decayTime },
    { "sustain", 29, level },
    { "release", 30, releaseTime },
    { "env", 40, envelopeOctaves },
    { "glide", 15, glideTime },
    { "fa", 32, attackTime },
    { "fd", 33, decayTime },
    { "fs", 34, filterSustain },
    { "fr", 35, releaseTime },
};

// The parameters outside `specs`, in the order "Research Init" resets them.
const char* const otherParametersInResetOrder[] = {
    "tune1", "tune2", "keytrack", "lfodepth", "level1", "level2", "range1", "range2",
    "filtermode", "lfodest", "lfowave", "wave1", "wave2", "slope", "sync", "arp",
};
static_assert(std::size(parameters::specs) + std::size(otherParametersInResetOrder) == parameters::numParameters);

void setToDefault(juce::RangedAudioParameter& parameter)
{
    parameter.setValueNotifyingHost(parameter.getDefaultValue());
}
} // namespace

std::array<DecodedValue, valuesPerBlock> decodeBlock(Block bytes)
{
    std::array<DecodedValue, valuesPerBlock> values {};
    // The largest offset in the table is 47, so the caller must pass a whole block.
    for (std::size_t i = 0; i < valuesPerBlock; ++i)
        values[i] = { fields[i].id, fields[i].convert(bytes, fields[i].offset) };
    return values;
}
} // namespace programs

const juce::String Processor::getProgramName(int index)
{
    if (index == 0)
        return "Research Init";
    // Program 1 is named ROM block 00, matching romBlock(index - 1).
    return "ROM block " + juce::String(index - 1).paddedLeft('0', 2) + " (approx.)";
}

void Processor::setCurrentProgram(int index)
{
    // The unsigned cast turns a negative index into a huge value, so one test rejects both
    // negative indexes and those of 51 or more; a rejected index leaves everything, currentProgram
    // included, unchanged.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(numPrograms))
        return;
    currentProgram = index;

    // "Research Init": every parameter at its default.
    for (const auto& spec : parameters::specs)
        programs::setToDefault(*apvts.getParameter(spec.id));
    for (const char* id : programs::otherParametersInResetOrder)
        programs::setToDefault(*apvts.getParameter(id));

    // Program 0 is the reset alone.
    if (index == 0)
        return;
    for (const auto& [id, value] : programs::decodeBlock(programs::romBlock(index - 1)))
        parameters::setPlainValue(*apvts.getParameter(id), value);
}
