#include "Editor.h"

#include "../processor/Processor.h"
#include "JuceCompat.h"
#include "PanelLayout.h"

#include <BinaryData.h>

#include <utility>

namespace
{
const juce::Colour background { 0xff11171c };
const juce::String knobHelp { " | Drag vertically, Shift for fine adjustment, double-click to reset" };
const juce::String versionLine { "HALVORN 0.2.2 / partial ROM import / model approximation" };

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float knobSweep = 0.76f * pi; // either side of straight up
constexpr float memorySweep = 2.4f;
// JUCE wants rotary angles of at least 0, so sweeps are centred on a full turn
// rather than on 0: the same directions.
constexpr float up = 2.0f * pi;
constexpr int dragPixels = 220; // for a full sweep

// Below the picture: a strip with the chooser and the buttons, then the
// fold-out grid of additional knobs, seven to a row under their names.
constexpr int stripHeight = 48;
constexpr int stripGap = 10;
constexpr int stripControlHeight = 28;
constexpr int gridHeight = 210;
constexpr int gridColumns = 7;
constexpr int gridRowPitch = 100;
constexpr int gridLabelHeight = 20;
constexpr int gridKnobTop = stripHeight + gridLabelHeight;

struct DisplayStyle
{
    float fontHeight;
    bool bold;
    juce::uint32 colour;
};

// Program name, selected parameter, version: in the display boxes' order.
constexpr DisplayStyle displayStyles[] = { { 22.0f, true, 0xff8bdcff },
                                           { 19.0f, false, 0xff8bdcff },
                                           { 12.0f, false, 0xff81a0ac } };

// The square of a knob's size around its centre.
juce::Rectangle<int> knobBounds(int x, int y, int size) { return { x - size / 2, y - size / 2, size, size }; }

juce::Rectangle<int> knobBounds(const panel::KnobPlace& place) { return knobBounds(place.x, place.y, place.size); }

// The height of the picture scaled to a window width, in whole pixels.
int pictureHeightAt(int width) { return static_cast<int>(static_cast<float>(width) / panel::width * panel::height); }

// A rotary knob with our drawing and drag feel; bare, without a text box.
void styleKnob(PanelKnob& knob, PanelLook& look)
{
    knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setLookAndFeel(&look);
    knob.setMouseDragSensitivity(dragPixels);
}
} // namespace

Editor::Editor(Processor& p) : juce::AudioProcessorEditor(p), processorRef(p)
{
    panelImage = juce::ImageCache::getFromMemory(BinaryData::frontpanel_png, BinaryData::frontpanel_pngSize);

    addAndMakeVisible(panelArea);
    panelArea.setInterceptsMouseClicks(false, true);
    panelArea.setSize(panel::width, panel::height);

    for (const auto& place : panel::knobs)
        addKnob(place.id, place.x, place.y, place.size, true, place.wave);

    setUpMemoryKnob(memorySelect, panel::memorySelect.id, "Memory Select", "Choose Init or one of the 50 ROM blocks");
    memorySelect.setRange(0.0, Processor::numPrograms - 1, 1.0);
    memorySelect.setValue(processorRef.currentProgram, juce::dontSendNotification);
    memorySelect.onValueChange = [this] {
        if (ignoreCallbacks)
            return;
        processorRef.setCurrentProgram(static_cast<int>(memorySelect.getValue()));
        showProgram();
        select(selectedId);
    };

    setUpMemoryKnob(memoryValue, panel::memoryValue.id, "Memory Value",
                    "Edit the last selected parameter shown in the display");
    memoryValue.setRange(0.0, 1.0, 0.001);
    // One host gesture per drag, on the parameter being edited.
    memoryValue.onDragStart = [this] { selectedParameter().beginChangeGesture(); };
    memoryValue.onDragEnd = [this] { selectedParameter().endChangeGesture(); };
    memoryValue.onValueChange = [this] {
        if (ignoreCallbacks)
            return;
        selectedParameter().setValueNotifyingHost(static_cast<float>(memoryValue.getValue()));
        select(selectedId);
    };

    for (const char* id : panel::additionalKnobs)
        addKnob(id, 0, 0, panel::additionalKnobSize, false, false);

    addAndMakeVisible(programBox);
    for (int i = 0; i < Processor::numPrograms; ++i)
        programBox.addItem(processorRef.getProgramName(i), i + 1);
    programBox.setSelectedId(processorRef.currentProgram + 1, juce::dontSendNotification);
    // The Memory Select knob and the display follow on the next timer tick.
    programBox.onChange = [this] {
        if (!ignoreCallbacks)
            processorRef.setCurrentProgram(programBox.getSelectedId() - 1);
    };

    addAndMakeVisible(additionalButton);
    additionalButton.onClick = [this] { toggleAdditional(); };
    addAndMakeVisible(panicButton);
    // The audio thread silences the engine at the start of its next block.
    panicButton.onClick = [this] { processorRef.resetRequested.store(true); };

    setResizable(true, true);
    setResizeLimits(1000, 384, 1800, 900);
    setSize(panel::openingWidth, panel::openingHeight);

    select("cutoff");
    resized();
    startTimerHz(20);
}

