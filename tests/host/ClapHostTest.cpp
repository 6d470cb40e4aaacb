// The built CLAP plug-in in our own CLAP host: what a CLAP host sees of it,
// its state, and the example phrase played through it sample for sample as
// veltrane-render plays it.
#include "ClapHost.h"
#include "GermanNumbers.h"
#include "PluginHost.h"
#include "tests/ExpectedParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
// The rate sets the phrase's timing, the reference the tool renders and, in play, a tail of one
// second (48000 frames). The block size is the largest block that start allows, and the block size
// used for most plays.
constexpr double rate = 48000.0;
constexpr uint32_t block = 512;

// A function-local static: the .clap file is opened and its entry initialised on the first call,
// and every test shares it. Each Instance is made from it and must go before it does.
const claphost::Library& library()
{
    static const claphost::Library clap(host::clapPlugin());
    return clap;
}

// The example phrase as a CLAP host sends it: each MIDI message as a MIDI
// event, or notes as CLAP note events.
std::vector<claphost::TimedEvent> phrase(bool notesAsNoteEvents)
{
    // The message's own event time is 0; the TimedEvent's frame is what places it in a block when
    // played.
    std::vector<claphost::TimedEvent> events;
    for (const auto& [frame, message] : host::examplePhrase(rate))
    {
        const auto* bytes = message.getRawData();
        // JUCE counts MIDI channels from 1 and CLAP from 0, hence the minus one. The velocity of 0
        // to 127 becomes 0.0 to 1.0, so 127 gives 1.0. Every other message goes through unchanged
        // as its three raw bytes.
        if (notesAsNoteEvents && (message.isNoteOn() || message.isNoteOff()))
            events.push_back({ frame, claphost::noteEvent(0, message.isNoteOn(), static_cast<int16_t>(message.getChannel() - 1),
                                                           static_cast<int16_t>(message.getNoteNumber()), message.getVelocity() / 127.0) });
        else
            events.push_back({ frame, claphost::midiEvent(0, bytes[0], bytes[1], bytes[2]) });
    }
    return events;
}

// Takes its length from channel 0 and copies exactly two channels, so both vectors must be at
// least that long.
juce::AudioBuffer<float> asBuffer(const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> buffer(2, static_cast<int>(channels[0].size()));
    for (int channel = 0; channel < 2; ++channel)
        buffer.copyFrom(channel, 0, channels[static_cast<std::size_t>(channel)].data(), buffer.getNumSamples());
    return buffer;
}

// Sets parameters by ID, as a host sends them.
void setParameters(claphost::Instance& instance, const std::vector<std::pair<std::string, double>>& values)
{
    // All values go into one list and reach the plug-in in a single flush. If an id is unknown,
    // ASSERT_NE returns from here, and nothing is flushed.
    claphost::EventLists lists;
    for (const auto& [id, value] : values)
    {
        const auto param = instance.parameterId(id);
        ASSERT_NE(param, CLAP_INVALID_ID) << id;
        lists.in.push_back(claphost::paramEvent(0, param, value));
    }
    instance.flush(lists);
}

// veltrane-state's answer to these arguments (its first line).
std::string stateTool(const juce::StringArray& arguments)
{
    // Runs the tool with these arguments and waits for all of its output. A non-zero exit fails
    // the test, but the trimmed output is still returned.
    juce::StringArray command { juce::String(host::stateTool()) };
    command.addArray(arguments);
    juce::ChildProcess tool;
    EXPECT_TRUE(tool.start(command));
    const auto output = tool.readAllProcessOutput();
    EXPECT_EQ(tool.getExitCode(), 0u) << output;
    return output.trim().toStdString();
}
} // namespace

