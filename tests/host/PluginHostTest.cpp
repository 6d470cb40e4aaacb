// The built LV2 and VST3 plug-ins loaded through JUCE's own plug-in hosting,
// as a DAW loads them: what the host sees, what it hears, and the abuse real
// hosts commit.
#include "HostWindow.h"
#include "PluginHostTest.h"
#include "tests/ExpectedParameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

using host::Format;

namespace
{
using namespace pluginhosttest;
// The parameter loop below checks the first 43 rows of expected::parameters by index; 51 programs
// are Research Init and the 50 ROM blocks programName names.
constexpr int numParameters = 43;
constexpr int numPrograms = 51;

// Plays the example phrase with one second (rate frames) of tail; for a VST3 each controller and
// pitch-wheel event starts its own block, so it acts on its own frame as in the render tool's
// output.
juce::AudioBuffer<float> playPhrase(juce::AudioPluginInstance& plugin, const std::vector<int>& blockSizes = { block })
{
    const bool isVst3 = plugin.getPluginDescription().pluginFormatName == "VST3";
    return host::play(plugin, host::examplePhrase(rate), static_cast<juce::int64>(rate), blockSizes, isVst3);
}

float peak(const juce::AudioBuffer<float>& buffer)
{
    // The loudest absolute sample of either channel.
    return std::max(buffer.getMagnitude(0, 0, buffer.getNumSamples()), buffer.getMagnitude(1, 0, buffer.getNumSamples()));
}

juce::MemoryBlock savedState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    // The state as the host stores it; for a VST3 that is the host's XML wrapper around the
    // component's own data.
    plugin.getStateInformation(state);
    return state;
}
} // namespace

TEST_P(PluginHost, SeesAnInstrumentWithMidiInAndOneStereoOutput)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Veltrane");
    EXPECT_TRUE(plugin->getPluginDescription().isInstrument);
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(plugin->getLatencySamples(), 0);
    EXPECT_TRUE(plugin->hasEditor());
    if (GetParam() == Format::vst3) // the LV2 host side has no tail or version to report
    {
        // Only the VST3 side reports a tail and a version, so these are checked there alone.
        EXPECT_EQ(plugin->getTailLengthSeconds(), 10.0);
        EXPECT_EQ(plugin->getPluginDescription().version, VELTRANE_VERSION);
    }
}

TEST_P(PluginHost, SeesEveryParameterWithItsNameRangeDefaultAndSteps)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const auto& hosted = plugin->getParameters();
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = expected::parameters[i];
        SCOPED_TRACE(row.id);
        auto* parameter = host::parameterNamed(*plugin, row.name);
        ASSERT_NE(parameter, nullptr);
        EXPECT_TRUE(parameter->isAutomatable());
        // The same rule as the LV2 description test: whole steps with a maximum of 3 or less make
        // a list of choices, whose step count spans minimum to maximum inclusive, so 0..3 gives 4.
        const bool isChoice = row.interval == 1 && row.maximum <= 3;
        if (isChoice)
        {
            EXPECT_EQ(parameter->getNumSteps(), static_cast<int>(row.maximum - row.minimum) + 1);
            EXPECT_EQ(parameter->getCurrentValueAsText(), juce::String(row.defaultText));
        }
        if (GetParam() == Format::vst3)
        {
            // Index i of the host's list must be row i of the table, so the VST3 keeps the table's
            // order.
            EXPECT_EQ(hosted[i], parameter); // in our order, with our texts and skews
            EXPECT_EQ(parameter->getCurrentValueAsText(), juce::String(row.defaultText));
            // The default is compared in normalised form through a range built from the row, so a
            // skewed knob's default sits where the skew puts it, within 1e-4.
            const juce::NormalisableRange<float> range(row.minimum, row.maximum, row.interval, row.skew);
            EXPECT_NEAR(parameter->getDefaultValue(), range.convertTo0to1(row.defaultValue), 1e-4f);
        }
        else
        {
            // An LV2 host sees plain values between the minimum and maximum,
            // on a linear scale, in no particular order, and prints them itself.
            const float span = row.maximum - row.minimum;
            // Mapped back to plain units linearly; the tolerance grows with the span, so a span of
            // 1000 allows 0.001.
            EXPECT_NEAR(row.minimum + parameter->getDefaultValue() * span, row.defaultValue, 1e-6f * span);
        }
    }
    // Besides ours only the VST3 wrapper's own: bypass, the program list and
    // the controllers a VST3 host delivers as parameters (hidden from
    // automation): on each of 16 channels the pedal, all sound off, all notes
    // off and the pitch wheel, the ones the processor reads. The LV2 has ours
    // alone.
    juce::StringArray others;
    // Names starting "MIDI CC " are the wrapper's controller parameters and only counted; every
    // other name goes to `others`.
    int controllers = 0;
    for (auto* parameter : hosted)
        if (parameter->getName(100).startsWith("MIDI CC "))
            ++controllers;
        else
            others.add(parameter->getName(100));
    for (const auto& row : expected::parameters)
        others.removeString(row.name);
    EXPECT_EQ(others.joinIntoString(", "), GetParam() == Format::vst3 ? "Bypass, Program" : "");
    // Four controllers on each of 16 channels make 64.
    EXPECT_EQ(controllers, GetParam() == Format::vst3 ? 16 * 4 : 0);
}

