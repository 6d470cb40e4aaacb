/*
 * Checks the editor's display line and its two Memory knobs using the EditorTest fixture. Hovering
 * over, focusing or clicking a knob selects it, Memory Value then edits the selected parameter,
 * and Memory Select and programBox load programs. The tests call listener, mouse and timer methods
 * directly and synchronously instead of running a message loop, so each effect is visible on the
 * next line. Repeated timerCallback calls stand in for ticks, to show that the display follows the
 * host without writing values back.
 */
#include "EditorFixture.h"

namespace
{
// Counts the change gestures a host would see, per parameter index.
struct GestureLog : juce::AudioProcessorListener
{
    // Kept in arrival order, so a comparison checks both the order and the parameter index.
    std::vector<std::pair<int, bool>> events; // index, begin

    // Value and change notifications are ignored; only gesture begin and end are logged.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.emplace_back(index, true);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.emplace_back(index, false);
    }
};
} // namespace

TEST_F(EditorTest, OpensShowingTheFilterFrequency)
{
    EXPECT_EQ(editor.selectedId, "cutoff");
    EXPECT_EQ(editor.displayLine, "Filter Hz : 1800");
    // 1800 Hz sits at 0.4997 of the skewed range; the knob's step is 0.001.
    EXPECT_NEAR(editor.memoryValue.getValue(), 0.4997, 0.0005);
    EXPECT_EQ(editor.memorySelect.getValue(), 0.0);
    EXPECT_EQ(editor.programBox.getSelectedId(), 1);
    EXPECT_EQ(editor.getTimerInterval(), 50);
}

TEST_F(EditorTest, KnobsExplainThemselves)
{
    EXPECT_EQ(knob("cutoff").getName(), "Filter Hz");
    EXPECT_EQ(knob("cutoff").getTooltip(),
              "Filter Hz | Drag vertically, Shift for fine adjustment, double-click to reset");
    EXPECT_EQ(knob("arp").getTooltip(),
              "Arpeggiator | Drag vertically, Shift for fine adjustment, double-click to reset");

    auto& select = editor.memorySelect;
    EXPECT_EQ(select.getComponentID(), "memorySelect");
    EXPECT_EQ(select.getTooltip(), "Choose Init or one of the 50 ROM blocks");
    EXPECT_EQ(select.getRange(), juce::Range<double>(0.0, 50.0));
    EXPECT_EQ(select.getInterval(), 1.0);
    EXPECT_FALSE(select.isDoubleClickReturnEnabled());

    auto& value = editor.memoryValue;
    EXPECT_EQ(value.getComponentID(), "memoryValue");
    EXPECT_EQ(value.getTooltip(), "Edit the last selected parameter shown in the display");
    EXPECT_EQ(value.getRange(), juce::Range<double>(0.0, 1.0));
    EXPECT_EQ(value.getInterval(), 0.001);
    EXPECT_FALSE(value.isDoubleClickReturnEnabled());
}

TEST_F(EditorTest, PointingAtAKnobSelectsIt)
{
    knob("res").mouseEnter(mouseEventOn(knob("res")));
    EXPECT_EQ(editor.selectedId, "res");
    EXPECT_EQ(editor.displayLine, "Resonance : 0.250");
    EXPECT_DOUBLE_EQ(editor.memoryValue.getValue(), 0.25);

    // Memory Value now edits resonance.
    editor.memoryValue.setValue(0.75, juce::sendNotificationSync);
    // Resonance spans 0..1 linearly, so Memory Value 0.75 gives plain 0.75. Cutoff keeps 1800,
    // showing that only the selected parameter is written.
    EXPECT_FLOAT_EQ(plain("res"), 0.75f);
    EXPECT_FLOAT_EQ(plain("cutoff"), 1800.0f);
    EXPECT_EQ(editor.displayLine, "Resonance : 0.750");
}

TEST_F(EditorTest, FocusingOrClickingAKnobSelectsIt)
{
    knob("lfowave").focusGained(juce::Component::focusChangedByTabKey);
    EXPECT_EQ(editor.displayLine, "LFO waveform : Sine");

    auto& tempo = knob("tempo");
    const auto e = mouseEventOn(tempo);
    tempo.mouseDown(e);
    tempo.mouseUp(e);
    EXPECT_EQ(editor.displayLine, "Arp tempo BPM : 120");
}

