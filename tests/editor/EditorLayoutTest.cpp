/*
 * Checks the editor's geometry and knob setup. The height is derived from the width whatever
 * height is asked for. Panel knobs sit on the picture, scaled by width / 2048. The fourteen
 * additional knobs fold out in a grid under their labels, and a strip of controls sits below the
 * picture. Positions are compared in editor coordinates through onEditor, because panel knobs live
 * inside panelArea. The last tests check each knob's parameter binding, its double-click default,
 * its rotary sweep and the properties that mark stepped knobs.
 */
#include "EditorFixture.h"

#include "editor/PanelLayout.h"

#include <map>

namespace
{
// The expected height at one width, with the additional controls hidden and shown.
struct Heights
{
    int width;
    int hidden;
    int shown;
};

// Picture height (width x 688 / 2048, truncated) + 48, + 210 with the grid.
// At 1000 the rule gives 383, one below the minimum height, and wins.
const Heights heights[] = { { 1000, 383, 593 }, { 1001, 384, 594 }, { 1440, 531, 741 }, { 1800, 652, 862 } };

juce::Rectangle<float> onEditor(Editor& editor, juce::Component& c)
{
    // Converts c's bounds into the editor's frame, so knobs nested inside panelArea compare
    // against the same origin as direct children.
    return editor.getLocalArea(&c, c.getLocalBounds().toFloat());
}
} // namespace

TEST_F(EditorTest, OpensAt1440By531WithTheControlsHidden)
{
    EXPECT_EQ(editor.getWidth(), 1440);
    EXPECT_EQ(editor.getHeight(), 531);
    EXPECT_FALSE(editor.showAdditional);
    EXPECT_EQ(editor.additionalButton.getButtonText(), "ADDITIONAL CONTROLS");
}

TEST_F(EditorTest, HeightFollowsTheWidthWhateverHeightIsAsked)
{
    for (const auto& h : heights)
    {
        SCOPED_TRACE(h.width);
        // Asking for 100 and for 900, below and above the result, must both be overridden.
        for (const int asked : { 100, 900 })
        {
            editor.setSize(h.width, asked);
            EXPECT_EQ(editor.getHeight(), h.hidden);
        }
        editor.additionalButton.onClick();
        EXPECT_EQ(editor.getHeight(), h.shown);
        EXPECT_EQ(editor.additionalButton.getButtonText(), "HIDE CONTROLS");
        // With the controls shown, an explicit request for 300 still gives the shown height.
        editor.setSize(h.width, 300);
        EXPECT_EQ(editor.getHeight(), h.shown);
        editor.additionalButton.onClick();
        EXPECT_EQ(editor.getHeight(), h.hidden);
        EXPECT_EQ(editor.additionalButton.getButtonText(), "ADDITIONAL CONTROLS");
    }
}

TEST_F(EditorTest, PanelKnobsStayOnThePictureAtEveryWidth)
{
    for (const int width : { 1000, 1440, 1800 })
    {
        editor.setSize(width, 0);
        // The scale from the picture's 2048-wide frame; at 1440 it is 0.703125.
        const float s = static_cast<float>(width) / 2048.0f;
        // The first entries of editor.knobs must follow panel::knobs in order; any further knobs
        // come after them.
        ASSERT_GE(editor.knobs.size(), static_cast<int>(std::size(panel::knobs)));
        for (std::size_t j = 0; j < std::size(panel::knobs); ++j)
        {
            const auto& place = panel::knobs[j];
            SCOPED_TRACE(place.id);
            auto& k = *editor.knobs[static_cast<int>(j)];
            EXPECT_EQ(k.getComponentID(), place.id);
            const auto area = onEditor(editor, k);
            // Positions are compared as floats within 1e-3, so panel knobs are expected to be
            // placed without rounding to whole pixels.
            EXPECT_NEAR(area.getCentreX(), static_cast<float>(place.x) * s, 1e-3);
            EXPECT_NEAR(area.getCentreY(), static_cast<float>(place.y) * s, 1e-3);
            EXPECT_NEAR(area.getWidth(), static_cast<float>(place.size) * s, 1e-3);
            EXPECT_TRUE(k.isVisible());
        }
    }
}