TEST_P(PluginHost, SeesEveryProgramByName)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(plugin->getNumPrograms(), numPrograms);
    juce::StringArray names;
    for (int i = 0; i < numPrograms; ++i)
        names.add(plugin->getProgramName(i));
    // Each program must appear somewhere in the list; the VST3's order is checked only at index
    // 12.
    for (int number = 0; number < numPrograms; ++number)
        EXPECT_TRUE(names.contains(host::programName(number))) << number;
    if (GetParam() == Format::vst3) // an LV2 host lists presets in an order of its own
        EXPECT_EQ(names[12], host::programName(12));
}

TEST_P(PluginHost, PlaysThePhraseAsTheRenderToolDoes)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const auto reference = host::renderedByTheTool({});
    // A reference louder than 0.01 keeps the comparison from passing between two silences.
    ASSERT_GT(peak(reference), 0.01f);
    const auto played = playPhrase(*plugin);
    // The plug-in in the host must match the tool bit for bit and in length.
    EXPECT_EQ(host::firstDifference(played, reference), -1);
}

TEST_P(PluginHost, AProgramChangeAndAParameterReachTheSound)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const int program = 7;
    host::selectProgram(*plugin, program);
    // The program is delivered before the edit, so the edit lands on the chosen program's sound,
    // as the tool's --program and then --set give it.
    host::deliverChangesAndRestart(*plugin);
    auto* cutoff = host::parameterNamed(*plugin, "Filter Hz");
    ASSERT_NE(cutoff, nullptr);
    host::setFromText(*cutoff, "700");
    host::deliverChangesAndRestart(*plugin);
    EXPECT_EQ(cutoff->getCurrentValueAsText(), "700");

    const auto reference = host::renderedByTheTool({ "--program", juce::String(program), "--set", "cutoff=700" });
    // The program and cutoff must change the tool's output at all, or matching it would prove
    // nothing.
    EXPECT_NE(host::firstDifference(reference, host::renderedByTheTool({})), -1);
    EXPECT_EQ(host::firstDifference(playPhrase(*plugin), reference), -1);
}

