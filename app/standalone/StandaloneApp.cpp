// The desktop application: JUCE's standalone window and plug-in holder around
// our processor, configured as JUCE's own standalone application configures
// them, and kept from losing a musician's sound:
// - every way out (the close button, a system quit request, and on Linux
//   SIGTERM, SIGHUP, SIGINT) saves the sound and the audio setup and exits
//   with status 0;
// - the sound is also written a moment after every change, so a kill, a crash
//   or a vanished display loses at most the last seconds of editing;
// - a damaged settings file is kept beside the new one, and what can still be
//   read from it is used;
// - of two instances started side by side, only the first keeps the settings
//   file, so the second cannot overwrite the first one's sound on closing;
// - a lost or missing audio device is shown in the window title and reopened
//   when it comes back; a first start plays through JACK where a JACK server
//   answers, otherwise through the first output that opens;
// - on Linux's JACK, one client carries the audio and a MIDI input
//   (linux/JackDevice), and the window plays from the computer keyboard and
//   on-screen keys (AppWindow).
// What each system does its own way is in Platform.h and QuitSignals.h.
#include "AppWindow.h"
#include "AudioDeviceWatch.h"
#include "Platform.h"
#include "QuitSignals.h"
#include "SettingsRescue.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace
{
const juce::String appName = JucePlugin_Name;

// Says something the user must know: a line on standard error and, when the
// window is up, a message box they dismiss.
void tellUser(const juce::String& title, const juce::String& text, bool withWindow)
{
    std::cerr << appName << ": " << text << std::endl;
    if (withWindow)
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text);
}
} // namespace

class VeltraneApplication : public juce::JUCEApplication, private juce::Timer
{
public:
    VeltraneApplication()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = appName;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = platform::settingsFolder();
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return appName; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        auto problems = claimSettings();
        auto& settings = *appProperties.getUserSettings();
        if (keepsSettings)
            problems.addArray(checkSettings(settings));

        const bool setupSaved = openWindowOnOurDevices(settings);
        if (platform::hasConnectableMidiPort())
            window->onMidiConnectionChoice = [this] {
                if (appProperties.getUserSettings()->getBoolValue(AppWindow::connectMidiSetting, false))
                    platform::connectPhysicalMidi(window->getDeviceManager().getCurrentAudioDevice());
            };
        window->setVisible(true);

        for (const auto& problem : problems)
            tellUser(appName + " settings", problem, true);

