#pragma once

// What the tests of the LV2 and VST3 in JUCE's hosting share: the fixture,
// run once for each format, and the host's window for a plug-in's editor.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace pluginhosttest
{
constexpr double rate = 48000.0;
constexpr int block = 512;

class PluginHost : public testing::TestWithParam<host::Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load(double sampleRate = rate, int blockSize = block,
                                                    bool prepare = true)
    {
        return host::load(GetParam(), sampleRate, blockSize, prepare);
    }
};

// The plug-in's editor shown in a window of the host's, as a DAW opens it.
struct EditorWindow
{
    juce::DocumentWindow window { "host", juce::Colours::black, 0 };
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    explicit EditorWindow(juce::AudioPluginInstance& plugin) : editor(plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        window.setContentNonOwned(editor.get(), true);
        window.setVisible(true);
    }
    ~EditorWindow() { close(); }

    void close()
    {
        window.clearContentComponent();
        editor.reset();
    }
};

inline void runMessageLoop(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }
} // namespace pluginhosttest

using pluginhosttest::PluginHost;