TEST_P(PluginHost, StateRoundTripsEveryParameterAndTheProgram)
{
    auto source = load();
    ASSERT_NE(source, nullptr);
    host::selectProgram(*source, 12);
    host::deliverChangesAndRestart(*source);
    for (const auto& row : expected::parameters)
    {
        auto* parameter = host::parameterNamed(*source, row.name);
        // Each parameter is pushed to the far side of its default, 0.9 where the default is below
        // half and 0.1 otherwise, so each differs from a fresh instance's.
        parameter->setValueNotifyingHost(parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
    }
    host::deliverChangesAndRestart(*source);
    const auto state = savedState(*source);

    auto restored = load();
    ASSERT_NE(restored, nullptr);
    // The noise generator runs on across restarts: give the restored instance
    // as many frames of history as the saved one had.
    host::deliverChangesAndRestart(*restored);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // The restored values reach the processor before the state is read back.
    host::deliverChangesAndRestart(*restored);
    // Reading back exactly the saved bytes shows every value was taken.
    EXPECT_EQ(savedState(*restored), state); // every parameter and the program number
    if (GetParam() == Format::vst3) // an LV2 host knows the program only from its own preset choice
        EXPECT_EQ(restored->getProgramName(restored->getCurrentProgram()), host::programName(12));
    const auto restoredOutput = playPhrase(*restored);
    // Checked again after playing, so no value drifted while sound was made.
    EXPECT_EQ(savedState(*restored), state) << "playing changed the restored sound";
    const auto sourceOutput = playPhrase(*source);
    EXPECT_EQ(savedState(*source), state) << "playing changed the saved sound";
    // Both instances had two deliverChangesAndRestart calls before playing, so equal state must
    // give identical sound.
    EXPECT_EQ(host::firstDifference(restoredOutput, sourceOutput), -1);
}

//==============================================================================
TEST_P(PluginHost, PrepareAndReleaseAgainAndAgainAtEveryRate)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    // Three rounds over four rates; each starts with a release, so prepare always follows release,
    // the first time after load's own prepare.
    for (int round = 0; round < 3; ++round)
        for (const double sampleRate : { 44100.0, 48000.0, 88200.0, 96000.0 })
        {
            SCOPED_TRACE(sampleRate);
            plugin->releaseResources();
            plugin->setRateAndBufferSizeDetails(sampleRate, block);
            plugin->prepareToPlay(sampleRate, block);
            // A note from frame 0 to 4000, then 4000 frames of tail: 8000 frames in all.
            const std::vector<host::TimedMessage> note { { 0, juce::MidiMessage::noteOn(1, 40, 1.0f) },
                                                         { 4000, juce::MidiMessage::noteOff(1, 40) } };
            const auto output = host::play(*plugin, note, 4000, { block });
            EXPECT_TRUE(host::allFinite(output));
            // Sound must come out at every rate, not just finite samples.
            EXPECT_GT(peak(output), 0.01f);
        }
}

TEST_P(PluginHost, BlockSizesThatChangeOnEveryCallChangeNothing)
{
    // Both are loaded with 4096 as their largest block, the largest size played.
    auto steady = load(rate, 4096);
    auto ragged = load(rate, 4096);
    ASSERT_TRUE(steady != nullptr && ragged != nullptr);
    const auto expectedOutput = playPhrase(*steady);
    // Sizes cycle 1, 7, 64, 511, 4096 and an empty call; for a VST3 both runs are also cut at each
    // controller.
    EXPECT_EQ(host::firstDifference(playPhrase(*ragged, { 1, 7, 64, 511, 4096, 0 }), expectedOutput), -1);
}

TEST_P(PluginHost, ABlockBeforePrepareIsSilent)
{
    // Created but never prepared.
    auto plugin = load(rate, block, false);
    ASSERT_NE(plugin, nullptr);
    juce::AudioBuffer<float> buffer(2, block);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 40, 1.0f), 0);
    // One block of 512 with a note-on at its first frame.
    plugin->processBlock(buffer, midi);
    EXPECT_TRUE(host::allFinite(buffer));
    if (GetParam() == Format::vst3) // an LV2 plug-in is given its rate when created, and is prepared then
        EXPECT_EQ(peak(buffer), 0.0f);
}

TEST_P(PluginHost, InstancesPlayingTogetherShareNothing)
{
    // Each on a thread of its own, as a host's graph may run them; each must
    // sound exactly as its program does alone.
    const int programs[] = { 0, 7, 19 };
    // Each instance is loaded and given its program on this thread before any player starts.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (const int program : programs)
    {
        instances.push_back(load());
        ASSERT_NE(instances.back(), nullptr);
        host::selectProgram(*instances.back(), program);
    }
    // Sized before the threads start, so each thread writes only its own slot and nothing moves
    // while they run.
    std::vector<juce::AudioBuffer<float>> outputs(instances.size());
    std::vector<std::thread> players;
    for (std::size_t i = 0; i < instances.size(); ++i)
        players.emplace_back([&, i] { outputs[i] = playPhrase(*instances[i]); });
    for (auto& player : players)
        player.join();
    for (std::size_t i = 0; i < instances.size(); ++i)
    {
        SCOPED_TRACE(programs[i]);
        // Each must equal the tool's rendering of its program alone.
        EXPECT_EQ(host::firstDifference(outputs[i], host::renderedByTheTool({ "--program", juce::String(programs[i]) })), -1);
    }
}