        quitSignals = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });
        deviceWatch = std::make_unique<AudioDeviceWatch>(
            window->getDeviceManager(), window->pluginHolder->getNumOutputChannels(),
            setupSaved ? AudioDeviceWatch::Start::withChosenDevice : AudioDeviceWatch::Start::searching,
            [this](const juce::String& problem) { showAudioProblem(problem); });
        if (keepsSettings)
            startTimer(autosaveIntervalMs);
    }

    void shutdown() override
    {
        stopTimer();
        const bool noDeviceFound = deviceWatch != nullptr && deviceWatch->isSearching();
        deviceWatch = nullptr;
        window = nullptr; // saves the audio setup and the window position
        if (noDeviceFound)
            forgetAudioSetup();
        if (keepsSettings && !appProperties.getUserSettings()->saveIfNeeded())
            reportUnwritable(false);
        quitSignals = nullptr;
        settingsLock = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    static constexpr int autosaveIntervalMs = 1500;

    // Writes the sound and the audio setup when they have changed since the
    // last look; the settings file replaces itself whole, never half-written.
    void timerCallback() override
    {
        auto& holder = *window->pluginHolder;
        holder.savePluginState();
        if (deviceWatch->isSearching())
            forgetAudioSetup();
        else
            holder.saveAudioDeviceState();
        if (!appProperties.getUserSettings()->saveIfNeeded())
            reportUnwritable(true);
    }

    // Only one instance at a time keeps the settings file: a second one
    // started beside it would overwrite the first one's sound on closing.
    juce::StringArray claimSettings()
    {
        auto options = appProperties.getStorageParameters();
        const auto file = options.getDefaultFile();
        settingsLock = std::make_unique<juce::InterProcessLock>(
            appName + "-settings-" + juce::String::toHexString(file.getFullPathName().hashCode64()));
        keepsSettings = settingsLock->enter(0);
        if (keepsSettings)
            return {};
        options.doNotSave = true;
        appProperties.setStorageParameters(options);
        return { "Another Veltrane is running and keeps the settings file " + file.getFullPathName()
                 + ": this one will not save its sound or audio setup there. "
                   "Use Options > Save current state... to keep a sound made here." };
    }

    // JUCE's window opens the saved audio device as it starts, before our
    // device types can take the place of JUCE's (on Linux our JACK, which has
    // a MIDI port, where JUCE's has none): it is given a setup that opens no
    // device, and the saved one is opened once ours are there. Without a saved setup none is opened here: JUCE
    // would take the first device type that lists a device, which may be
    // ALSA's plug-in devices with no server behind them, and the device watch
    // searches instead. Says whether a setup was saved.
    bool openWindowOnOurDevices(juce::PropertiesFile& settings)
    {
        const auto saved = settings.getXmlValue("audioSetup");
        const juce::XmlElement noDevice("DEVICESETUP");
        settings.setValue("audioSetup", &noDevice);
        window = std::make_unique<AppWindow>(appName, settings, liveMidi);
        if (saved != nullptr)
            settings.setValue("audioSetup", saved.get());
        else
            settings.removeValue("audioSetup");

        auto& devices = window->getDeviceManager();
        platform::addOwnDeviceTypes(
            devices, appName,
            platform::DeviceHooks {
                liveMidi, [this](const juce::String& problem) { showProblem(midiProblem, problem); },
                [this] { return appProperties.getUserSettings()->getBoolValue(AppWindow::connectMidiSetting, false); } });
        devices.initialise(0, window->pluginHolder->getNumOutputChannels(), saved != nullptr ? saved.get() : &noDevice,
                           saved != nullptr);
        return saved != nullptr;
    }

    // A setup written while no device has played holds no device, and would
    // read as the user's choice of none at the next start.
    void forgetAudioSetup() { appProperties.getUserSettings()->removeValue("audioSetup"); }

    // The window title carries a missing audio device or MIDI port, so that
    // the silence has an explanation on screen.
    void showProblem(juce::String& kept, const juce::String& problem)
    {
        if (kept == problem)
            return;
        kept = problem;
        if (window == nullptr)
            return;
        juce::StringArray problems { audioProblem, midiProblem };
        problems.removeEmptyStrings();
        window->setName(problems.isEmpty() ? appName : appName + " - " + problems.joinIntoString(", "));
    }

    void showAudioProblem(const juce::String& problem)
    {
        showProblem(audioProblem, problem);
        std::cerr << appName << ": " << (problem.isEmpty() ? juce::String("audio device playing again") : problem)
                  << std::endl;
    }

    // Keeps a damaged settings file beside the new one before anything can
    // overwrite it, recovers what it still holds, and says what happened.
    juce::StringArray checkSettings(juce::PropertiesFile& settings)
    {
        juce::StringArray problems;
        const auto file = settings.getFile();
        if (!canWrite(file))
        {
            problems.add(unwritableText(file));
            unwritableReported = true;
        }

        juce::String damage;
        if (!settings.isValidFile())
            damage = file.getSize() == 0 ? "it is empty" : "it is not a complete settings file";
        else if (settings.containsKey("filterState") && !settings::holdsSavedSound(settings.getValue("filterState")))
            damage = "its saved sound cannot be read";
        if (damage.isEmpty())
            return problems;

        const auto copy = file.getSiblingFile(file.getFileName() + ".damaged");
        const bool kept = file.copyFileTo(copy);
        juce::StringArray recovered;
        if (!settings.isValidFile())
            for (const auto& entry : settings::recoverEntries(file.loadFileAsString()))
            {
                if (entry.isXml)
                    settings.setValue(entry.name, juce::parseXML(entry.value).get());
                else
                    settings.setValue(entry.name, entry.value);
                if (entry.name == "filterState")
                    recovered.add("the saved sound");
                else if (entry.name == "audioSetup")
                    recovered.add("the audio setup");
            }
        problems.add("The settings file " + file.getFullPathName() + " was damaged (" + damage + "). "
                     + (kept ? "It is kept as " + copy.getFullPathName() + ". " : "It could not be copied. ")
                     + (recovered.isEmpty() ? "Veltrane starts with its default sound."
                                            : "Recovered from it: " + recovered.joinIntoString(" and ") + "."));
        return problems;
    }

    static bool canWrite(const juce::File& file)
    {
        if (file.exists())
            return !file.isDirectory() && file.hasWriteAccess();
        const auto folder = file.getParentDirectory();
        return folder.createDirectory() && folder.hasWriteAccess();
    }

    static juce::String unwritableText(const juce::File& file)
    {
        return "Veltrane cannot write its settings file " + file.getFullPathName()
               + ": the sound and the audio setup of this session will not be kept. "
                 "Save the sound with Options > Save current state... to keep it.";
    }

    void reportUnwritable(bool withWindow)
    {
        if (std::exchange(unwritableReported, true))
            return;
        tellUser(appName + " settings", unwritableText(appProperties.getUserSettings()->getFile()), withWindow);
    }

    juce::ApplicationProperties appProperties;
    // Outlives the window: the audio device writes to it until it is closed,
    // after the processor has gone.
    juce::String audioProblem, midiProblem;
    LiveMidi liveMidi;
    std::unique_ptr<AppWindow> window;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<AudioDeviceWatch> deviceWatch;
    std::unique_ptr<juce::InterProcessLock> settingsLock;
    bool keepsSettings = true;
    bool unwritableReported = false;
};

JUCE_CREATE_APPLICATION_DEFINE(VeltraneApplication)
