#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

// Keeps the instrument playing when its audio device comes and goes: a JACK
// server that quits or restarts, a device unplugged, or no device yet at
// start. Every two seconds it looks at the device; when it has stopped, it
// reports the loss once and reopens the device the user chose as soon as it
// is there again, then reports that it is back.
//
// Without a device chosen (a first start, or settings whose audio setup could
// not be read) it searches instead: our JACK device when a JACK server
// answers, as JACK instruments do; otherwise the first device type's default
// output, then its other outputs, that opens and plays. Until one does, it
// reports that there is none and searches again every two seconds.
class AudioDeviceWatch : private juce::Timer
{
public:
    enum class Start { withChosenDevice, searching };

    // `report` gets the problem in words, or an empty text once the device plays again.
    AudioDeviceWatch(juce::AudioDeviceManager& devices, int outputChannels, Start start,
                     std::function<void(const juce::String&)> report);
    ~AudioDeviceWatch() override;

    // Whether no device has played yet since a start without a chosen one:
    // the setup then holds no choice worth keeping.
    bool isSearching() const { return searching; }

    static constexpr int intervalMs = 2000;

private:
    void timerCallback() override;
    bool openFirstPlayingOutput();
    void reopenChosenDevice();
    void reportLoss(const juce::String& problem);

    juce::AudioDeviceManager& devices;
    const int outputChannels;
    bool searching;
    std::function<void(const juce::String&)> report;
    bool reportedLoss = false;
};
