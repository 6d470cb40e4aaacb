#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace veltrane
{
struct Params;
}

namespace parameters
{
// A continuous parameter: identifier, display name, range, default, skew.
struct FloatSpec
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    float skew;
};

// A choice parameter: identifier, display name, choice names, default index,
// and whether it is a switch (two choices, off and on, as the engine reads it).
struct ChoiceSpec
{
    const char* id;
    const char* name;
    const char* const* choices;
    int numChoices;
    int defaultIndex;
    bool isSwitch = false;
};

constexpr int numParameters = 43;

extern const FloatSpec specs[27];     // host indices 0..26
extern const ChoiceSpec mainChoices[5]; // 27..31
extern const FloatSpec extraSpecs[6];   // 32..37
extern const ChoiceSpec moreChoices[5]; // 38..42

// Every parameter ID in host order.
const std::array<const char*, numParameters>& ids();

// What a wrapper that describes the parameters to a host reads besides the
// parameter objects: the default as written in the tables (the objects hold it
// normalised, and back in plain units it is a rounding away), and whether the
// parameter is a switch (see ChoiceSpec).
struct HostDescription
{
    float defaultValue;
    bool isSwitch;
};
const HostDescription& hostDescription(int hostIndex);

// Writes one parameter's raw value into its engine record field: continuous
// values as they are, choices truncated to their index, switches on above 0.5.
using FieldWriter = void (*)(veltrane::Params&, float);
FieldWriter fieldWriter(int hostIndex);

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Sets a parameter to a plain value in its own units (a choice by its index)
// as a user's edit would: the range clamps and snaps it, and the host hears of it.
inline void setPlainValue(juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
}
} // namespace parameters