TEST_F(EditorTest, TouchingTheMemoryKnobsKeepsTheSelection)
{
    knob("decay").mouseEnter(mouseEventOn(knob("decay")));
    for (auto* memory : { &editor.memorySelect, &editor.memoryValue })
    {
        memory->mouseEnter(mouseEventOn(*memory));
        memory->focusGained(juce::Component::focusChangedDirectly);
    }
    EXPECT_EQ(editor.selectedId, "decay");
}

TEST_F(EditorTest, TheDisplayFollowsTheSelectedParameterOnly)
{
    hostSets("cutoff", 440.0f);
    EXPECT_EQ(editor.displayLine, "Filter Hz : 440");
    // Memory Value shows the normalised value on its 0.001 grid, hence the tolerance of half a
    // step.
    EXPECT_NEAR(editor.memoryValue.getValue(), parameter("cutoff").getValue(), 0.0005);

    hostSets("res", 0.9f);
    // A change to an unselected parameter followed by a tick leaves the display on cutoff.
    editor.timerCallback();
    EXPECT_EQ(editor.displayLine, "Filter Hz : 440");
}

TEST_F(EditorTest, ShowingAValueNeverWritesItBack)
{
    // 441 Hz is not on Memory Value's 0.001 grid: a write-back would move it.
    hostSets("cutoff", 441.0f);
    // Several ticks give any snapping write-back repeated chances to move the value.
    for (int tick = 0; tick < 3; ++tick)
        editor.timerCallback();
    EXPECT_FLOAT_EQ(plain("cutoff"), 441.0f);
    EXPECT_EQ(editor.displayLine, "Filter Hz : 441");
}

TEST_F(EditorTest, MemoryValueStepsAChoiceThroughItsChoices)
{
    struct Step
    {
        double turnedTo;
        double shows;
        const char* text;
    };
    // Filter mode has three choices over 0..2. Each Memory Value setting is doubled and rounded to
    // the nearest choice: 0.2 gives 0.4, which rounds to 0 (BP); 0.3 gives 0.6, which rounds to 1
    // (LP); 0.8 gives 1.6, which rounds to 2 (HP); 0.74 gives 1.48, which rounds back to 1 (LP).
    // Memory Value then shows the choice divided by 2.
    const Step steps[] = { { 0.2, 0.0, "BP" }, { 0.3, 0.5, "LP" }, { 0.8, 1.0, "HP" }, { 0.74, 0.5, "LP" },
                           { 0.1, 0.0, "BP" } };
    knob("filtermode").mouseEnter(mouseEventOn(knob("filtermode")));
    for (const auto& step : steps)
    {
        editor.memoryValue.setValue(step.turnedTo, juce::sendNotificationSync);
        EXPECT_EQ(editor.displayLine, juce::String("Filter mode : ") + step.text);
        EXPECT_DOUBLE_EQ(editor.memoryValue.getValue(), step.shows);
        // The panel knob shows the plain value, twice what Memory Value shows.
        EXPECT_DOUBLE_EQ(knob("filtermode").getValue(), step.shows * 2.0);
    }
}

TEST_F(EditorTest, ADragOfMemoryValueIsOneGestureOnTheSelectedParameter)
{
    GestureLog log;
    processor.addListener(&log);
    knob("sustain").mouseEnter(mouseEventOn(knob("sustain")));
    const auto e = mouseEventOn(editor.memoryValue);
    // A press and release with no drag still has to produce exactly one begin and one end on the
    // selected parameter's index.
    editor.memoryValue.mouseDown(e);
    editor.memoryValue.mouseUp(e);
    // log is local while the fixture's processor outlives it, so it is removed before it goes out
    // of scope.
    processor.removeListener(&log);

    const int sustain = parameter("sustain").getParameterIndex();
    const std::vector<std::pair<int, bool>> expected { { sustain, true }, { sustain, false } };
    EXPECT_EQ(log.events, expected);
}

