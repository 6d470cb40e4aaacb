#pragma once

#include "Platform.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

// The application's JACK audio device, in place of JUCE's: the same type
// name ("JACK") and device names (the JACK clients whose ports it connects
// to, "system" for the sound card), so a saved audio setup opens it as it
// opened JUCE's, but one JACK client carries the audio outputs and a MIDI
// input port, "midi_in". The port's events of each cycle go to `midi` before
// the cycle's audio callback, at their frames: they sound in the cycle they
// arrive in.
class JackDeviceType : public juce::AudioIODeviceType
{
public:
    using Hooks = platform::DeviceHooks;

    JackDeviceType(juce::String clientName, Hooks hooks);

    void scanForDevices() override;
    juce::StringArray getDeviceNames(bool wantInputNames) const override;
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    // Connects every physical MIDI input to the port of `device`, when it is ours.
    static void connectPhysicalMidi(juce::AudioIODevice* device);

private:
    const juce::String clientName;
    Hooks hooks;
    juce::StringArray inputNames, outputNames;
};