TEST_F(EditorTest, KnobsSitAtTheirPrintedControls)
{
    struct Place
    {
        const char* id;
        float x, y, size;
    };
    // A few rows of the knob table, and the Memory knobs, at width 1440 (s = 0.703125).
    const Place places[] = { { "volume", 120, 205, 104 }, { "detune", 835, 370, 88 },   { "filtermode", 1680, 375, 88 },
                             { "lfodest", 1605, 578, 88 }, { "memorySelect", 1798, 578, 88 }, { "memoryValue", 1940, 578, 88 } };
    const float s = 0.703125f;
    for (const auto& p : places)
    {
        SCOPED_TRACE(p.id);
        // The Memory knobs may be direct children of the editor or children of panelArea, so both
        // are searched.
        auto* c = editor.findChildWithID(p.id) != nullptr ? editor.findChildWithID(p.id)
                                                           : editor.panelArea.findChildWithID(p.id);
        ASSERT_NE(c, nullptr);
        const auto area = onEditor(editor, *c);
        EXPECT_NEAR(area.getCentreX(), p.x * s, 1e-3);
        EXPECT_NEAR(area.getCentreY(), p.y * s, 1e-3);
        EXPECT_NEAR(area.getWidth(), p.size * s, 1e-3);
    }
}

TEST_F(EditorTest, AdditionalKnobsFoldOutInTwoRowsOfSevenUnderTheirNames)
{
    struct Cell
    {
        int width;
        int index; // among the additional knobs
        const char* id;
        const char* name;
        juce::Rectangle<int> knob, label;
    };
    // At 1440 the columns are 205 wide, so column 6 starts at 1230, and the knob is inset (205 -
    // 70) / 2 = 67. The first label row starts at the hidden height, 531, the knob 20 below it,
    // and the second row 100 lower. At 1000 the columns are 142 wide, giving an inset of 36 and a
    // first row at 383.
    const Cell cells[] = {
        { 1440, 0, "mix", "OSC level", { 67, 551, 70, 70 }, { 0, 531, 205, 20 } },
        { 1440, 6, "pwm", "LFO pulse width", { 1297, 551, 70, 70 }, { 1230, 531, 205, 20 } },
        { 1440, 7, "drive", "Drive", { 67, 651, 70, 70 }, { 0, 631, 205, 20 } },
        { 1440, 13, "arp", "Arpeggiator", { 1297, 651, 70, 70 }, { 1230, 631, 205, 20 } },
        // Width 1000: columns 142 wide, knobs centred at 71 in each.
        { 1000, 3, "ring", "Ring modulation", { 462, 403, 70, 70 }, { 426, 383, 142, 20 } },
        { 1000, 11, "slope", "Filter slope", { 604, 503, 70, 70 }, { 568, 483, 142, 20 } },
    };
    // There are fourteen labels, one per additional knob, indexed the same way.
    ASSERT_EQ(editor.labels.size(), 14);
    editor.additionalButton.onClick();
    for (const auto& c : cells)
    {
        SCOPED_TRACE(c.id);
        editor.setSize(c.width, 0);
        auto& k = knob(c.id);
        auto& label = *editor.labels[c.index];
        // Additional knobs are direct children of the editor and carry no true "panel" property,
        // unlike the Memory knobs.
        EXPECT_EQ(k.getParentComponent(), &editor);
        EXPECT_EQ(k.getBounds(), c.knob);
        EXPECT_EQ(label.getBounds(), c.label);
        EXPECT_EQ(label.getText(), c.name);
        EXPECT_TRUE(k.isVisible());
        EXPECT_TRUE(label.isVisible());
        EXPECT_FALSE(k.getProperties()["panel"]);
    }
}

TEST_F(EditorTest, HidingTheControlsAgainKeepsTheirValues)
{
    editor.additionalButton.onClick();
    // The edit is made while the controls are shown; hiding them must keep both the parameter and
    // the knob at 6.5.
    hostSets("drive", 6.5f);
    editor.additionalButton.onClick();
    for (const char* id : panel::additionalKnobs)
        EXPECT_FALSE(knob(id).isVisible()) << id;
    for (auto* label : editor.labels)
        EXPECT_FALSE(label->isVisible());
    EXPECT_FLOAT_EQ(plain("drive"), 6.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(knob("drive").getValue()), 6.5f);
}

