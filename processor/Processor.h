#pragma once

#include "../engine/Engine.h"
#include "LiveMidi.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

class Processor : public juce::AudioProcessor
{
public:
    Processor();
    ~Processor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    const juce::String getName() const override;
    // The rates the engine plays at; prepareToPlay holds a host's rate to them.
    static constexpr double lowestSampleRate = 8000.0, highestSampleRate = 768000.0;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    static constexpr int numPrograms = 51;

    // Whether processBlock reads a controller on any channel, numbered as
    // VST3 numbers them: 0-127 the MIDI controllers, 128 channel pressure,
    // 129 the pitch wheel. A VST3 host is offered parameters for these alone.
    static bool readsController(int number) noexcept;

    juce::AudioProcessorValueTreeState apvts;
    juce::MidiKeyboardState keyboardState;
    veltrane::Engine engine;
    std::atomic<bool> resetRequested { false };
    int currentProgram = 0;
    // The desktop application's own MIDI (its JACK port and its keys), played
    // with the host's; the plug-ins leave it unset. The application owns it.
    std::atomic<LiveMidi*> liveMidi { nullptr };
    // The audio thread's only view of the parameters, in host order.
    std::array<std::atomic<float>*, parameters::numParameters> rawValues {};

    // The engine's record of the parameters, read again from rawValues only
    // after a parameter has changed. Audio thread only.
    const veltrane::Params& parameterRecord() noexcept;

    // A host's value for parameter `index` (host order, its own units), set on
    // the audio thread, where the parameter's listeners may not be called
    // (they lock): the engine plays it from the next block on, held to the
    // range and steps as the parameter would hold it. The wrapper sets the
    // parameter itself later, on the message thread, which then finds the
    // value already in place.
    void playHostValue(int index, float plainValue) noexcept;

private:
    // Counts parameter changes. The parameter tree calls it after storing the
    // new raw value, so a reader that sees the new count sees the value too.
    struct ChangeCounter : juce::AudioProcessorValueTreeState::Listener
    {
        std::atomic<std::uint32_t> changes { 0 };
        void parameterChanged(const juce::String&, float) override
        {
            changes.fetch_add(1, std::memory_order_release);
        }
    };

    std::array<float, parameters::numParameters> defaultValues {};
    std::array<juce::RangedAudioParameter*, parameters::numParameters> parameterObjects {};
    ChangeCounter changeCounter;
    veltrane::Params record;
    std::uint32_t recordChanges = 0;
    bool recordRead = false;

    veltrane::Params snapshot() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Processor)
};
