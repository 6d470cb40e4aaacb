#pragma once

// JUCE's message thread for a plug-in outside JUCE's own wrappers, as JUCE's
// LV2 wrapper runs it on Linux: timers, the parameter tree and the panel need
// one. It starts JUCE's X11 windowing, whose declarations come with the X
// headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

// A thread of JUCE's own dispatches its messages while a plug-in lives; the
// last plug-in to go stops it.
class PluginMessageThread
{
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

// While a panel is open, the host's thread, which calls the panel's idle, is
// JUCE's message thread instead, and dispatches JUCE's messages there; JUCE's
// own thread runs again once the last panel has gone.
class PanelEventLoop
{
public:
    void dispatch() { loop->processPendingEvents(); }

private:
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
};