TEST(ClapPluginHost, DescribesAnInstrumentWithANoteInputAndOneStereoOutput)
{
    const auto& factory = library().factory();
    // Index 0 is the same first plug-in that Instance creates.
    const auto* descriptor = factory.get_plugin_descriptor(&factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->id, "dev.veltrane.veltrane");
    EXPECT_STREQ(descriptor->name, "Veltrane");
    EXPECT_STREQ(descriptor->vendor, "Veltrane");
    ASSERT_NE(descriptor->features, nullptr);
    EXPECT_STREQ(descriptor->features[0], CLAP_PLUGIN_FEATURE_INSTRUMENT);

    claphost::Instance instance(library());
    ASSERT_TRUE(instance.notePorts != nullptr && instance.audioPorts != nullptr && instance.params != nullptr
                && instance.state != nullptr);
    const auto& plugin = instance.plugin();
    ASSERT_EQ(instance.notePorts->count(&plugin, true), 1u);
    EXPECT_EQ(instance.notePorts->count(&plugin, false), 0u);
    clap_note_port_info_t notes {};
    ASSERT_TRUE(instance.notePorts->get(&plugin, 0, true, &notes));
    EXPECT_NE(notes.supported_dialects & CLAP_NOTE_DIALECT_MIDI, 0u);
    EXPECT_EQ(instance.audioPorts->count(&plugin, true), 0u);
    ASSERT_EQ(instance.audioPorts->count(&plugin, false), 1u);
    clap_audio_port_info_t audio {};
    ASSERT_TRUE(instance.audioPorts->get(&plugin, 0, false, &audio));
    EXPECT_EQ(audio.channel_count, 2u);
    EXPECT_STREQ(audio.port_type, CLAP_PORT_STEREO);
}

TEST(ClapPluginHost, SeesEveryParameterWithItsRangeDefaultAndTexts)
{
    claphost::Instance instance(library());
    const auto& plugin = instance.plugin();
    // The table is indexed by the plug-in's own parameter index, so both must list the parameters
    // in the same order.
    ASSERT_EQ(instance.params->count(&plugin), static_cast<uint32_t>(std::size(expected::parameters)));
    for (uint32_t i = 0; i < instance.params->count(&plugin); ++i)
    {
        const auto& row = expected::parameters[i];
        SCOPED_TRACE(row.id);
        clap_param_info_t info {};
        ASSERT_TRUE(instance.params->get_info(&plugin, i, &info));
        EXPECT_STREQ(info.module, row.id); // DPF writes the symbol there
        EXPECT_STREQ(info.name, row.name);
        EXPECT_NE(info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ(info.min_value, row.minimum);
        EXPECT_EQ(info.max_value, row.maximum);
        // as the table writes it; JUCE's parameter holds it through its range's steps
        EXPECT_EQ(info.default_value, row.defaultValue);
        EXPECT_NEAR(instance.value(info.id), info.default_value, 1e-6 * (row.maximum - row.minimum));

        char text[CLAP_NAME_SIZE] {};
        // Only parameters with whole steps and a maximum of at most 3 must be flagged stepped. A
        // waveform with range 0 to 3 is one; a step-1 parameter with maximum 4 must not be.
        const bool isChoice = row.interval == 1 && row.maximum <= 3;
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, isChoice);
        if (isChoice)
        {
            ASSERT_TRUE(instance.params->value_to_text(&plugin, info.id, row.defaultValue, text, sizeof text));
            EXPECT_STREQ(text, row.defaultText);
        }
        // every text the plug-in prints reads back as its value, at both ends and between
        for (const double value : { info.min_value, info.default_value, info.max_value })
        {
            ASSERT_TRUE(instance.params->value_to_text(&plugin, info.id, value, text, sizeof text));
            // Starting at NaN means that a text_to_value which reports success but writes nothing
            // fails the check below.
            double read = std::numeric_limits<double>::quiet_NaN();
            ASSERT_TRUE(instance.params->text_to_value(&plugin, info.id, text, &read)) << text;
            EXPECT_NEAR(read, value, 1e-6 * (row.maximum - row.minimum)) << text;
        }
    }
}

