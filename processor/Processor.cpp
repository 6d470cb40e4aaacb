#include "Processor.h"

#include "../editor/Editor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

Processor::Processor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, juce::Identifier("VeltraneLab"), layout())
{
    const auto& ids = parameters::ids();
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        rawValues[i] = apvts.getRawParameterValue(ids[i]);
        parameterObjects[i] = apvts.getParameter(ids[i]);
        defaultValues[i] = rawValues[i]->load();
        apvts.addParameterListener(ids[i], &changeCounter);
    }
    engine.setMathForm(veltrane::MathForm::fast);
}

Processor::~Processor()
{
    for (const char* id : parameters::ids())
        apvts.removeParameterListener(id, &changeCounter);
}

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

void Processor::prepareToPlay(double sampleRate, int)
{
    // A host may announce any rate. The engine sizes its delay line and sets its
    // filters from it, so a rate no audio has (NaN, zero, negative) keeps the
    // engine's last one, and others are held to the rates it is made for: no
    // delay line of gigabytes, no filter past its design.
    engine.prepare(sampleRate > 0.0 ? std::clamp(sampleRate, lowestSampleRate, highestSampleRate) : engine.sampleRate);
}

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

const veltrane::Params& Processor::parameterRecord() noexcept
{
    // the count is read before the values: a change made while they are read
    // leaves a newer count for the next block to find
    const std::uint32_t changes = changeCounter.changes.load(std::memory_order_acquire);
    if (!recordRead || changes != recordChanges)
    {
        record = snapshot();
        recordChanges = changes;
        recordRead = true;
    }
    return record;
}

void Processor::playHostValue(int index, float plainValue) noexcept
{
    // The parameter takes a normalised value and holds it snapped to its
    // range; the value tree reads that back through the range once more.
    const auto& parameter = *parameterObjects[static_cast<std::size_t>(index)];
    const auto held = [&parameter](float value) { return parameter.convertFrom0to1(parameter.convertTo0to1(value)); };
    rawValues[static_cast<std::size_t>(index)]->store(held(held(plainValue)));
    changeCounter.changes.fetch_add(1, std::memory_order_release);
}

namespace
{
// Events are read from the buffer's own bytes, never through a juce::MidiMessage:
// building one would allocate for a long system-exclusive message and read
// bytes that a truncated message never had. Every message the instrument
// answers is a channel message of three bytes, so a shorter one is ignored,
// as are system messages, system-exclusive data of any length and a stray data
// byte in first place. The channel is ignored too. The data bytes are taken
// as stored: the buffer does not hold them to 7 bits, and a note number above
// 127 that this lets through is ignored by the engine.
const juce::uint8* threeByteChannelMessage(const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes > 0 && LiveMidi::isChannelMessage(event.data, static_cast<std::size_t>(event.numBytes))
               ? event.data
               : nullptr;
}

enum Controller : int
{
    sustainPedal = 64,
    allSoundOff = 120,
    allNotesOff = 123,
    pitchWheel = 129 // VST3's number for it; MIDI sends it as a message of its own
};

void dispatch(veltrane::Engine& engine, const juce::MidiMessageMetadata& event) noexcept
{
    const auto* m = threeByteChannelMessage(event);
    if (m == nullptr)
        return;
    switch (m[0] >> 4)
    {
    case 0x9: // a note-on of velocity 0 is a note-off
        if (m[2] != 0)
        {
            engine.noteOn(m[1], m[2]);
            break;
        }
        [[fallthrough]];
    case 0x8:
        engine.noteOff(m[1]);
        break;
    case 0xb:
        if (m[1] == allSoundOff)
            engine.reset();
        else if (m[1] == allNotesOff)
            engine.allNotesOff();
        else if (m[1] == sustainPedal)
            engine.setSustain(m[2] > 63);
        break;
    case 0xe: // pitch wheel: a 14-bit value, 8192 in the middle, two semitones each way
        engine.setPitchBend(((m[1] | m[2] << 7) - 8192) / 8192.0 * 2.0);
        break;
    default:
        break;
    }
}

// The keyboard state learns every note-on, note-off and all-notes-off from a
// message built on the stack from the event's three bytes. Its notes are
// written only here while audio runs (the application's own keys reach it
// through LiveMidi, not through the keyboard state), so they are recorded
// without its lock.
// Walks one buffer's events in order.
struct EventCursor
{
    explicit EventCursor(const juce::MidiBuffer& events) : at(events.cbegin()), end(events.cend()) {}

    bool done() const noexcept { return at == end; }
    int position() const noexcept { return done() ? INT_MAX : (*at).samplePosition; }
    juce::MidiMessageMetadata take() noexcept { return *at++; }

    juce::MidiBufferIterator at, end;
};

// The cursor whose next event comes first, the first one at a tie; none when both are done.
EventCursor* earlier(EventCursor& first, EventCursor& second) noexcept
{
    if (first.done())
        return second.done() ? nullptr : &second;
    return second.done() || first.position() <= second.position() ? &first : &second;
}

const juce::MidiBuffer noEvents;

void recordKeys(juce::MidiKeyboardState& keys, const juce::MidiMessageMetadata& event)
{
    const auto* m = threeByteChannelMessage(event);
    if (m == nullptr)
        return;
    const int kind = m[0] >> 4;
    if (kind == 0x8 || kind == 0x9 || (kind == 0xb && m[1] == allNotesOff))
        keys.processNextMidiEvent(juce::MidiMessage(m[0], m[1], m[2]));
}
} // namespace

bool Processor::readsController(int number) noexcept
{
    return number == sustainPedal || number == allSoundOff || number == allNotesOff || number == pitchWheel;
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
    auto* live = liveMidi.load(std::memory_order_acquire);
    const auto& liveEvents = live != nullptr ? live->nextBlock(numSamples) : noEvents;
    for (const juce::MidiBuffer* events : { &std::as_const(midi), &liveEvents })
        for (const auto event : *events)
            recordKeys(keyboardState, event);

    veltrane::Params p = parameterRecord();
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm())
                p.tempo = static_cast<float>(*bpm);

    // A device with a single output (a mono card, a JACK server with one
    // playback port) hands over one channel: it gets the voice written into
    // it twice rather than a write past the buffer; with none, nothing plays.
    if (numSamples > 0 && buffer.getNumChannels() > 0)
    {
        float* left = buffer.getWritePointer(0);
        float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : left;
        // the host's events and the application's, in time order (the
        // host's first at the same frame); the frames between two event
        // positions render as one run
        EventCursor hostEvent { midi }, liveEvent { liveEvents };
        for (int frame = 0; frame < numSamples;)
        {
            for (auto* next = earlier(hostEvent, liveEvent); next != nullptr && next->position() <= frame;
                 next = earlier(hostEvent, liveEvent))
                dispatch(engine, next->take());
            const int next = std::min({ hostEvent.position(), liveEvent.position(), numSamples });
            engine.render(p, left + frame, right + frame, next - frame);
            frame = next;
        }
    }
    midi.clear();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new Processor(); }
