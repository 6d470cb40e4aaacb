#include "Platform.h"

#include "JackDevice.h"

namespace platform
{
// ~/.config, as the desktop's other programs (XDG's default folder).
juce::String settingsFolder() { return "~/.config"; }

void addOwnDeviceTypes(juce::AudioDeviceManager& devices, const juce::String& clientName, DeviceHooks hooks)
{
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
        {
            devices.removeAudioDeviceType(type);
            break;
        }
    auto jack = std::make_unique<JackDeviceType>(clientName, std::move(hooks));
    jack->scanForDevices(); // the manager scanned its types before this one came
    devices.addAudioDeviceType(std::move(jack));
}

bool hasConnectableMidiPort() { return true; }

void connectPhysicalMidi(juce::AudioIODevice* device) { JackDeviceType::connectPhysicalMidi(device); }
} // namespace platform
