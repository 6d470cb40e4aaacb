/*
 * Builds Markdown tables for the manual from a freshly constructed Processor and the printed
 * panel's data: a key that numbers every printed control, a table of each parameter's place, range
 * and default, and one line of character per program. Every table is a header row and rule from
 * header, then one row per item from row. printedName pairs a control's label with the title of
 * the panel section around its position, and throws when either is missing. panelKey and
 * controlsTable both number callouts by counting every printed control in the order of
 * panel::printedControls, so their numbers agree.
 */
#include "ManualData.h"

#include "editor/PrintedPanel.h"
#include "engine/Mixer.h"
#include "processor/Processor.h"

#include <memory>
#include <stdexcept>

namespace manual
{
namespace
{
// Joins the cells into one Markdown table row, with a space on each side of each cell: {"a", "b"}
// gives "| a | b |\n".
std::string row(std::initializer_list<juce::String> cells)
{
    juce::String line = "|";
    for (const auto& cell : cells)
        line << " " << cell << " |";
    return (line + "\n").toStdString();
}

// A header row followed by the rule row Markdown needs under it, one " --- |" per cell: {"No.",
// "Name"} gives "| No. | Name |\n| --- | --- |\n".
std::string header(std::initializer_list<juce::String> cells)
{
    juce::String rule = "|";
    for (std::size_t i = 0; i < cells.size(); ++i)
        rule << " --- |";
    return row(cells) + (rule + "\n").toStdString();
}

// The label a control has on the panel, with its section: "FILTER: FREQUENCY".
juce::String printedName(const panel::PrintedControl& control)
{
    // The panel position comes from the control's id; a control without one makes the table fail
    // instead of printing a blank name.
    const auto* place = panel::placeOf(control.id);
    if (place == nullptr)
        throw std::runtime_error(std::string("no knob for the printed control ") + control.id);
    const auto* section = panel::sectionAt(place->x, place->y);
    if (section == nullptr || section->title == nullptr)
        throw std::runtime_error(std::string("no section around the printed control ") + control.id);
    return juce::String(section->title) + ": " + control.label;
}

// What a value of the parameter reads on the display.
juce::String shown(juce::RangedAudioParameter& parameter, float plainValue)
{
    // getText expects a 0-to-1 value, so the plain value is normalised first; controlsTable passes
    // each range's start and end through here.
    return parameter.getText(parameter.convertTo0to1(plainValue), 0);
}
} // namespace

std::string panelKey()
{
    Processor processor;
    std::string table = header({ "No.", "On the panel", "Control" });
    // Callouts start at 1 and count controls with and without a parameter alike.
    int number = 1;
    for (const auto& printed : panel::printedControls)
    {
        // the Memory knobs belong to no parameter: they edit the one last touched
        const auto* parameter = processor.apvts.getParameter(printed.id);
        const juce::String label(printed.label);
        // A control with no parameter is named "Memory" plus its label with only the first letter
        // kept upper case, so a label "ABC" becomes "Memory Abc".
        table += row({ juce::String(number++), printedName(printed),
                       parameter != nullptr ? parameter->getName(100)
                                            : "Memory " + label.substring(0, 1) + label.substring(1).toLowerCase() });
    }
    // The display's row uses its own callout number, not the running count.
    return table + row({ juce::String(panel::displayCallout), "the display", "program; last control touched and its value; version, or the computer keys in the application" });
}

std::string controlsTable()
{
    Processor processor;
    // Printed controls come first in panel order, then the additional knobs, each paired with the
    // place shown in the table.
    std::vector<std::pair<juce::String, juce::String>> controls; // ID, where
    int number = 1;
    for (const auto& printed : panel::printedControls)
    {
        // The number is taken before the parameter test, so controls without a parameter still use
        // one up and these callouts match panelKey's.
        const int callout = number++;
        if (processor.apvts.getParameter(printed.id) != nullptr)
            controls.emplace_back(printed.id, printedName(printed) + " (" + juce::String(callout) + ")");
    }
    for (const char* id : panel::additionalKnobs)
        controls.emplace_back(id, "Additional controls");
    // Only the count is compared with the number of parameters; a mismatch throws, so the table is
    // not built.
    if (controls.size() != parameters::numParameters)
        throw std::runtime_error("the panel and the additional controls do not hold every parameter once");

    std::string table = header({ "Control", "On the panel", "Range", "Default" });
    for (const auto& [id, where] : controls)
    {
        auto& parameter = *processor.apvts.getParameter(id);
        const auto range = parameter.getNormalisableRange();
        // Choice parameters list every choice in the Range column; others show their range's ends
        // as the display writes them. The default is already a 0-to-1 value, so it goes to getText
        // unconverted.
        const auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&parameter);
        table += row({ parameter.getName(100), where,
                       choice != nullptr ? choice->choices.joinIntoString(", ")
                                         : shown(parameter, range.start) + " to " + shown(parameter, range.end),
                       parameter.getText(parameter.getDefaultValue(), 0) });
    }
    return table;
}

