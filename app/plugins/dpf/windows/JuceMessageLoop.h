#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// On Windows JUCE's messages are window messages, which the host's own
// message loop dispatches: the thread that first starts JUCE (the host's,
// which makes the plug-in and its panel) is JUCE's message thread, as in
// JUCE's own Windows wrappers. Nothing runs beside it.
class PluginMessageThread
{
};

class PanelEventLoop
{
public:
    void dispatch() {}
};
