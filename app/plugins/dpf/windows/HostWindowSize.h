#pragma once

#include "JuceMessageLoop.h"

// Windows hosts size the window they give the panel from the panel's own
// window: there is nothing to tell them.
class HostWindowSize
{
public:
    void tellHost(juce::Component&) {}
};
