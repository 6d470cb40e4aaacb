#pragma once

#include "PanelKnob.h"
#include "PanelLook.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Processor;

// The front panel: the picture with a knob over every printed control, the
// display, the Memory knobs, a strip with the program chooser and two
// buttons, and a fold-out grid of knobs for the parameters the picture has no
// control for. The members are public so tests can drive the panel as a user
// would.
class Editor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit Editor(Processor& p);
    ~Editor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Makes a parameter the one the display shows and Memory Value edits.
    void select(const juce::String& id);

    // A note in place of the version on the display's last line (the
    // application shows its computer keyboard's octave there); empty for the version.
    void showFootnote(const juce::String& text);

    Processor& processorRef;
    PanelLook panelLook;
    juce::Component panelArea;
    juce::TooltipWindow tooltipWindow { this, 550 };
    juce::Image panelImage;
    juce::ComboBox programBox;
    juce::TextButton additionalButton { "ADDITIONAL CONTROLS" };
    juce::TextButton panicButton { "PANIC" };
    juce::OwnedArray<PanelKnob> knobs;
    // Declared after the knobs so they go first.
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;
    juce::OwnedArray<juce::Label> labels;
    juce::Array<juce::Rectangle<int>> homeBounds;
    juce::Array<bool> onPanelFlags;
    PanelKnob memorySelect;
    PanelKnob memoryValue;
    juce::String selectedId { "cutoff" };
    juce::String displayLine;
    juce::String footnote;
    bool showAdditional = false;
    bool ignoreCallbacks = false;

private:
    void addKnob(const char* id, int x, int y, int size, bool onPanel, bool wave);
    void setUpMemoryKnob(PanelKnob& knob, const char* id, const char* name, const char* tooltip);
    void showProgram();
    juce::RangedAudioParameter& selectedParameter();
    void toggleAdditional();
    int requiredHeight(int width) const;
    void drawPicture(juce::Graphics& g);
    void repaintDisplay();

    // The picture as drawn at the window's current size in physical pixels:
    // stretching the full picture 20 times a second was most of the panel's
    // idle CPU, so it is stretched once per size and then only copied.
    juce::Image scaledPicture;
    // The program whose name the display shows.
    int displayedProgram = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};
