// veltrane-state encode [--program N] [--set ID=VALUE]...
//     Prints the saved state of a processor set to program N (0 by default)
//     and then edited, in JUCE's base-64 form (the settings file's "filterState").
// veltrane-state --version
//     Prints the version.
// veltrane-state decode FILE
//     Reads the "filterState" of a settings file, or a state file as saved from
//     the Options menu, and prints "program N" and one "ID VALUE" line per
//     parameter in host order. Exits with 1 when FILE holds no saved state.
#include "processor/Processor.h"
#include "processor/State.h"

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: veltrane-state encode [--program N] [--set ID=VALUE]...\n"
                 "       veltrane-state decode SETTINGS-OR-STATE-FILE\n"
                 "       veltrane-state --version\n";
    return 2;
}

int encode(const juce::StringArray& args)
{
    Processor processor;
    for (int i = 0; i < args.size(); i += 2)
    {
        if (i + 1 == args.size())
            return usage();
        const auto& option = args[i];
        const auto& value = args[i + 1];
        if (option == "--program" && value.getIntValue() >= 0 && value.getIntValue() < Processor::numPrograms)
        {
            processor.setCurrentProgram(value.getIntValue());
            continue;
        }
        auto* parameter = processor.apvts.getParameter(value.upToFirstOccurrenceOf("=", false, false));
        if (option != "--set" || parameter == nullptr)
            return usage();
        const float plainValue = value.fromFirstOccurrenceOf("=", false, false).getFloatValue();
        parameters::setPlainValue(*parameter, plainValue);
    }
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    std::cout << state.toBase64Encoding() << '\n';
    return 0;
}

// The settings file's "filterState" when the file is a settings file, else
// the file's bytes.
juce::MemoryBlock savedState(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    if (const auto settings = juce::parseXMLIfTagMatches(bytes.toString(), "PROPERTIES"))
    {
        juce::MemoryBlock state;
        if (const auto* entry = settings->getChildByAttribute("name", "filterState"))
            state.fromBase64Encoding(entry->getStringAttribute("val"));
        return state;
    }
    return bytes;
}

int decode(const juce::File& file)
{
    const auto state = savedState(file);
    Processor processor;
    const auto size = static_cast<int>(state.getSize());
    if (state::readSavedState(state.getData(), size, processor.apvts.state.getType()) == nullptr)
    {
        std::cerr << file.getFullPathName() << ": no saved Veltrane state\n";
        return 1;
    }
    processor.setStateInformation(state.getData(), size);
    std::cout << "program " << processor.getCurrentProgram() << '\n' << state::describeParameters(processor);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args(argv + 1, argc - 1);
    const auto command = args[0];
    args.remove(0);
    if (command == "--version" && args.isEmpty())
    {
        std::cout << "veltrane-state " << JucePlugin_VersionString << '\n';
        return 0;
    }
    if (command == "encode")
        return encode(args);
    if (command == "decode" && args.size() == 1)
        return decode(juce::File::getCurrentWorkingDirectory().getChildFile(args[0]));
    return usage();
}
