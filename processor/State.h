#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class Processor;

namespace state
{
// The XML of a saved state whose root tag is `type` in any letter case, or
// nothing when the data is not such a state.
std::unique_ptr<juce::XmlElement> readSavedState(const void* data, int sizeInBytes, const juce::Identifier& type);

// One "ID VALUE" line per parameter in host order, with plain values (choice
// parameters by index).
juce::String describeParameters(Processor& processor);
} // namespace state