namespace
{
// A program's character in a line: what sounds, the filter, the envelope and
// what moves, from the values the program sets.
juce::String character(Processor& processor)
{
    // value reads a parameter's plain value, text its display text, both as the current program
    // left them.
    const auto value = [&](const char* id) { return processor.apvts.getRawParameterValue(id)->load(); };
    const auto text = [&](const char* id) { return processor.apvts.getParameter(id)->getCurrentValueAsText(); };

    juce::StringArray sources;
    // An oscillator is listed only when its gain from "mix" times its level is above zero, so one
    // mixed fully out or at level zero is left out.
    const auto gains = veltrane::mixerGains(value("mix"));
    if (gains.osc1 * value("level1") > 0.0)
        sources.add(text("wave1") + " " + text("range1"));
    if (gains.osc2 * value("level2") > 0.0)
        sources.add(text("wave2") + " " + text("range2"));
    if (value("sub") > 0.0f)
        sources.add("sub " + text("sub"));
    if (value("noise") > 0.0f)
        sources.add("noise " + text("noise"));
    if (value("ring") > 0.0f)
        sources.add("ring " + text("ring"));
    // With no source above zero the line still starts, as "silent oscillators".
    juce::String line = sources.isEmpty() ? juce::String("silent oscillators") : sources.joinIntoString(" + ");
    if (value("sync") > 0.5f)
        line << ", synced";

    line << "; " << text("filtermode") << " " << text("slope") << " at " << text("cutoff") << " Hz, resonance "
         << text("res") << ", envelope " << text("env") << " oct; ";

    // One envelope case is chosen, tested in order: an attack of 0.05 s or more wins even with
    // zero sustain; otherwise zero sustain means the sound decays, and any other sustain level is
    // named.
    if (value("attack") >= 0.05f)
        line << "swells in " << text("attack") << " s";
    else if (value("sustain") == 0.0f)
        line << "decays away in " << text("decay") << " s";
    else
        line << "sustains at " << text("sustain");
    // LFO and glide are mentioned only when they act: a depth above zero, a glide of 0.05 s or
    // more.
    if (value("lfodepth") > 0.0f)
        line << "; LFO " << text("lfowave") << " " << text("rate") << " Hz to " << text("lfodest");
    if (value("glide") >= 0.05f)
        line << "; glide " << text("glide") << " s";
    if (value("arp") > 0.5f)
        line << "; arpeggiator";
    return line;
}
} // namespace

std::string programsTable()
{
    Processor processor;
    std::string table = header({ "No.", "Name", "Character" });
    for (int program = 0; program < Processor::numPrograms; ++program)
    {
        // Each program is loaded into the same processor in turn before character reads it, so
        // each row describes the program just set; rows count from 0, as setCurrentProgram does.
        processor.setCurrentProgram(program);
        table += row({ juce::String(program), processor.getProgramName(program), character(processor) });
    }
    return table;
}
} // namespace manual
