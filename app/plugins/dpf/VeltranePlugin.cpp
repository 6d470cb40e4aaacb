// The DPF plug-in: a thin wrapper that owns our JUCE processor and forwards
// to it the host's parameters (described from the processor's own parameter
// objects), MIDI at its frames, audio blocks and the saved state.
#include "DistrhoPlugin.hpp"

// JUCE's message thread, each system's way (linux/, windows/): timers, the
// parameter tree and the panel need one.
#include "JuceMessageLoop.h"

#include "PanelAccess.h"
#include "processor/Processor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

START_NAMESPACE_DISTRHO

namespace
{
// The key of the one state: JUCE's LV2 named its property so, and the value
// is what it stored there, the saved state in JUCE's base-64 form.
constexpr const char* stateKey = "StateString";

// Our parameter names end in their unit where they have one; hosts show it
// beside the value (LV2 has a unit of its own for each of these).
struct NameEnding
{
    const char* ending;
    const char* unit;
};
constexpr NameEnding unitsByNameEnding[] = {
    { " Hz", "Hz" },         { " sec", "s" },          { " cents", "cents" },
    { " semitones", "semitones" }, { " octaves", "octaves" }, { " BPM", "BPM" },
};

const char* unitOf(const juce::String& name)
{
    for (const auto& [ending, unit] : unitsByNameEnding)
        if (name.endsWith(ending))
            return unit;
    return "";
}

// The tempo of the host's transport, when it has one, for the arpeggiator.
class TransportTempo final : public juce::AudioPlayHead
{
public:
    explicit TransportTempo(const TimePosition& positionIn) : position(positionIn) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (position.bbt.valid)
            info.setBpm(position.bbt.beatsPerMinute);
        return info;
    }

private:
    const TimePosition& position;
};

// JUCE, its message thread and the processor, torn down together while
// that thread is held still (see ~VeltranePlugin).
struct Instrument final : private juce::Timer
{
    Instrument()
    {
        // Channel messages of three bytes at most: the most the buffer holds at once.
        midi.ensureSize(maxEventsPerBlock * (sizeof(juce::int32) + sizeof(juce::uint16) + 3));
        startTimerHz(30);
    }
    ~Instrument() override { stopTimer(); }

    // Audio thread: a host's edit, played at once and handed to the
    // parameter on the message thread.
    void setFromHost(int index, float value) noexcept
    {
        processor.playHostValue(index, value);
        auto& edit = hostEdits[static_cast<std::size_t>(index)];
        edit.value.store(value, std::memory_order_relaxed);
        edit.pending.store(true, std::memory_order_release);
    }

    // Message thread (or with it held still): the parameters take the host's
    // edits, so the panel and the parameter tree follow. Taken before a
    // program or a state is loaded too, which then supersedes them, where
    // taken later they would land on top of it.
    void takeHostEdits()
    {
        const juce::ScopedValueSetter<bool> fromHost(applyingHostChanges, true);
        for (std::size_t i = 0; i < hostEdits.size(); ++i)
            if (hostEdits[i].pending.exchange(false, std::memory_order_acquire))
                parameters::setPlainValue(*processor.apvts.getParameter(parameters::ids()[i]),
                                          hostEdits[i].value.load(std::memory_order_relaxed));
    }

    void timerCallback() override { takeHostEdits(); }

    static constexpr int maxEventsPerBlock = 2048;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PluginMessageThread messageThread;
    Processor processor;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> output;

    struct HostEdit
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> pending { false };
    };
    std::array<HostEdit, parameters::numParameters> hostEdits;
    // While the host's edits, state or program reach the parameters (see PanelAccess).
    bool applyingHostChanges = false;
};
} // namespace

class VeltranePlugin final : public Plugin, public PanelAccess
{
public:
    VeltranePlugin() : Plugin(parameters::numParameters, programCount, 1), instrument(std::make_unique<Instrument>())
    {
        processor().setPlayHead(&tempo);
    }

    ~VeltranePlugin() override
    {
        // The processor's timers run on JUCE's message thread, not the
        // host's: hold that thread still while they go away. JUCE and the
        // thread outlive the lock, so the last instance stops them after it.
        const juce::ScopedJuceInitialiser_GUI keepJuce;
        [[maybe_unused]] const PluginMessageThread keepMessageThread;
        const juce::MessageManagerLock lock;
        instrument.reset();
    }

    Processor& panelProcessor() noexcept override { return processor(); }
    bool applyingHostChanges() const noexcept override { return instrument->applyingHostChanges; }

protected:
    const char* getLabel() const override { return "Veltrane"; }
    const char* getDescription() const override { return "Monophonic bass synthesizer"; }
    const char* getMaker() const override { return "Veltrane"; }
    const char* getHomePage() const override { return "https://veltrane.dev"; }
    const char* getLicense() const override { return "GPL-3.0-or-later"; }
    uint32_t getVersion() const override { return d_version(VELTRANE_VERSION_MAJOR, VELTRANE_VERSION_MINOR, VELTRANE_VERSION_PATCH); }
    int64_t getUniqueId() const override { return d_cconst('V', 'l', 't', '1'); }

    void initAudioPort(bool input, uint32_t index, AudioPort& port) override
    {
        port.groupId = kPortGroupStereo;
        Plugin::initAudioPort(input, index, port);
    }