TEST_F(EditorTest, MemorySelectLoadsEachProgramItTakes)
{
    // Every program, the ROM blocks included, puts the output gain back to 0.22.
    knob("volume").mouseEnter(mouseEventOn(knob("volume")));
    // The order jumps back and forth and includes 0 and 50, both ends of Memory Select's range.
    for (const int program : { 7, 1, 50, 0 })
    {
        hostSets("volume", 0.9f); // an edit that loading discards
        EXPECT_EQ(editor.displayLine, "Output gain : 0.900");
        editor.memorySelect.setValue(program, juce::sendNotificationSync);
        EXPECT_EQ(processor.currentProgram, program);
        // programBox ids are the program number plus 1, because JUCE ComboBox ids must be nonzero.
        EXPECT_EQ(editor.programBox.getSelectedId(), program + 1);
        EXPECT_FLOAT_EQ(plain("volume"), 0.22f);
        EXPECT_EQ(editor.displayLine, "Output gain : 0.220");
    }
}

TEST_F(EditorTest, ProgramChooserListsAndLoadsEveryProgram)
{
    // There are 51 items, Init and the 50 ROM blocks, each with id equal to its index plus 1.
    ASSERT_EQ(editor.programBox.getNumItems(), 51);
    EXPECT_EQ(editor.programBox.getItemText(0), "Research Init");
    EXPECT_EQ(editor.programBox.getItemText(1), "ROM block 00 (approx.)");
    EXPECT_EQ(editor.programBox.getItemText(50), "ROM block 49 (approx.)");
    EXPECT_EQ(editor.programBox.getItemId(50), 51);

    editor.programBox.setSelectedId(51, juce::sendNotificationSync);
    EXPECT_EQ(processor.currentProgram, 50);
    EXPECT_EQ(editor.memorySelect.getValue(), 0.0); // follows on the next tick
    editor.timerCallback();
    EXPECT_EQ(editor.memorySelect.getValue(), 50.0);

    hostSets("cutoff", 300.0f);
    // Id 1 is program 0. Loading it brings cutoff back from 300 to its default of 1800.
    editor.programBox.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(processor.currentProgram, 0);
    EXPECT_FLOAT_EQ(plain("cutoff"), 1800.0f);
}

TEST_F(EditorTest, TheTimerShowsAProgramChangedElsewhereWithoutLoadingItAgain)
{
    processor.setCurrentProgram(7);      // a host
    hostSets("cutoff", 300.0f);          // then an edit
    editor.timerCallback();
    // The tick shows program 7 in both controls without reloading it, so the later cutoff edit of
    // 300 survives.
    EXPECT_EQ(editor.programBox.getSelectedId(), 8);
    EXPECT_EQ(editor.memorySelect.getValue(), 7.0);
    EXPECT_FLOAT_EQ(plain("cutoff"), 300.0f);
    EXPECT_EQ(editor.displayLine, "Filter Hz : 300");

    // Writing the field directly, without going through setCurrentProgram, is still picked up on
    // the next tick.
    processor.currentProgram = 12;       // a restored state
    editor.timerCallback();
    EXPECT_EQ(editor.programBox.getSelectedId(), 13);
    EXPECT_EQ(editor.memorySelect.getValue(), 12.0);
    EXPECT_FLOAT_EQ(plain("cutoff"), 300.0f);
}

TEST_F(EditorTest, PanicAsksTheAudioThreadForOneReset)
{
    // Two clicks before the audio thread runs leave one pending flag: the first exchange reads
    // true and clears it, and the flag then reads false.
    editor.panicButton.onClick();
    editor.panicButton.onClick();
    EXPECT_TRUE(processor.resetRequested.exchange(false));
    EXPECT_FALSE(processor.resetRequested.load());
}

TEST_F(EditorTest, ProcessorCreatesThePanel)
{
    // createEditor hands over ownership. unique_ptr deletes this second editor, while the
    // fixture's own editor stays alive alongside it.
    std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditor());
    EXPECT_NE(dynamic_cast<Editor*>(created.get()), nullptr);
}
