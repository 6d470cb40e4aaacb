/*
 * Starts JUCE, lets SIGINT and SIGTERM stop a render, and runs the arguments.
 */
#include "RenderTool.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    render::stopRendersOnSignals();
    return render::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
