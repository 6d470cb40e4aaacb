/*
 * Finds the built LV2 and VST3 through JUCE's format manager, creates instances of them, and
 * drives them as a host does: programs are chosen by name, parameters set from typed text, and the
 * example MIDI phrase is read from file and played block by block into one stereo buffer. Each
 * format's description is looked up once and kept, so every later load in the run creates its
 * instance from the same found plug-in. Paths come from environment variables, falling back to the
 * build's own. The render tool runs as a child process to make the reference output, which
 * firstDifference compares with a played buffer bit for bit.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// Read by LeakSanitizer in the sanitizer build: JUCE 7.0.5's LV2 host
// (juce_LV2PluginFormat.cpp, class ScalePoints) never frees the scale points
// lilv hands it for each control port it describes, a leak of the hosting
// side of these tests, not of the plug-in under test.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer reads one suppression per line; a leak whose stack passes through this
    // function is not reported, and any other leak still is.
    return "leak:juce::lv2_host::ParameterInfo::getScalePoints\n";
}

namespace host
{
namespace
{
juce::AudioPluginFormatManager& formats()
{
    // Built on first use and kept for the whole run; formats are registered only while it holds
    // none, so later calls to formats() add nothing twice.
    static juce::AudioPluginFormatManager manager;
    if (manager.getNumFormats() == 0)
    {
        manager.addFormat(new juce::LV2PluginFormat());
        manager.addFormat(new juce::VST3PluginFormat());
    }
    return manager;
}

juce::AudioPluginFormat& pluginFormat(Format format)
{
    // Matches the registered format's name against the text formatName gives; a Format with no
    // matching registration throws instead of returning a reference.
    for (int i = 0; i < formats().getNumFormats(); ++i)
        if (formats().getFormat(i)->getName() == juce::String(formatName(format)))
            return *formats().getFormat(i);
    throw std::logic_error("format not registered");
}

// JUCE's VST3 host takes a bundle as the plug-in where the system keeps
// VST3s as bundles; on Windows JUCE 7.0.5 takes only the binary inside one,
// which it finds searching the bundle as a folder of plug-ins, as it searches
// the system's VST3 folder.
juce::String vst3Identifier()
{
    auto& format = pluginFormat(Format::vst3);
    const juce::String bundle = vst3Bundle();
    // Where the format accepts the bundle path itself, that path is the identifier.
    if (format.fileMightContainThisPluginType(bundle))
        return bundle;
    // Otherwise the bundle is searched recursively as a folder of plug-ins; exactly one find is
    // taken, and none or several fall back to the bundle path as given.
    const auto inside = format.searchPathsForPlugins(juce::FileSearchPath(bundle), true, false);
    return inside.size() == 1 ? inside[0] : bundle;
}

// What the format finds in the bundle.
std::unique_ptr<juce::PluginDescription> describe(Format format)
{
    // The LV2 host has read its default folders when it started, and reads
    // the bundle's when one is given; a VST3 is found by its path.
    const auto bundle = lv2Bundle();
    // Searching the bundle's parent folder makes the LV2 host read that bundle; with an empty path
    // it knows only what its default folders held.
    if (format == Format::lv2 && !bundle.empty())
        pluginFormat(format).searchPathsForPlugins(juce::FileSearchPath(juce::File(bundle).getParentDirectory().getFullPathName()),
                                                   true, false);
    // The LV2 is named by its URI, the VST3 by a file path.
    const juce::String identifier = format == Format::lv2 ? VELTRANE_LV2_URI : vst3Identifier();
    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat(format).findAllTypesForFile(found, identifier);
    // Anything but exactly one type found, none or several, counts as not found and makes load
    // fail the test.
    if (found.size() != 1)
        return nullptr;
    // removeAndReturn takes the description out of the OwnedArray, so it outlives `found`.
    return std::unique_ptr<juce::PluginDescription>(found.removeAndReturn(0));
}
} // namespace

std::string formatName(Format format) { return format == Format::lv2 ? "LV2" : "VST3"; }

namespace
{
std::string fromEnvironment(const char* variable, const char* buildsOwn)
{
    const auto* value = std::getenv(variable);
    // A set variable wins even when it is empty: an empty VELTRANE_LV2_BUNDLE makes lv2Bundle
    // empty and describe skip the bundle search.
    return value != nullptr ? value : buildsOwn;
}
} // namespace

std::string vst3Bundle() { return fromEnvironment("VELTRANE_VST3_BUNDLE", VELTRANE_VST3_BUNDLE); }
std::string clapPlugin() { return fromEnvironment("VELTRANE_CLAP_PLUGIN", VELTRANE_CLAP_PLUGIN); }
std::string renderTool() { return fromEnvironment("VELTRANE_RENDER", VELTRANE_RENDER); }
std::string stateTool() { return fromEnvironment("VELTRANE_STATE_TOOL", VELTRANE_STATE_TOOL); }
std::string lv2Bundle() { return fromEnvironment("VELTRANE_LV2_BUNDLE", VELTRANE_LV2_BUNDLE); }

std::unique_ptr<juce::AudioPluginInstance> load(Format format, double rate, int block, bool prepare)
{
    // One description per Format, indexed by the enum's value (lv2 is 0, vst3 is 1), found on the
    // first load and kept; a lookup that failed stays null and is tried again on the next call.
    static std::unique_ptr<juce::PluginDescription> descriptions[2];
    auto& description = descriptions[static_cast<int>(format)];
    if (description == nullptr)
        description = describe(format);
    if (description == nullptr)
    {
        // ADD_FAILURE marks the test failed but does not leave it, so every caller checks the
        // result for null.
        ADD_FAILURE() << formatName(format) << ": the built plug-in was not found";
        return nullptr;
    }
    juce::String error;
    auto plugin = formats().createPluginInstance(*description, rate, block, error);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << formatName(format) << ": " << error;
        return nullptr;
    }
    if (prepare)
    {
        // The rate and block size are set before prepareToPlay, so getSampleRate and getBlockSize
        // report them; deliverChangesAndRestart prepares again with those values.
        plugin->setRateAndBufferSizeDetails(rate, block);
        plugin->prepareToPlay(rate, block);
    }
    return plugin;
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(100) == name)
            return parameter;
    return nullptr;
}

juce::String programName(int number)
{
    // Program 0 is the init sound; program n above it is ROM block n-1 padded to two digits, so 1
    // gives "ROM block 00 (approx.)" and 50 gives "ROM block 49 (approx.)".
    return number == 0 ? "Research Init" : "ROM block " + juce::String(number - 1).paddedLeft('0', 2) + " (approx.)";
}

void selectProgram(juce::AudioPluginInstance& plugin, int number)
{
    // Sets the first program whose name matches and returns at once, so the failure is reported
    // only when no name matches.
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName(i) == programName(number))
            return plugin.setCurrentProgram(i);
    ADD_FAILURE() << "no program named " << programName(number);
}

void setFromText(juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    // getValueForText turns the text into the parameter's normalised 0..1 value, which is then set
    // and announced to listeners as a user edit is.
    parameter.setValueNotifyingHost(parameter.getValueForText(text));
}

std::vector<TimedMessage> examplePhrase(double rate)
{
    juce::FileInputStream stream(juce::File(VELTRANE_EXAMPLES_DIR).getChildFile("phrase.mid"));
    juce::MidiFile file;
    // A missing or unreadable file fails the test but the function goes on and returns no events.
    EXPECT_TRUE(stream.openedOk() && file.readFrom(stream));
    // From here timestamps are seconds, and times rate they give frames: at 48000 an event at 0.5
    // s lands on frame 24000.
    file.convertTimestampTicksToSeconds();
    std::vector<TimedMessage> events;
    // Events of all tracks are merged; meta events carry nothing for the plug-in and are dropped.
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* holder : *file.getTrack(t))
            if (!holder->message.isMetaEvent())
                events.push_back({ std::llround(holder->message.getTimeStamp() * rate), holder->message });
    // A stable sort keeps track order, and file order within a track, among events that share a
    // frame.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.frame < b.frame; });
    return events;
}

void deliverChangesAndRestart(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    // One block lets queued parameter and program changes reach the processor; the message loop
    // then runs for 50 ms for whatever was posted to the message thread.
    plugin.processBlock(buffer, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    plugin.releaseResources();
    // Restarts at the rate and block size the instance last reported.
    plugin.prepareToPlay(plugin.getSampleRate(), plugin.getBlockSize());
}

juce::AudioBuffer<float> play(juce::AudioPluginInstance& plugin, const std::vector<TimedMessage>& events,
                              juce::int64 tailFrames, const std::vector<int>& blockSizes, bool controllersStartBlocks)
{
    // The output runs to the last event's frame plus the tail; `events` must be sorted by frame,
    // since only the last one sets the end and delivery walks them in order.
    const juce::int64 end = (events.empty() ? 0 : events.back().frame) + tailFrames;
    juce::AudioBuffer<float> output(2, static_cast<int>(end));
    // One scratch buffer as large as the largest block size; setSize below only changes its length
    // per call and keeps its memory.
    juce::AudioBuffer<float> block(2, *std::max_element(blockSizes.begin(), blockSizes.end()));
    juce::MidiBuffer midi;
    std::size_t next = 0;
    for (juce::int64 start = 0, call = 0; start < end; ++call)
    {
        // Sizes cycle by call: with { 1, 7, 64 } the calls take 1, 7, 64, 1, 7, ... frames.
        const int size = blockSizes[static_cast<std::size_t>(call) % blockSizes.size()];
        // The last block is cut to the frames that remain.
        int frames = static_cast<int>(std::min<juce::int64>(size, end - start));
        // Ends the block just before the first controller or pitch-wheel event inside it, so that
        // event opens the next block; one on the block's first frame already starts it and leaves
        // the size alone. With start 0, size 512 and a controller at frame 100, this block takes
        // 100 frames and the next begins at 100.
        if (controllersStartBlocks)
            for (auto e = events.begin() + static_cast<std::ptrdiff_t>(next); e != events.end() && e->frame < start + frames; ++e)
                if (e->frame > start && (e->message.isController() || e->message.isPitchWheel()))
                {
                    frames = static_cast<int>(e->frame - start);
                    break;
                }
        // A size of 0 in the list still makes a call with an empty block.
        block.setSize(2, frames, false, false, true);
        midi.clear();
        // an empty block carries no events: they wait for the next one
        for (; frames > 0 && next < events.size() && events[next].frame < start + frames; ++next)
            midi.addEvent(events[next].message, static_cast<int>(events[next].frame - start));
        plugin.processBlock(block, midi);
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom(channel, static_cast<int>(start), block, channel, 0, frames);
        // After a zero-frame block start stays put and the next call takes the next size in the
        // cycle.
        start += frames;
    }
    return output;
}

juce::AudioBuffer<float> renderedByTheTool(const juce::StringArray& options)
{
    // The temporary file is removed when `wav` goes out of scope, after the reader declared below
    // it has been destroyed.
    const juce::TemporaryFile wav(".wav");
    juce::StringArray command { juce::String(renderTool()) };
    command.addArray(options);
    // The fixed options the header names: blocks of 512, one second of tail, the example phrase,
    // then the output path last.
    command.addArray({ "--block", "512", "--tail", "1",
                       juce::File(VELTRANE_EXAMPLES_DIR).getChildFile("phrase.mid").getFullPathName(),
                       wav.getFile().getFullPathName() });
    juce::ChildProcess tool;
    EXPECT_TRUE(tool.start(command));
    // The tool's output is kept to explain a non-zero exit code.
    const juce::String toolOutput = tool.readAllProcessOutput();
    EXPECT_EQ(tool.getExitCode(), 0u) << toolOutput;

    juce::WavAudioFormat wavFormat;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wavFormat.createReaderFor(new juce::FileInputStream(wav.getFile()), true));
    // Where no readable WAV was written the result is empty, and firstDifference then reports
    // frame 0 against any non-empty output.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer(2, static_cast<int>(reader->lengthInSamples));
    // Fills both channels of the buffer from the file's left and right channels.
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(channel, i)))
                return false;
    return true;
}

juce::int64 firstDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Only the frames both buffers have are compared, frame by frame on two channels.
    const int common = std::min(a.getNumSamples(), b.getNumSamples());
    for (int i = 0; i < common; ++i)
        for (int channel = 0; channel < 2; ++channel)
            if (std::memcmp(a.getReadPointer(channel, i), b.getReadPointer(channel, i), sizeof(float)) != 0)
                return i;
    // Equal over the common length: equal lengths mean identical (-1), otherwise the first frame
    // past the shorter one, so 100 frames against 120 equal so far gives 100.
    return a.getNumSamples() == b.getNumSamples() ? -1 : common;
}
} // namespace host
