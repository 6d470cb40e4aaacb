#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE wants its message manager and singletons alive while processors and
// editors exist; one initialiser spans the whole run.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
