/*
 * Describes the synth's 43 host parameters in four tables, and builds the ID list, host
 * descriptions and JUCE layout from them in one order. Host indices 0–26 are specs, 27–31
 * mainChoices, 32–37 extraSpecs and 38–42 moreChoices. forEachParameter walks the tables in that
 * order, so a parameter's host index is its place in that walk. The writers table lists engine
 * fields in the same order by hand, so adding, removing or moving a parameter means changing a
 * table and writers together.
 */
#include "Parameters.h"

#include "../engine/Params.h"

namespace parameters
{
using veltrane::Params;

// Each row is id, display name, minimum, maximum, default and skew; a skew below 1 gives more of
// the control's travel to the low end, as for cutoff, 20 to 18000 Hz with skew 0.3.
const FloatSpec specs[27] = {
    { "mix", "OSC level", 0.0f, 1.0f, 0.5f, 1.0f },
    { "detune", "OSC2 detune cents", -50.0f, 50.0f, 7.0f, 1.0f },
    { "semi", "OSC2 semitones", -12.0f, 12.0f, 0.0f, 1.0f },
    { "pw", "Pulse width", 0.05f, 0.95f, 0.5f, 1.0f },
    { "sub", "Sub oscillator", 0.0f, 1.0f, 0.25f, 1.0f },
    { "noise", "Noise", 0.0f, 1.0f, 0.0f, 1.0f },
    { "ring", "Ring modulation", 0.0f, 1.0f, 0.0f, 1.0f },
    { "cutoff", "Filter Hz", 20.0f, 18000.0f, 1800.0f, 0.3f },
    { "res", "Resonance", 0.0f, 1.0f, 0.25f, 1.0f },
    { "env", "Filter envelope octaves", -6.0f, 6.0f, 2.0f, 1.0f },
    { "attack", "Amp attack sec", 0.001f, 5.0f, 0.005f, 0.3f },
    { "decay", "Amp decay sec", 0.005f, 5.0f, 0.25f, 0.4f },
    { "sustain", "Amp sustain", 0.0f, 1.0f, 0.6f, 1.0f },
    { "release", "Amp release sec", 0.005f, 8.0f, 0.25f, 0.4f },
    { "fa", "Filter attack sec", 0.001f, 5.0f, 0.01f, 0.3f },
    { "fd", "Filter decay sec", 0.005f, 5.0f, 0.3f, 0.4f },
    { "fs", "Filter sustain", 0.0f, 1.0f, 0.2f, 1.0f },
    { "fr", "Filter release sec", 0.005f, 8.0f, 0.3f, 0.4f },
    { "rate", "LFO rate Hz", 0.05f, 30.0f, 3.0f, 0.4f },
    { "pitch", "LFO pitch semitones", 0.0f, 2.0f, 0.0f, 1.0f },
    { "filtermod", "LFO filter octaves", 0.0f, 4.0f, 0.0f, 1.0f },
    { "pwm", "LFO pulse width", 0.0f, 1.0f, 0.0f, 1.0f },
    { "drive", "Drive", 1.0f, 12.0f, 1.0f, 0.5f },
    { "chorus", "Chorus mix", 0.0f, 1.0f, 0.18f, 1.0f },
    { "glide", "Glide sec", 0.0f, 2.0f, 0.025f, 0.4f },
    { "volume", "Output gain", 0.0f, 1.0f, 0.22f, 1.0f },
    { "tempo", "Arp tempo BPM", 20.0f, 300.0f, 120.0f, 1.0f },
};

// Walked after the main choices, so these take host indices 32 to 37, and each steps by 0.001.
const FloatSpec extraSpecs[6] = {
    { "tune1", "OSC1 tune semitones", -24.0f, 24.0f, 0.0f, 1.0f },
    { "tune2", "OSC2 tune semitones", -24.0f, 24.0f, 0.0f, 1.0f },
    { "level1", "OSC1 level", 0.0f, 1.0f, 1.0f, 1.0f },
    { "level2", "OSC2 level", 0.0f, 1.0f, 1.0f, 1.0f },
    { "keytrack", "Key tracking", -0.5f, 0.5f, 0.0f, 1.0f },
    { "lfodepth", "LFO depth", 0.0f, 1.0f, 0.0f, 1.0f },
};

namespace
{
const char* const waveNames[] = { "Saw", "Pulse", "Triangle", "Sine" };
const char* const slopeNames[] = { "12 dB", "24 dB" };
const char* const syncNames[] = { "Sync off", "Sync on" };
const char* const arpNames[] = { "Arp off", "Arp up 1/16" };
const char* const rangeNames[] = { "16 ft", "8 ft", "4 ft", "2 ft" };
const char* const modeNames[] = { "BP", "LP", "HP" };
const char* const lfoWaveNames[] = { "Sine", "Triangle", "Pulse", "Saw" };
const char* const lfoDestNames[] = { "Filter", "OSC pitch", "Amplitude" };
} // namespace

// numChoices is how many names createLayout reads from each array, so it must not exceed the
// array's length; sync and arp are marked as switches, which their writers turn on above 0.5.
const ChoiceSpec mainChoices[5] = {
    { "wave1", "OSC 1", waveNames, 4, 0 },
    { "wave2", "OSC 2", waveNames, 4, 1 },
    { "slope", "Filter slope", slopeNames, 2, 1 },
    { "sync", "OSC sync", syncNames, 2, 0, true },
    { "arp", "Arpeggiator", arpNames, 2, 0, true },
};

// The default index 1 picks 8 ft for both ranges, LP for the filter mode and OSC pitch for the LFO
// destination.
const ChoiceSpec moreChoices[5] = {
    { "range1", "OSC1 range", rangeNames, 4, 1 },
    { "range2", "OSC2 range", rangeNames, 4, 1 },
    { "filtermode", "Filter mode", modeNames, 3, 1 },
    { "lfowave", "LFO waveform", lfoWaveNames, 4, 0 },
    { "lfodest", "LFO destination", lfoDestNames, 3, 1 },
};

namespace
{
// Each instantiation is bound to one field through a pointer to member, so writers can be a plain
// array of function pointers.
template <float Params::*Field>
void writeReal(Params& p, float v) { p.*Field = v; }

// Truncates rather than rounds: a raw 1.9 gives index 1.
template <int Params::*Field>
void writeChoice(Params& p, float v) { p.*Field = static_cast<int>(v); }

// 0.5 lies midway between a switch's two indices, so index 0 is off and index 1 is on.
template <bool Params::*Field>
void writeSwitch(Params& p, float v) { p.*Field = v > 0.5f; }

// Engine record fields in host order; a test checks it against ids().
const FieldWriter writers[numParameters] = {
    writeReal<&Params::mix>, writeReal<&Params::detune>, writeReal<&Params::semi>,
    writeReal<&Params::pw>, writeReal<&Params::sub>, writeReal<&Params::noise>,
    writeReal<&Params::ring>, writeReal<&Params::cutoff>, writeReal<&Params::res>,
    writeReal<&Params::env>, writeReal<&Params::attack>, writeReal<&Params::decay>,
    writeReal<&Params::sustain>, writeReal<&Params::release>, writeReal<&Params::fa>,
    writeReal<&Params::fd>, writeReal<&Params::fs>, writeReal<&Params::fr>,
    writeReal<&Params::rate>, writeReal<&Params::pitch>, writeReal<&Params::filtermod>,
    writeReal<&Params::pwm>, writeReal<&Params::drive>, writeReal<&Params::chorus>,
    writeReal<&Params::glide>, writeReal<&Params::volume>, writeReal<&Params::tempo>,
    writeChoice<&Params::wave1>, writeChoice<&Params::wave2>, writeChoice<&Params::slope>,
    writeSwitch<&Params::sync>, writeSwitch<&Params::arp>,
    writeReal<&Params::tune1>, writeReal<&Params::tune2>, writeReal<&Params::level1>,
    writeReal<&Params::level2>, writeReal<&Params::keytrack>, writeReal<&Params::lfodepth>,
    writeChoice<&Params::range1>, writeChoice<&Params::range2>, writeChoice<&Params::filtermode>,
    writeChoice<&Params::lfowave>, writeChoice<&Params::lfodest>,
};

// Walks the four tables in host order.
template <typename OnFloat, typename OnChoice>
void forEachParameter(OnFloat onFloat, OnChoice onChoice)
{
    // Parameters whose minimum is at least 20, here cutoff and tempo, step in whole units; the
    // others step by 0.001.
    for (const auto& s : specs)
        onFloat(s, s.minimum >= 20.0f ? 1.0f : 0.001f);
    for (const auto& c : mainChoices)
        onChoice(c);
    for (const auto& s : extraSpecs)
        onFloat(s, 0.001f);
    for (const auto& c : moreChoices)
        onChoice(c);
}
} // namespace

const std::array<const char*, numParameters>& ids()
{
    // Built on the first call from the same walk, so each ID lands at its host index; the
    // function-local static is initialised once even if several threads make that first call.
    static const auto table = [] {
        std::array<const char*, numParameters> result {};
        std::size_t i = 0;
        forEachParameter([&](const FloatSpec& s, float) { result[i++] = s.id; },
                         [&](const ChoiceSpec& c) { result[i++] = c.id; });
        return result;
    }();
    return table;
}

const HostDescription& hostDescription(int hostIndex)
{
    // A continuous parameter takes its table default and is never a switch; a choice's default is
    // its index as a float, so slope gives 1.0.
    static const auto table = [] {
        std::array<HostDescription, numParameters> result {};
        std::size_t i = 0;
        forEachParameter([&](const FloatSpec& s, float) { result[i++] = { s.defaultValue, false }; },
                         [&](const ChoiceSpec& c) { result[i++] = { static_cast<float>(c.defaultIndex), c.isSwitch }; });
        return result;
    }();
    // hostIndex indexes the table directly, so it must be 0 to 42.
    return table[static_cast<std::size_t>(hostIndex)];
}

FieldWriter fieldWriter(int hostIndex) { return writers[hostIndex]; }

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    constexpr int versionHint = 1;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    forEachParameter(
        [&](const FloatSpec& s, float interval) {
            // The interval from forEachParameter becomes the range's step and the table's skew its
            // skew; the default is given in plain units.
            layout.add(std::make_unique<juce::AudioParameterFloat>(
                juce::ParameterID { s.id, versionHint }, s.name,
                juce::NormalisableRange<float>(s.minimum, s.maximum, interval, s.skew), s.defaultValue));
        },
        [&](const ChoiceSpec& c) {
            juce::StringArray names;
            for (int i = 0; i < c.numChoices; ++i)
                names.add(c.choices[i]);
            layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { c.id, versionHint },
                                                                    c.name, names, c.defaultIndex));
        });
    return layout;
}
} // namespace parameters