TEST_F(EditorTest, StripBelowThePicture)
{
    // At 1440 the picture is 483 high.
    EXPECT_EQ(editor.programBox.getBounds(), juce::Rectangle<int>(14, 493, 380, 28));
    EXPECT_EQ(editor.additionalButton.getBounds(), juce::Rectangle<int>(590, 493, 260, 28));
    EXPECT_EQ(editor.panicButton.getBounds(), juce::Rectangle<int>(1344, 493, 82, 28));
    editor.setSize(1000, 0);
    EXPECT_EQ(editor.programBox.getBounds(), juce::Rectangle<int>(14, 345, 333, 28));
}

TEST_F(EditorTest, KnobsDriveTheirParameters)
{
    struct Case
    {
        const char* id;
        double value;
        const char* text;
    };
    // Setting a knob writes its parameter, and the parameter's own text is checked: wave2 at 3
    // reads "Sine", arp at 1 reads "Arp up 1/16".
    const Case cases[] = { { "cutoff", 440.0, "440" }, { "wave2", 3.0, "Sine" }, { "arp", 1.0, "Arp up 1/16" } };
    for (const auto& c : cases)
    {
        knob(c.id).setValue(c.value, juce::sendNotificationSync);
        EXPECT_EQ(parameter(c.id).getCurrentValueAsText(), c.text) << c.id;
    }
}

TEST_F(EditorTest, KnobsResetToTheirDefaultOnDoubleClick)
{
    for (const char* id : { "cutoff", "volume", "lfodest", "tempo" })
    {
        auto& p = parameter(id);
        EXPECT_TRUE(knob(id).isDoubleClickReturnEnabled());
        // The knob's double-click value is the parameter's default converted to a plain value; for
        // cutoff that is 1800, matching the table.
        EXPECT_DOUBLE_EQ(knob(id).getDoubleClickReturnValue(), p.convertFrom0to1(p.getDefaultValue())) << id;
    }
    EXPECT_DOUBLE_EQ(knob("cutoff").getDoubleClickReturnValue(), 1800.0);
}

// Sweeps are centred on straight up, taken as a full turn (JUCE wants angles
// of at least 0): the three-way switches a half circle, the others 0.76 pi
// either side, the Memory knobs 2.4 radians either side.
TEST_F(EditorTest, KnobsSweepAroundStraightUp)
{
    const float pi = juce::MathConstants<float>::pi;
    // With up at 2 pi, the start angle stays non-negative: 0.76 pi gives a sweep from 1.24 pi to
    // 2.76 pi, and pi / 2 gives one from 1.5 pi to 2.5 pi.
    const float up = 2.0f * pi;
    auto expectSweep = [&](juce::Slider& k, float sweep) {
        const auto rotary = k.getRotaryParameters();
        EXPECT_FLOAT_EQ(rotary.startAngleRadians, up - sweep) << k.getComponentID();
        EXPECT_FLOAT_EQ(rotary.endAngleRadians, up + sweep) << k.getComponentID();
        EXPECT_TRUE(rotary.stopAtEnd);
    };
    for (auto* k : editor.knobs)
    {
        // filtermode and lfodest are the two knobs whose range runs over three values, 0..2.
        const bool threeWay = k->getComponentID() == "filtermode" || k->getComponentID() == "lfodest";
        expectSweep(*k, threeWay ? pi / 2.0f : 0.76f * pi);
    }
    expectSweep(editor.memorySelect, 2.4f);
    expectSweep(editor.memoryValue, 2.4f);
}

TEST_F(EditorTest, OnlyTheWaveformAndRangeKnobsStep)
{
    // Each stepped knob must have exactly its listed property set and the other two unset. Every
    // other knob must have none of the three set.
    const std::map<juce::String, juce::String> stepped { { "wave1", "wave" }, { "wave2", "wave" },
                                                         { "range1", "range" }, { "range2", "range" },
                                                         { "lfowave", "lfoWave" } };
    for (auto* k : editor.knobs)
    {
        const auto id = k->getComponentID();
        const auto it = stepped.find(id);
        for (const char* property : { "wave", "range", "lfoWave" })
        {
            const bool expected = it != stepped.end() && it->second == property;
            EXPECT_EQ(static_cast<bool>(k->getProperties()[property]), expected) << id << " " << property;
        }
    }
    for (auto* memory : { &editor.memorySelect, &editor.memoryValue })
    {
        // The Memory knobs carry only the "panel" property.
        EXPECT_TRUE(memory->getProperties()["panel"]);
        EXPECT_EQ(memory->getProperties().size(), 1);
    }
}