TEST_P(PluginHost, StateLoadedWhileAudioRuns)
{
    auto plugin = load();
    auto other = load();
    ASSERT_TRUE(plugin != nullptr && other != nullptr);
    host::selectProgram(*other, 30);
    host::deliverChangesAndRestart(*other);
    // Two different states: a fresh instance's and program 30's.
    const auto first = savedState(*plugin);
    const auto second = savedState(*other);

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    // Processes 64-frame blocks until told to stop, starts a note every 50 calls, and records
    // whether any block held a non-finite sample.
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        for (int call = 0; running; ++call)
        {
            midi.clear();
            if (call % 50 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 36 + call % 24, 1.0f), 0);
            plugin->processBlock(buffer, midi);
            finite = finite && host::allFinite(buffer);
        }
    });
    // Two hundred loads alternate, second first, while audio runs; the last of them loads `first`,
    // so the load of `second` below sets the state the test expects.
    for (int i = 0; i < 200; ++i)
    {
        const auto& state = i % 2 == 0 ? second : first;
        plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }
    plugin->setStateInformation(second.getData(), static_cast<int>(second.getSize()));
    // Audio stops before the delivery, so the checks after it run with no other thread.
    running = false;
    audio.join();
    host::deliverChangesAndRestart(*plugin);
    EXPECT_TRUE(finite);
    EXPECT_EQ(savedState(*plugin), second);
}

//==============================================================================
// That the panel starts no program in the host is proven where programs are
// started by forking: posix/EditorStartsNoProgramTest.cpp. Windows has no
// fork, and the check no counterpart there.
TEST_P(PluginHost, TheEditorOpensInTheHostsWindowAndClosesAgainAndAgain)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    for (int round = 0; round < 4; ++round)
    {
        // A fresh editor each round, closed at its end, so four rounds prove it opens again after
        // closing.
        EditorWindow window(*plugin);
        ASSERT_NE(window.editor, nullptr);
        runMessageLoop(300);
        // The editor must open between 1000 and 1800 wide, and with some height.
        EXPECT_GE(window.editor->getWidth(), 1000);
        EXPECT_LE(window.editor->getWidth(), 1800);
        EXPECT_GT(window.editor->getHeight(), 0);
        EXPECT_EQ(plugin->getActiveEditor(), window.editor.get());
        if (round == 0)
        {
            // Drawn in the host's window: the panel's display lit by the
            // program's name on its first line. A screenshot is kept.
            const auto shotPath = juce::String(VELTRANE_PANEL_SHOTS) + "/" + juce::String(host::formatName(GetParam())).toLowerCase() + "-panel.png";
            // The editor's offset inside the host's window, the corner displayLit measures from.
            const auto at = window.editor->getScreenPosition() - window.window.getScreenPosition();
            Shot shot;
            // Takes a fresh shot on each call and holds only when it has the window's size and
            // shows the display lit.
            const auto displayLit = [&] {
                shot = shotOfWindow(window.window.getWindowHandle(), shotPath.toStdString());
                return shot.width == window.window.getWidth() && shot.height == window.window.getHeight()
                    && shot.displayLit(at.x, at.y, window.editor->getWidth());
            };
            // Tried up to 40 times with 250 ms of message loop between, about ten seconds in all,
            // as drawing can come after opening.
            for (int wait = 0; wait < 40 && !displayLit(); ++wait)
                runMessageLoop(250);
            // The last call takes the shot again, so the message reports its latest size.
            EXPECT_TRUE(displayLit()) << "the editor was not drawn in the host's window (" << shot.width << " by " << shot.height << ")";
            std::printf("The %s's panel in JUCE's host: %s\n", host::formatName(GetParam()).c_str(), shotPath.toRawUTF8());
        }
        window.close();
        // After closing, the instance must report no editor.
        EXPECT_EQ(plugin->getActiveEditor(), nullptr);
    }
}

TEST_P(PluginHost, AnInstanceDestroyedWhileItsEditorIsOpen)
{
    for (int round = 0; round < 3; ++round)
    {
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        EditorWindow window(*plugin);
        ASSERT_NE(window.editor, nullptr);
        runMessageLoop(100);
        // the host tears both down at once, its message loop still running
        window.close();
        // The instance goes right after its editor, then the message loop runs on, so anything
        // still posted is handled after both are gone.
        plugin.reset();
        runMessageLoop(200);
    }
}

//==============================================================================
TEST_P(PluginHost, ParameterValuesOutsideTheRangeOrNotANumberStaySafe)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    // Each value is set on every parameter, the wrapper's included, and the phrase played; what
    // one value leaves behind carries into the next.
    for (const float value : { -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE(value);
        for (auto* parameter : plugin->getParameters())
            parameter->setValueNotifyingHost(value);
        EXPECT_TRUE(host::allFinite(playPhrase(*plugin)));
    }
}

