#pragma once

#include "processor/LiveMidi.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

// What the application does its own way on each system, one source per
// system: linux/Platform.cpp, windows/Platform.cpp.
namespace platform
{
// The folder of the settings file, as juce::PropertiesFile::Options takes it:
// where the system's programs keep theirs.
juce::String settingsFolder();

struct DeviceHooks
{
    LiveMidi& midi;
    // Message thread: why the application's own MIDI port is missing, or an
    // empty text when it is there or when none of our devices is open.
    std::function<void(const juce::String&)> reportMidiProblem;
    // Message thread: whether to connect the hardware MIDI inputs to that port.
    std::function<bool()> connectsPhysicalMidi;
};

// Puts the application's own audio device types into `devices`, in place of
// JUCE's where they serve better (on Linux, a JACK device with a MIDI port).
void addOwnDeviceTypes(juce::AudioDeviceManager& devices, const juce::String& clientName, DeviceHooks hooks);

// Whether the application's own device has a MIDI port that hardware inputs
// can be connected to by a menu choice; where it has none, JUCE's audio and
// MIDI settings choose the MIDI inputs.
bool hasConnectableMidiPort();

// Connects every hardware MIDI input to the port of `device`, when it is ours.
void connectPhysicalMidi(juce::AudioIODevice* device);
} // namespace platform