Editor::~Editor()
{
    stopTimer();
    for (auto* knob : knobs)
        knob->setLookAndFeel(nullptr);
    memorySelect.setLookAndFeel(nullptr);
    memoryValue.setLookAndFeel(nullptr);
}

void Editor::addKnob(const char* id, int x, int y, int size, bool onPanel, bool wave)
{
    auto knob = std::make_unique<PanelKnob>();
    auto* parameter = processorRef.apvts.getParameter(id);
    jassert(parameter != nullptr);
    const juce::String paramId(id);

    knob->setName(parameter->name);
    knob->setComponentID(paramId);
    knob->setTooltip(parameter->name + knobHelp);
    styleKnob(*knob, panelLook);
    knob->setScrollWheelEnabled(true);
    knob->setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()),
                                    juce::ModifierKeys::altModifier);

    auto& knobProperties = knob->getProperties();
    knobProperties.set("wave", wave);
    knobProperties.set("panel", onPanel);
    knobProperties.set("range", paramId == "range1" || paramId == "range2");
    knobProperties.set("lfoWave", paramId == "lfowave");

    // The three-way switches sweep a half circle: left, top, right.
    const float sweep = (paramId == "filtermode" || paramId == "lfodest") ? pi / 2.0f : knobSweep;
    knob->setRotaryParameters(up - sweep, up + sweep, true);

    knob->onSelect = [this, paramId] { select(paramId); };
    knob->onValueChange = [this, paramId] {
        if (selectedId == paramId)
            select(paramId);
    };

    auto& parent = onPanel ? panelArea : static_cast<juce::Component&>(*this);
    parent.addAndMakeVisible(*knob);
    attachments.add(new juce::AudioProcessorValueTreeState::SliderAttachment(processorRef.apvts, paramId, *knob));
    homeBounds.add(knobBounds(x, y, size));
    onPanelFlags.add(onPanel);

    if (!onPanel)
    {
        auto* label = labels.add(new juce::Label({}, parameter->name));
        label->setJustificationType(juce::Justification::centred);
        label->setFont(compat::font(11.0f));
        addAndMakeVisible(label);
    }
    knobs.add(knob.release());
}

void Editor::setUpMemoryKnob(PanelKnob& knob, const char* id, const char* name, const char* tooltip)
{
    panelArea.addAndMakeVisible(knob);
    knob.getProperties().set("panel", true);
    styleKnob(knob, panelLook);
    knob.setRotaryParameters(up - memorySweep, up + memorySweep, true);
    knob.setName(name);
    knob.setComponentID(id);
    knob.setTooltip(tooltip);
}

int Editor::requiredHeight(int width) const
{
    return pictureHeightAt(width) + stripHeight + (showAdditional ? gridHeight : 0);
}

void Editor::resized()
{
    const int w = getWidth();
    // The height always follows from the width.
    if (getHeight() != requiredHeight(w))
    {
        setSize(w, requiredHeight(w));
        return;
    }

    const int pictureHeight = pictureHeightAt(w);
    panelArea.setTransform(juce::AffineTransform::scale(static_cast<float>(w) / panel::width));
    panelArea.setTopLeftPosition(0, 0);

    const int columnWidth = w / gridColumns;
    const int knobSize = panel::additionalKnobSize;
    int k = 0;
    for (int j = 0; j < knobs.size(); ++j)
    {
        if (onPanelFlags[j])
        {
            knobs[j]->setBounds(homeBounds[j]);
            continue;
        }
        const int left = (k % gridColumns) * columnWidth;
        const int top = pictureHeight + (k / gridColumns) * gridRowPitch;
        knobs[j]->setBounds(left + w / (2 * gridColumns) - knobSize / 2, top + gridKnobTop, knobSize, knobSize);
        labels[k]->setBounds(left, top + stripHeight, columnWidth, gridLabelHeight);
        knobs[j]->setVisible(showAdditional);
        labels[k]->setVisible(showAdditional);
        ++k;
    }

    memorySelect.setBounds(knobBounds(panel::memorySelect));
    memoryValue.setBounds(knobBounds(panel::memoryValue));

    const int stripTop = pictureHeight + stripGap;
    programBox.setBounds(14, stripTop, juce::jmin(w / 3, 380), stripControlHeight);
    additionalButton.setBounds(w / 2 - 130, stripTop, 260, stripControlHeight);
    panicButton.setBounds(w - 96, stripTop, 82, stripControlHeight);
}

