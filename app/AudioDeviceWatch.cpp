#include "AudioDeviceWatch.h"

namespace
{
// The output device a saved setup names: empty when the user chose none.
juce::String outputNamed(const juce::XmlElement& setup)
{
    const auto both = setup.getStringAttribute("audioDeviceName");
    return both.isNotEmpty() ? both : setup.getStringAttribute("audioOutputDeviceName");
}
} // namespace

AudioDeviceWatch::AudioDeviceWatch(juce::AudioDeviceManager& deviceManager, int outputs,
                                   std::function<void(const juce::String&)> reportTo)
    : devices(deviceManager), outputChannels(outputs), report(std::move(reportTo))
{
    timerCallback();
    startTimer(intervalMs);
}

AudioDeviceWatch::~AudioDeviceWatch() { stopTimer(); }

void AudioDeviceWatch::timerCallback()
{
    auto* device = devices.getCurrentAudioDevice();
    if (device != nullptr && device->isOpen() && device->isPlaying())
    {
        if (reportedLoss)
            report({});
        reportedLoss = false;
        return;
    }
    // What the user chose, as the settings file keeps it; without a choice,
    // the default device.
    const auto chosen = devices.createStateXml();
    if (chosen != nullptr && outputNamed(*chosen).isEmpty())
        return; // no output device chosen: nothing is missing
    // A device whose server went away stays in place, closed: let it go, so
    // that the chosen one is opened afresh.
    if (device != nullptr)
        devices.closeAudioDevice();
    if (!reportedLoss)
        report(device != nullptr ? "audio device lost, reconnecting" : "no audio device, waiting for it");
    reportedLoss = true;

    // The device lists are read once and kept; only a fresh scan sees a
    // server or a device that has come back. Opening the chosen device before
    // it is listed again would only reset the MIDI inputs to no purpose.
    bool listed = chosen == nullptr;
    for (auto* type : devices.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        listed = listed
                 || (type->getTypeName() == chosen->getStringAttribute("deviceType")
                     && type->getDeviceNames(false).contains(outputNamed(*chosen)));
    }
    if (listed)
        devices.initialise(0, outputChannels, chosen.get(), chosen == nullptr);
}
