#pragma once

#include "processor/Processor.h"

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
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline float plain(const Processor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}
