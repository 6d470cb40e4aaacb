#include "Platform.h"

namespace platform
{
// %APPDATA%\Veltrane: JUCE puts the folder in the user's roaming application
// data, where Windows programs keep their settings.
juce::String settingsFolder() { return JucePlugin_Name; }

// JUCE's Windows Audio (WASAPI) and DirectSound devices serve as they are;
// MIDI inputs are chosen in JUCE's audio and MIDI settings.
void addOwnDeviceTypes(juce::AudioDeviceManager&, const juce::String&, DeviceHooks) {}

bool hasConnectableMidiPort() { return false; }

void connectPhysicalMidi(juce::AudioIODevice*) {}
} // namespace platform
