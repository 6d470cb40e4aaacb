#include "Processor.h"

#include "../editor/Editor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

Processor::Processor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, juce::Identifier("VeltraneLab"), layout())
{
    const auto& ids = parameters::ids();
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        rawValues[i] = apvts.getRawParameterValue(ids[i]);
        defaultValues[i] = rawValues[i]->load();
    }
    engine.setMathForm(veltrane::MathForm::fast);
}

Processor::~Processor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout Processor::layout() { return parameters::createLayout(); }

const juce::String Processor::getName() const { return "Veltrane"; }
double Processor::getTailLengthSeconds() const { return 10.0; }
bool Processor::acceptsMidi() const { return true; }
bool Processor::producesMidi() const { return false; }
bool Processor::isMidiEffect() const { return false; }
bool Processor::hasEditor() const { return true; }
juce::AudioProcessorEditor* Processor::createEditor() { return new Editor(*this); }
int Processor::getNumPrograms() { return numPrograms; }
int Processor::getCurrentProgram() { return currentProgram; }
void Processor::changeProgramName(int, const juce::String&) {}

void Processor::prepareToPlay(double sampleRate, int) { engine.prepare(sampleRate); }

void Processor::releaseResources()
{
    engine.reset();
    keyboardState.reset();
}

bool Processor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainInputChannelSet().size() == 0;
}

veltrane::Params Processor::snapshot() const noexcept
{
    // A host can set a parameter to NaN, which no range clamps: such a value
    // counts as missing, as it does in a saved state, and the parameter's
    // default plays instead.
    veltrane::Params p;
    for (std::size_t i = 0; i < rawValues.size(); ++i)
    {
        const float value = rawValues[i]->load();
        parameters::fieldWriter(static_cast<int>(i))(p, std::isnan(value) ? defaultValues[i] : value);
    }
    return p;
}

void Processor::dispatch(const juce::MidiMessage& m) noexcept
{
    if (m.isNoteOn(false))
        engine.noteOn(m.getNoteNumber(), m.getVelocity());
    else if (m.isNoteOff(true))
        engine.noteOff(m.getNoteNumber());
    else if (m.isAllSoundOff())
        engine.reset();
    else if (m.isAllNotesOff())
        engine.allNotesOff();
    else if (m.isPitchWheel())
        engine.setPitchBend((m.getPitchWheelValue() - 8192) / 8192.0 * 2.0);
    else if (m.isController() && m.getControllerNumber() == 64)
        engine.setSustain(m.getControllerValue() > 63);
}

void Processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (resetRequested.exchange(false))
    {
        engine.reset();
        keyboardState.reset();
    }

    buffer.clear();
    const int numSamples = buffer.getNumSamples();
    keyboardState.processNextMidiBuffer(midi, 0, numSamples, true);

    veltrane::Params p = snapshot();
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm())
                p.tempo = static_cast<float>(*bpm);

    if (numSamples > 0)
    {
        float* left = buffer.getWritePointer(0);
        float* right = buffer.getWritePointer(1);
        auto event = midi.cbegin();
        const auto end = midi.cend();
        // the frames between two event positions render as one run
        for (int frame = 0; frame < numSamples;)
        {
            for (; event != end && (*event).samplePosition <= frame; ++event)
                dispatch((*event).getMessage());
            const int next = event == end ? numSamples : std::min((*event).samplePosition, numSamples);
            engine.render(p, left + frame, right + frame, next - frame);
            frame = next;
        }
    }
    midi.clear();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new Processor(); }
