// The audio thread plays without pause while the message thread does all that
// a user, a host and the standalone application do to the processor: edits
// parameters, changes programs, saves and restores the state, opens and closes
// the front panel and presses PANIC. Built with ThreadSanitizer (`./dev tsan`)
// any data race fails the run; in every build the output must stay finite
// and within full scale, and each restored state must be exactly the one saved.
#include "RandomPlayer.h"
#include "SoakChecks.h"

#include "editor/Editor.h"
#include "processor/Processor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's own message loop step (juce_linux_Messaging.cpp); the public loops
// need modal loops, which the shared library leaves off.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int largestBlock = 1024; // frames, at 48 kHz
constexpr int editorOpenEvery = 40, editorOpenFor = 20; // rounds
constexpr int savedStates = 4;
constexpr int defaultRounds = 300;

int rounds()
{
    const char* text = std::getenv("VELTRANE_STRESS_ROUNDS");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : defaultRounds;
}

// Runs the message loop for `milliseconds`: timers fire, asynchronous
// updates arrive.
void runMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

struct AudioThreadResult
{
    long blocks = 0;
    long nonFiniteBlocks = 0;
    float peak = 0.0f;
};

// The audio device's thread: blocks of varying length with random notes,
// legato, pedal and pitch wheel, until the message thread is done and at
// least `minimumBlocks` have been played.
void playUntilDone(Processor& processor, const std::atomic<bool>& messageThreadDone, long minimumBlocks,
                   AudioThreadResult& result)
{
    soak::RandomPlayer player(7);
    juce::AudioBuffer<float> buffer(2, largestBlock);
    juce::MidiBuffer midi;
    while (result.blocks < minimumBlocks || !messageThreadDone.load())
    {
        const int frames = player.uniform(1, largestBlock);
        buffer.setSize(2, frames, false, false, true);
        midi.clear();
        player.addEvents(midi, frames);
        processor.processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
        {
            if (soak::firstNonFinite(buffer.getReadPointer(channel), frames) >= 0)
                ++result.nonFiniteBlocks;
            else
                result.peak = std::max(result.peak, buffer.getMagnitude(channel, 0, frames));
        }
        ++result.blocks;
    }
}

struct SavedState
{
    juce::MemoryBlock data;
    std::vector<float> values;
    int program = 0;
};

// The message thread's side: one round of edits, program and state changes,
// the panel and PANIC. The arpeggiator is switched back on after every round.
class MessageThread
{
public:
    explicit MessageThread(Processor& p) : processor(p) { arpOn(); }

    void round(int index)
    {
        editParameters();
        if (index % 7 == 3)
            changeProgram();
        if (index % 5 == 0)
            save();
        if (index % 5 == 2)
            restore();
        if (random.nextInt(3) == 0)
            panic();
        if (index % editorOpenEvery == 0)
            openEditor();
        else if (index % editorOpenEvery == editorOpenFor)
            editor.reset();
        arpOn();
        runMessages(editor != nullptr ? 3 : 1);
    }

    int restores = 0, wrongRestores = 0, editorsOpened = 0;

private:
    juce::RangedAudioParameter& anyParameter()
    {
        return soak::parameterAt(processor, random.nextInt(parameters::numParameters));
    }

    void arpOn() { parameters::setPlainValue(*processor.apvts.getParameter("arp"), 1.0f); }

    // As a host sets a normalised value, as a user types one, as automation
    // moves plain values, and by the panel's Memory Value knob.
    void editParameters()
    {
        anyParameter().setValueNotifyingHost(random.nextFloat());
        auto& typed = anyParameter();
        typed.setValueNotifyingHost(typed.getValueForText(typed.getText(random.nextFloat(), 32)));
        automation.automate(processor);
        if (editor != nullptr)
            editor->memoryValue.setValue(random.nextFloat(), juce::sendNotificationSync);
    }

    // Through the panel's Memory Select knob or program chooser when it is
    // open, as shown after its latest refresh: a knob turned to the number it
    // already shows changes nothing.
    void changeProgram()
    {
        const int program = random.nextInt(Processor::numPrograms);
        if (editor == nullptr)
        {
            processor.setCurrentProgram(program);
        }
        else
        {
            editor->timerCallback();
            if (random.nextBool())
                editor->memorySelect.setValue(program, juce::sendNotificationSync);
            else
                editor->programBox.setSelectedId(program + 1, juce::sendNotificationSync);
        }
        EXPECT_EQ(processor.getCurrentProgram(), program);
    }

    void save()
    {
        auto& state = saved[static_cast<std::size_t>(saves++ % savedStates)];
        processor.getStateInformation(state.data);
        state.values = parameterValues(processor);
        state.program = processor.currentProgram;
    }

    // One of the last few states saved, at random.
    void restore()
    {
        const auto& state = saved[static_cast<std::size_t>(random.nextInt(std::min(saves, savedStates)))];
        processor.setStateInformation(state.data.getData(), static_cast<int>(state.data.getSize()));
        ++restores;
        if (parameterValues(processor) != state.values || processor.currentProgram != state.program)
            ++wrongRestores;
    }

    void panic()
    {
        if (editor != nullptr)
            editor->panicButton.onClick();
        else
            processor.resetRequested = true;
    }

    // Opens the panel and lets its 20 Hz timer refresh it a few times.
    void openEditor()
    {
        editor.reset(dynamic_cast<Editor*>(processor.createEditor()));
        ASSERT_NE(editor, nullptr);
        ++editorsOpened;
        runMessages(120);
        editor->createComponentSnapshot(editor->getLocalBounds(), true, 0.25f);
    }

    Processor& processor;
    juce::Random random { 11 };
    soak::RandomPlayer automation { 13 };
    std::array<SavedState, savedStates> saved;
    int saves = 0;
    std::unique_ptr<Editor> editor;
};
} // namespace

// This thread is JUCE's message thread (TestMain's initialiser made it so).
TEST(ThreadStress, AudioThreadPlaysWhileTheMessageThreadChangesEverything)
{
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    const int roundCount = rounds();
    Processor processor;
    processor.prepareToPlay(48000.0, largestBlock);
    MessageThread messageThread(processor);

    std::atomic<bool> messageThreadDone { false };
    AudioThreadResult audio;
    std::thread audioThread(playUntilDone, std::ref(processor), std::cref(messageThreadDone), roundCount,
                            std::ref(audio));
    int completedRounds = 0;
    for (; completedRounds < roundCount; ++completedRounds)
        messageThread.round(completedRounds);
    messageThreadDone = true;
    audioThread.join();

    EXPECT_EQ(completedRounds, roundCount);
    EXPECT_GE(audio.blocks, roundCount);
    EXPECT_EQ(audio.nonFiniteBlocks, 0);
    EXPECT_GT(audio.peak, 0.0f) << "nothing was heard";
    EXPECT_LE(audio.peak, 1.0f);
    EXPECT_EQ(messageThread.restores, (roundCount + 2) / 5);
    EXPECT_EQ(messageThread.wrongRestores, 0);
    EXPECT_EQ(messageThread.editorsOpened, (roundCount + editorOpenEvery - 1) / editorOpenEvery);
}