    void initParameter(uint32_t index, Parameter& parameter) override
    {
        const auto* id = parameters::ids()[index];
        auto& described = *processor().apvts.getParameter(id);
        const auto& range = described.getNormalisableRange();
        const auto name = described.getName(100);
        parameter.symbol = id;
        parameter.name = name.toRawUTF8();
        parameter.unit = unitOf(name);
        parameter.hints = kParameterIsAutomatable;
        const auto& description = parameters::hostDescription(static_cast<int>(index));
        parameter.ranges = ParameterRanges(description.defaultValue, range.start, range.end);
        if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&described))
        {
            parameter.hints |= kParameterIsInteger;
            if (description.isSwitch)
                parameter.hints |= kParameterIsBoolean;
            const auto& names = choice->choices;
            auto& values = parameter.enumValues;
            values.count = static_cast<uint8_t>(names.size());
            values.restrictedMode = true;
            values.values = new ParameterEnumerationValue[values.count]; // DPF deletes them
            for (uint8_t i = 0; i < values.count; ++i)
                values.values[i] = ParameterEnumerationValue(static_cast<float>(i), names[i].toRawUTF8());
        }
        // A knob whose travel is skewed towards small values reads as a
        // logarithmic scale, where its range allows one.
        else if (range.skew < 1.0f && range.start > 0.0f)
            parameter.hints |= kParameterIsLogarithmic;
    }

#if DISTRHO_PLUGIN_WANT_PROGRAMS
    void initProgramName(uint32_t index, String& name) override
    {
        name = processor().getProgramName(static_cast<int>(index)).toRawUTF8();
    }

    // A host's program choice (the LV2 programs interface, and the Turtle
    // writer for the presets): the parameters move as on a user's program
    // change, and the saved state follows.
    void loadProgram(uint32_t index) override
    {
        const juce::MessageManagerLock treeStill; // see setState
        instrument->takeHostEdits();
        const juce::ScopedValueSetter<bool> fromHost(instrument->applyingHostChanges, true);
        processor().setCurrentProgram(static_cast<int>(index));
    }
#endif

    void initState(uint32_t, State& state) override
    {
        state.key = stateKey;
        state.hints = kStateIsOnlyForDSP;
    }

    float getParameterValue(uint32_t index) const override { return processor().rawValues[index]->load(); }

    void setParameterValue(uint32_t index, float value) override
    {
        if (index < parameters::numParameters)
            instrument->setFromHost(static_cast<int>(index), value);
    }

    String getState(const char* key) const override
    {
        if (std::strcmp(key, stateKey) != 0)
            return String();
        juce::MemoryBlock state;
        const juce::MessageManagerLock treeStill; // see setState
        processor().getStateInformation(state);
        return String(state.toBase64Encoding().toRawUTF8());
    }

    void setState(const char* key, const char* value) override
    {
        // A damaged state may hold any bytes, and JUCE reads a broken UTF-8
        // sequence past the end of the text.
        if (std::strcmp(key, stateKey) != 0
            || !juce::CharPointer_UTF8::isValidString(value, static_cast<int>(std::min<std::size_t>(std::strlen(value), INT_MAX))))
            return;
        juce::MemoryBlock state;
        if (!state.fromBase64Encoding(juce::String::fromUTF8(value)))
            return;
        // The host's thread is not JUCE's message thread, whose timers write
        // the same parameter tree: hold them still meanwhile.
        const juce::MessageManagerLock treeStill;
        instrument->takeHostEdits();
        const juce::ScopedValueSetter<bool> fromHost(instrument->applyingHostChanges, true);
        processor().setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    void activate() override
    {
        const auto rate = getSampleRate();
        const auto block = static_cast<int>(getBufferSize());
        processor().setRateAndBufferSizeDetails(rate, block);
        processor().prepareToPlay(rate, block);
    }

    void deactivate() override { processor().releaseResources(); }

    void run(const float**, float** outputs, uint32_t frames, const MidiEvent* events, uint32_t eventCount) override
    {
        auto& midi = instrument->midi;
        midi.clear();
        // Only what the processor reads goes in (see LiveMidi::isChannelMessage);
        // an event after the block plays on its last frame.
        for (uint32_t i = 0; i < eventCount && i < Instrument::maxEventsPerBlock && frames > 0; ++i)
        {
            const auto& event = events[i];
            const auto* bytes = event.size > MidiEvent::kDataSize ? event.dataExt : event.data;
            if (bytes != nullptr && LiveMidi::isChannelMessage(bytes, event.size))
                midi.addEvent(bytes, 3, static_cast<int>(std::min(event.frame, frames - 1)));
        }
        instrument->output.setDataToReferTo(outputs, DISTRHO_PLUGIN_NUM_OUTPUTS, static_cast<int>(frames));
        processor().processBlock(instrument->output, midi);
    }

private:
#if DISTRHO_PLUGIN_WANT_PROGRAMS
    static constexpr uint32_t programCount = Processor::numPrograms;
#else
    static constexpr uint32_t programCount = 0;
#endif

    Processor& processor() const { return instrument->processor; }

    std::unique_ptr<Instrument> instrument;
    TransportTempo tempo { getTimePosition() };

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VeltranePlugin)
};

Plugin* createPlugin() { return new VeltranePlugin(); }

END_NAMESPACE_DISTRHO
