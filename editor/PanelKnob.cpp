#include "PanelKnob.h"

PanelKnob::~PanelKnob() = default;

void PanelKnob::mouseEnter(const juce::MouseEvent& e)
{
    if (onSelect)
        onSelect();
    juce::Slider::mouseEnter(e);
}

// Selects before the slider handles the press, so a drag or double-click
// already acts on the selected control.
void PanelKnob::mouseDown(const juce::MouseEvent& e)
{
    if (onSelect)
        onSelect();
    juce::Slider::mouseDown(e);
}

void PanelKnob::focusGained(FocusChangeType)
{
    if (onSelect)
        onSelect();
}
