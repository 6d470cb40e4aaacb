#pragma once

#include "processor/Processor.h"

#include <string>
#include <vector>

// Every parameter's plain value in host order, as the audio thread reads it.
inline std::vector<float> parameterValues(const Processor& processor)
{
    std::vector<float> values;
    for (const auto* value : processor.rawValues)
        values.push_back(value->load());
    return values;
}

// Moves every parameter away from its default (to 0.9 of its normalised range
// when the default is below the middle, else to 0.1), as a user's edits would.
inline void editEveryParameter(Processor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
}

inline void setPlain(Processor& processor, const char* id, float value)
{
    parameters::setPlainValue(*processor.apvts.getParameter(id), value);
}

inline float plain(const Processor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

// JUCE's binary XML wrapper around any text, as a saved state would hold it:
// magic number, length, the text and a terminating zero.
inline std::vector<char> wrapXmlText(const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(text.size()));
    out.write(text.data(), text.size());
    out.writeByte(0);
    const auto* begin = static_cast<const char*>(out.getData());
    return { begin, begin + out.getDataSize() };
}