void Editor::toggleAdditional()
{
    showAdditional = !showAdditional;
    additionalButton.setButtonText(showAdditional ? "HIDE CONTROLS" : "ADDITIONAL CONTROLS");
    setSize(getWidth(), requiredHeight(getWidth()));
    resized();
}

juce::RangedAudioParameter& Editor::selectedParameter() { return *processorRef.apvts.getParameter(selectedId); }

void Editor::select(const juce::String& id)
{
    selectedId = id;
    auto& parameter = selectedParameter();
    const auto line = parameter.name + " : " + parameter.getCurrentValueAsText();
    ignoreCallbacks = true;
    memoryValue.setValue(static_cast<double>(parameter.getValue()), juce::dontSendNotification);
    ignoreCallbacks = false;

    if (line != displayLine || processorRef.currentProgram != displayedProgram)
    {
        displayLine = line;
        displayedProgram = processorRef.currentProgram;
        repaintDisplay();
    }
}

// The display's text is all the editor draws itself that can change: the
// knobs and the chooser repaint themselves. So only the display window is
// repainted, and only when its program or parameter line changed, which
// keeps the idle panel light.
void Editor::repaintDisplay()
{
    const auto& window = panel::displayWindow;
    const float s = static_cast<float>(getWidth()) / panel::width;
    repaint(juce::Rectangle<float>(static_cast<float>(window.x), static_cast<float>(window.y),
                                   static_cast<float>(window.w), static_cast<float>(window.h))
                .transformedBy(juce::AffineTransform::scale(s))
                .getSmallestIntegerContainer());
}

// Shows the processor's program on the chooser and Memory Select without
// loading it again.
void Editor::showProgram()
{
    ignoreCallbacks = true;
    programBox.setSelectedId(processorRef.currentProgram + 1, juce::dontSendNotification);
    memorySelect.setValue(processorRef.currentProgram, juce::dontSendNotification);
    ignoreCallbacks = false;
}

void Editor::showFootnote(const juce::String& text)
{
    if (std::exchange(footnote, text) != text)
        repaintDisplay();
}

void Editor::timerCallback()
{
    showProgram();
    select(selectedId);
}

void Editor::paint(juce::Graphics& g)
{
    g.fillAll(background);
    drawPicture(g);

    const auto w = static_cast<float>(getWidth());
    juce::Graphics::ScopedSaveState unscaled(g);
    g.addTransform(juce::AffineTransform::scale(w / panel::width));
    const juce::String lines[] = { processorRef.getProgramName(processorRef.currentProgram), displayLine,
                                   footnote.isEmpty() ? versionLine : footnote };
    for (std::size_t i = 0; i < std::size(lines); ++i)
    {
        const auto& box = panel::displayLines[i];
        const auto& style = displayStyles[i];
        g.setColour(juce::Colour(style.colour));
        g.setFont(compat::font(style.fontHeight, style.bold));
        g.drawText(lines[i], juce::Rectangle<int>(box.x, box.y, box.w, box.h).toFloat(),
                   juce::Justification::centredLeft, true);
    }
}

// The picture stretched over the panel's width (its height not rounded), on
// the background colour. Drawn into a cached image of the physical size, it is
// copied pixel for pixel on every repaint.
void Editor::drawPicture(juce::Graphics& g)
{
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = juce::roundToInt(static_cast<float>(getWidth()) * pixelScale);
    if (scaledPicture.getWidth() != width)
    {
        const float height = static_cast<float>(width) * panel::height / panel::width;
        scaledPicture = juce::Image(juce::Image::RGB, width, static_cast<int>(std::ceil(height)), false);
        juce::Graphics picture(scaledPicture);
        picture.fillAll(background);
        picture.drawImage(panelImage, { 0.0f, 0.0f, static_cast<float>(width), height },
                          juce::RectanglePlacement::stretchToFit, false);
    }
    g.drawImageTransformed(scaledPicture, juce::AffineTransform::scale(1.0f / pixelScale));
}
