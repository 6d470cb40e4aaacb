#include "AudioDeviceWatch.h"

#include <algorithm>
#include <vector>

namespace
{
// The output device a saved setup names: empty when the user chose none.
juce::String outputNamed(const juce::XmlElement& setup)
{
    const auto both = setup.getStringAttribute("audioDeviceName");
    return both.isNotEmpty() ? both : setup.getStringAttribute("audioOutputDeviceName");
}

bool isPlaying(juce::AudioIODevice* device)
{
    return device != nullptr && device->isOpen() && device->isPlaying();
}
} // namespace

AudioDeviceWatch::AudioDeviceWatch(juce::AudioDeviceManager& deviceManager, int outputs, Start start,
                                   std::function<void(const juce::String&)> reportTo)
    : devices(deviceManager), outputChannels(outputs), searching(start == Start::searching), report(std::move(reportTo))
{
    timerCallback();
    startTimer(intervalMs);
}

AudioDeviceWatch::~AudioDeviceWatch() { stopTimer(); }

void AudioDeviceWatch::timerCallback()
{
    if (isPlaying(devices.getCurrentAudioDevice()) || (searching && openFirstPlayingOutput()))
    {
        if (reportedLoss)
            report({});
        reportedLoss = false;
        searching = false;
        return;
    }
    if (searching)
        reportLoss("no audio device, waiting for it");
    else
        reopenChosenDevice();
}

bool AudioDeviceWatch::openFirstPlayingOutput()
{
    if (devices.getCurrentAudioDevice() != nullptr)
        devices.closeAudioDevice();
    const auto& available = devices.getAvailableDeviceTypes();
    std::vector<juce::AudioIODeviceType*> types(available.begin(), available.end());
    std::stable_partition(types.begin(), types.end(), [](auto* type) { return type->getTypeName() == "JACK"; });
    for (auto* type : types)
    {
        type->scanForDevices();
        auto names = type->getDeviceNames(false);
        if (names.isEmpty())
            continue;
        const auto preferred = type->getDefaultDeviceIndex(false);
        if (juce::isPositiveAndBelow(preferred, names.size()))
            names.move(preferred, 0);
        devices.setCurrentAudioDeviceType(type->getTypeName(), true);
        for (const auto& name : names)
        {
            auto setup = devices.getAudioDeviceSetup();
            setup.inputDeviceName = {};
            setup.outputDeviceName = name;
            setup.useDefaultOutputChannels = true;
            devices.setAudioDeviceSetup(setup, true);
            if (isPlaying(devices.getCurrentAudioDevice()))
                return true;
        }
    }
    return false;
}

void AudioDeviceWatch::reopenChosenDevice()
{
    // What the user chose, as the settings file keeps it.
    const auto chosen = devices.createStateXml();
    if (chosen == nullptr || outputNamed(*chosen).isEmpty())
        return; // no output device chosen: nothing is missing
    // A device whose server went away stays in place, closed: let it go, so
    // that the chosen one is opened afresh.
    auto* device = devices.getCurrentAudioDevice();
    if (device != nullptr)
        devices.closeAudioDevice();
    reportLoss(device != nullptr ? "audio device lost, reconnecting" : "no audio device, waiting for it");

    // The device lists are read once and kept; only a fresh scan sees a
    // server or a device that has come back. Opening the chosen device before
    // it is listed again would only reset the MIDI inputs to no purpose.
    bool listed = false;
    for (auto* type : devices.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        listed = listed
                 || (type->getTypeName() == chosen->getStringAttribute("deviceType")
                     && type->getDeviceNames(false).contains(outputNamed(*chosen)));
    }
    if (listed)
        devices.initialise(0, outputChannels, chosen.get(), false);
}

void AudioDeviceWatch::reportLoss(const juce::String& problem)
{
    if (!reportedLoss)
        report(problem);
    reportedLoss = true;
}
