#include "Processor.h"

const juce::String Processor::getProgramName(int index)
{
    if (index == 0)
        return "Research Init";
    return "ROM block " + juce::String(index - 1).paddedLeft('0', 2) + " (approx.)";
}

void Processor::setCurrentProgram(int index)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(numPrograms))
        return;
    currentProgram = index;
    // Every parameter back to its default ("Research Init").
    for (const char* id : parameters::ids())
    {
        auto* parameter = apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
    }
}
