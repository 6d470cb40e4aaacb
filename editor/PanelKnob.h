#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A rotary knob that tells its owner when the user points at it, clicks it or
// focuses it, so the display can follow the control under the hand.
class PanelKnob : public juce::Slider
{
public:
    ~PanelKnob() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void focusGained(FocusChangeType cause) override;

    std::function<void()> onSelect;
};
