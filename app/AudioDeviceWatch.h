#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

// Keeps the instrument playing when its audio device comes and goes: a JACK
// server that quits or restarts, a device unplugged, or no device yet at
// start. Every two seconds it looks at the device; when it has stopped, it
// reports the loss once and reopens the device the user chose as soon as it
// is there again, then reports that it is back.
class AudioDeviceWatch : private juce::Timer
{
public:
    // `report` gets the problem in words, or an empty text once the device plays again.
    AudioDeviceWatch(juce::AudioDeviceManager& devices, int outputChannels, std::function<void(const juce::String&)> report);
    ~AudioDeviceWatch() override;

    static constexpr int intervalMs = 2000;

private:
    void timerCallback() override;

    juce::AudioDeviceManager& devices;
    const int outputChannels;
    std::function<void(const juce::String&)> report;
    bool reportedLoss = false;
};