TEST(ClapPluginHost, RendersTheExamplePhraseAsVeltraneRenderDoes)
{
    // Settings beyond a range are held to it; NaN plays the parameter's default.
    const std::vector<std::pair<std::string, double>> edits = {
        { "cutoff", 700 }, { "chorus", 0 }, { "sub", 1e9 }, { "detune", -1e9 }, { "res", std::nan("") }, { "wave2", 2 },
        { "sync", 1 }
    };
    // The tool's arguments give the values the plug-in must hold for the edits above: sub 1e9 is
    // held to 1, detune -1e9 is held to -50, and a NaN resonance plays its default of 0.25.
    const juce::StringArray editsAsTheToolTakesThem = { "--set", "cutoff=700", "--set", "chorus=0", "--set", "sub=1",
                                                        "--set", "detune=-50", "--set", "res=0.25", "--set", "wave2=2",
                                                        "--set", "sync=1" };
    // blockSizes are cycled through the whole play. The third case mixes odd lengths with a block
    // of zero frames.
    const struct
    {
        const char* what;
        int program; // loaded through a state veltrane-state made; -1: none
        bool edited;
        bool notesAsNoteEvents;
        std::vector<uint32_t> blockSizes;
    } cases[] = {
        { "as it starts", -1, false, false, { block } },
        { "notes as CLAP note events", -1, false, true, { block } },
        { "blocks of every length", -1, false, false, { 1, 7, 64, 511, block, 0 } },
        { "a program, then edits", 6, true, false, { block } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        claphost::Instance instance(library());
        juce::StringArray options;
        // The program's state is loaded before the edits, so the edits land on top of the program,
        // just as the tool applies --program before --set.
        if (c.program >= 0)
        {
            options.addArray({ "--program", juce::String(c.program) });
            ASSERT_TRUE(instance.loadState(claphost::stateWith("StateString", stateTool({ "encode", "--program", juce::String(c.program) }))));
        }
        if (c.edited)
        {
            setParameters(instance, edits);
            options.addArray(editsAsTheToolTakesThem);
        }
        // Started only after state and parameters are set. No listed block exceeds the 512 frames
        // given as the maximum here.
        ASSERT_TRUE(instance.start(rate, block));
        const auto reference = host::renderedByTheTool(options);
        // The reference must not be silent; otherwise two silent renders would match without
        // testing anything.
        ASSERT_GT(reference.getMagnitude(0, reference.getNumSamples()), 0.01f);
        // The phrase plus one second (rate frames) of tail, so release tails are compared too.
        const auto played = asBuffer(claphost::play(instance, phrase(c.notesAsNoteEvents), static_cast<int64_t>(rate), c.blockSizes));
        // -1 from firstDifference is wanted here: no sample differs from the tool's render.
        EXPECT_EQ(host::firstDifference(played, reference), -1);
    }
}

TEST(ClapPluginHost, ParameterChangesWhilePlayingReachTheSound)
{
    claphost::Instance instance(library());
    ASSERT_TRUE(instance.start(rate, block));
    const auto cutoff = instance.parameterId("cutoff");
    auto events = phrase(false);
    const auto plain = asBuffer(claphost::play(instance, events, static_cast<int64_t>(rate), { block }));
    claphost::Instance edited(library());
    ASSERT_TRUE(edited.start(rate, block));
    // in the block that holds frame 24000, the filter closes
    events.push_back({ 24000, claphost::paramEvent(0, cutoff, 200) });
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    const auto changed = asBuffer(claphost::play(edited, events, static_cast<int64_t>(rate), { block }));
    // 24000 / 512 = 46 whole blocks, so the renders must first differ at 46 × 512 = 23552.
    EXPECT_EQ(host::firstDifference(changed, plain), 24000 / block * block);
    EXPECT_EQ(edited.value(cutoff), 200.0);
}

TEST(ClapPluginHost, StateIsTheProcessorsOwnAndRoundTrips)
{
    // Program 12 with three edits. Cutoff and wave1 are checked directly; all three must come back
    // in the encoding.
    const juce::StringArray settings = { "--program", "12", "--set", "cutoff=700", "--set", "wave1=3", "--set", "attack=0.123" };
    juce::StringArray encode { "encode" };
    encode.addArray(settings);
    const auto encoded = stateTool(encode);

    // A state the processor wrote loads, and saves again as the same bytes.
    claphost::Instance first(library());
    ASSERT_TRUE(first.loadState(claphost::stateWith("StateString", encoded)));
    EXPECT_EQ(first.value(first.parameterId("cutoff")), 700.0);
    EXPECT_EQ(first.value(first.parameterId("wave1")), 3.0);
    const auto saved = first.saveState();
    EXPECT_EQ(claphost::stateValue(saved, "StateString"), encoded);

    // Written and read back in pieces of any size into a fresh instance:
    // every parameter as saved.
    for (const std::size_t chunk : { std::size_t { 1 }, std::size_t { 7 }, saved.size() })
    {
        // Writing in pieces must not change the bytes.
        EXPECT_EQ(first.saveState(chunk), saved) << "written in pieces of " << chunk;
        claphost::Instance second(library());
        ASSERT_TRUE(second.loadState(saved, chunk));
        for (const auto& row : expected::parameters)
            EXPECT_EQ(second.value(second.parameterId(row.id)), first.value(first.parameterId(row.id))) << row.id << " in pieces of " << chunk;
        EXPECT_EQ(claphost::stateValue(second.saveState(), "StateString"), encoded);
    }

    // Edits made through the host are in the next state the processor writes.
    claphost::Instance edited(library());
    // Edits made before the load and again after it. What is saved must equal the tool's encoding
    // of program 12 with the same edits.
    setParameters(edited, { { "cutoff", 700 }, { "wave1", 3 }, { "attack", 0.123 } });
    ASSERT_TRUE(edited.loadState(claphost::stateWith("StateString", stateTool({ "encode", "--program", "12" }))));
    setParameters(edited, { { "cutoff", 700 }, { "wave1", 3 }, { "attack", 0.123 } });
    EXPECT_EQ(claphost::stateValue(edited.saveState(), "StateString"), encoded);
}

TEST(ClapPluginHost, DamagedOrForeignStateChangesNothing)
{
    claphost::Instance instance(library());
    setParameters(instance, { { "cutoff", 700 } });
    const auto before = claphost::stateValue(instance.saveState(), "StateString");
    // An empty value, plain text, the first half of a valid state, and a number followed by forty
    // letters. loadState's result is not checked; only the saved state must be unchanged.
    for (const std::string& value : { std::string(), std::string("not a state"), before.substr(0, before.size() / 2),
                                      std::string("12.") + std::string(40, 'A') })
    {
        instance.loadState(claphost::stateWith("StateString", value));
        EXPECT_EQ(claphost::stateValue(instance.saveState(), "StateString"), before) << value;
    }
    // Raw bytes that are not in DPF's key-and-value form at all.
    instance.loadState({ 1, 2, 3 });
    EXPECT_EQ(claphost::stateValue(instance.saveState(), "StateString"), before);
}

// A host started in a German session (setlocale(LC_ALL, "")) reads numbers
// with a decimal comma; the plug-in's state and texts write them with a point.
TEST(ClapPluginHost, StateAndTextsReadTheSameWhereTheDecimalSignIsAComma)
{
    claphost::Instance saved(library());
    // Values with fractional parts: read with a decimal comma, "700.5" would stop at the point and
    // give 700.
    setParameters(saved, { { "cutoff", 700.5 }, { "res", 0.375 }, { "attack", 0.123 } });
    // Saved before the German locale is set, so the state is written with points.
    const auto state = saved.saveState();

    auto german = std::make_unique<GermanNumbers>();
    // An empty failure text means the locale was switched. The atof check below confirms that
    // commas are being read.
    ASSERT_EQ(german->failure(), "");
    EXPECT_EQ(std::atof("0,5"), 0.5) << "the decimal comma is not in effect";

    claphost::Instance loaded(library());
    // The state is loaded and a text parsed while the comma is in effect. The locale is reset
    // before the values are compared.
    EXPECT_TRUE(loaded.loadState(state));
    double fromText = 0.0;
    const bool read = loaded.params->text_to_value(&loaded.plugin(), loaded.parameterId("res"), "0.25", &fromText);
    german.reset();
    for (const char* id : { "cutoff", "res", "attack" })
        EXPECT_EQ(loaded.value(loaded.parameterId(id)), saved.value(saved.parameterId(id))) << id;
    EXPECT_TRUE(read);
    EXPECT_EQ(fromText, 0.25);
}
