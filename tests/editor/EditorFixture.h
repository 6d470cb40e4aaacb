#pragma once

#include "editor/Editor.h"
#include "processor/Processor.h"

#include <gtest/gtest.h>

// A processor with its front panel, at the panel's opening size.
struct EditorTest : testing::Test
{
    Processor processor;
    Editor editor { processor };

    PanelKnob& knob(const juce::String& id)
    {
        for (auto* k : editor.knobs)
            if (k->getComponentID() == id)
                return *k;
        throw std::invalid_argument(id.toStdString());
    }

    juce::RangedAudioParameter& parameter(const char* id) { return *processor.apvts.getParameter(id); }

    // Sets a parameter to a plain value the way a host does.
    void hostSets(const char* id, float plainValue)
    {
        parameters::setPlainValue(parameter(id), plainValue);
    }

    float plain(const char* id) { return processor.apvts.getRawParameterValue(id)->load(); }
};

// A mouse event on a component, as the mouse source would deliver it.
inline juce::MouseEvent mouseEventOn(juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             c.getLocalBounds().getCentre().toFloat(),
             {},
             juce::MouseInputSource::defaultPressure,
             0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now,
             c.getLocalBounds().getCentre().toFloat(),
             now, 1, false };
}
