#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

// Loading the built plug-ins the way a host does, and playing MIDI through
// them block by block.
namespace host
{
enum class Format
{
    lv2,
    vst3
};

std::string formatName(Format format);

// What the tests load and run: the build's own, or an installed one named in
// the environment variable of the same name, so that the same tests prove
// what a package or an installer put in place.
std::string vst3Bundle(); // VELTRANE_VST3_BUNDLE
std::string clapPlugin(); // VELTRANE_CLAP_PLUGIN
std::string renderTool(); // VELTRANE_RENDER
std::string stateTool();  // VELTRANE_STATE_TOOL
// VELTRANE_LV2_BUNDLE, loaded from its folder as a host loads a folder added
// to its LV2 search path; where it is empty, the LV2 host finds the plug-in
// in its default folders alone.
std::string lv2Bundle();

// A fresh instance of the built bundle in the given format, prepared for
// `rate` and `block` (or not prepared at all when `prepare` is false).
// Fails the current test and returns null when the bundle cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> load(Format format, double rate = 48000.0, int block = 512,
                                                bool prepare = true);

// The hosted parameter whose name is `name`, or null.
juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name);

// Our program `number`'s name: "Research Init", then the ROM blocks.
juce::String programName(int number);

// Chooses our program `number` by its name: an LV2 host lists the presets in
// an order of its own.
void selectProgram(juce::AudioPluginInstance& plugin, int number);

// Sets a parameter as a user typing a value into the host would.
void setFromText(juce::AudioProcessorParameter& parameter, const juce::String& text);

struct TimedMessage
{
    juce::int64 frame;
    juce::MidiMessage message;
};

// The example phrase's events at `rate`, each on frame round(t x rate).
std::vector<TimedMessage> examplePhrase(double rate);

// Lets program changes, parameter edits and restored state reach the plug-in
// as a running host does (one block, then the host's message loop), then
// starts it afresh (release and prepare) as a host does before playing.
void deliverChangesAndRestart(juce::AudioPluginInstance& plugin);

// Plays `events` and `tailFrames` more frames through `plugin`, in blocks of
// the sizes listed (cycled), and returns the stereo output. JUCE's VST3 host
// turns controllers and the pitch wheel into parameter changes at the start
// of a block; with `controllersStartBlocks` a block ends before each of them,
// so they still act on their own frame.
juce::AudioBuffer<float> play(juce::AudioPluginInstance& plugin, const std::vector<TimedMessage>& events,
                              juce::int64 tailFrames, const std::vector<int>& blockSizes,
                              bool controllersStartBlocks = false);

// What veltrane-render writes for the example phrase with these options,
// played in blocks of 512 with one second after the last event.
juce::AudioBuffer<float> renderedByTheTool(const juce::StringArray& options);

// Whether every sample is finite.
bool allFinite(const juce::AudioBuffer<float>& buffer);

// The first frame at which the two buffers differ, or -1 when they are equal
// bit for bit in length and content.
juce::int64 firstDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
} // namespace host