TEST_P(PluginHost, ForeignEmptyOrTruncatedStateChangesNothing)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    host::selectProgram(*plugin, 5);
    host::deliverChangesAndRestart(*plugin);
    const auto good = savedState(*plugin);

    // Filled only for a VST3; for an LV2 it stays empty, so its truncated payload is empty too.
    juce::MemoryBlock ours; // our own saved state, inside the host's wrapping
    if (GetParam() == Format::vst3)
    {
        const auto wrapper = juce::AudioProcessor::getXmlFromBinary(good.getData(), static_cast<int>(good.getSize()));
        ASSERT_NE(wrapper, nullptr);
        // The wrapper's IComponent element holds the component's state encoded in base64.
        ours.fromBase64Encoding(wrapper->getChildElementAllSubText("IComponent", {}));
    }
    // The same PARAM element and cutoff id as a saved state, under another root element.
    const juce::String foreignXml = "<OtherSynth cutoff=\"5\"><PARAM id=\"cutoff\" value=\"20\"/></OtherSynth>";
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(foreignXml), foreign);
    // Four payloads: foreign XML, 24 bytes of plain text, half of our own state, and nothing.
    const juce::MemoryBlock payloads[] = {
        foreign,
        juce::MemoryBlock(juce::String("not a saved state at all").toRawUTF8(), 24),
        juce::MemoryBlock(ours.getData(), ours.getSize() / 2), // truncated
        juce::MemoryBlock(),
    };
    // A VST3 host hands the plug-in what its project holds for the component;
    // this host keeps that in an XML wrapper of its own.
    const auto restore = [&](const juce::MemoryBlock& payload) {
        juce::MemoryBlock state = payload;
        if (GetParam() == Format::vst3)
        {
            // The payload goes inside the same wrapper shape the host reads, so the plug-in
            // receives the payload itself as its component state.
            juce::XmlElement wrapper("VST3PluginState");
            wrapper.createNewChildElement("IComponent")->addTextElement(payload.toBase64Encoding());
            state.reset();
            juce::AudioProcessor::copyXmlToBinary(wrapper, state);
        }
        plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        host::deliverChangesAndRestart(*plugin);
    };
    for (const auto& payload : payloads)
    {
        restore(payload);
        // Each bad payload must leave the state as program 5 left it.
        EXPECT_EQ(savedState(*plugin), good) << payload.getSize() << " bytes";
    }
    EXPECT_TRUE(host::allFinite(playPhrase(*plugin)));
    if (GetParam() == Format::vst3) // the same way, our own state does arrive
    {
        host::selectProgram(*plugin, 20);
        host::deliverChangesAndRestart(*plugin);
        // Program 20 changes the state first, so the restore below is seen to take effect.
        ASSERT_NE(savedState(*plugin), good);
        restore(ours);
        EXPECT_EQ(savedState(*plugin), good);
    }
}

TEST_P(PluginHost, MidiOfAnyKindOnAnyChannelStaysSafe)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    // A fixed seed gives the same messages on every run.
    juce::Random random(20261212);
    std::vector<host::TimedMessage> events;
    // Steps of 0 to 199 frames; a step of 0 puts several events on one frame.
    for (juce::int64 frame = 0; frame < 48000; frame += random.nextInt(200))
    {
        // Statuses 0x80 to 0xEF: the seven channel-message kinds on all sixteen channels, with no
        // system messages.
        const auto status = static_cast<juce::uint8>(0x80 + random.nextInt(0x70)); // every channel message
        const juce::uint8 bytes[] = { status, static_cast<juce::uint8>(random.nextInt(128)),
                                      static_cast<juce::uint8>(random.nextInt(128)) };
        // The length comes from the status, so two-byte messages drop the third byte.
        events.push_back({ frame, juce::MidiMessage(bytes, juce::MidiMessage::getMessageLengthFromFirstByte(status)) });
    }
    // Played in blocks of 256, with 24000 frames of tail after the last event.
    const auto output = host::play(*plugin, events, 24000, { 256 });
    EXPECT_TRUE(host::allFinite(output));
    // The output must stay within full scale.
    EXPECT_LE(peak(output), 1.0f);
}

// Each test runs once for each format, its name ending in formatName's "LV2" or "VST3".
INSTANTIATE_TEST_SUITE_P(Formats, PluginHost, testing::Values(Format::lv2, Format::vst3),
                         [](const testing::TestParamInfo<Format>& info) { return host::formatName(info.param); });
