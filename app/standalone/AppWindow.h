#pragma once

#include "processor/LiveMidi.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <array>
#include <map>

// The application's window: JUCE's standalone window around the front panel,
// made playable without a MIDI cable.
// - The computer keyboard plays two octaves: Z S X D C V G B H N J M from C,
//   and Q 2 W 3 E R 5 T 6 Y 7 U from the C above; "-" and "=" shift the
//   octave, which the display shows. A held key plays one note however often
//   X11 repeats it, and every note the keyboard started is released when the
//   window loses the focus. A focused control that takes keys keeps them.
// - A strip of keys below the panel (Options > Show on-screen keys, kept in
//   the settings file) plays with the mouse and shows the notes that sound,
//   whatever plays them.
// Both go to the processor through LiveMidi: the audio thread reads them
// without a lock.
class AppWindow : public juce::StandaloneFilterWindow,
                  private juce::KeyListener,
                  private juce::MidiKeyboardState::Listener,
                  private juce::Timer
{
public:
    AppWindow(const juce::String& title, juce::PropertySet& settings, LiveMidi& live);
    ~AppWindow() override;

    // Called when the Options menu changes whether physical MIDI inputs are
    // connected to the JACK MIDI port; the menu offers the choice only when
    // this is set (where the application's device has such a port).
    std::function<void()> onMidiConnectionChoice;

    static constexpr const char* showKeysSetting = "showKeys";
    static constexpr const char* connectMidiSetting = "connectPhysicalMidi";
    static constexpr int stripHeight = 80;

    // The computer keyboard's lowest note, a C.
    int lowestKeyNote() const { return 12 * (octave + 1); }

private:
    class Strip;

    juce::BorderSize<int> getContentComponentBorder() override;
    void resized() override;
    void activeWindowStatusChanged() override;
    void buttonClicked(juce::Button*) override;
    static void menuChosen(int result, AppWindow* window);

    bool keyPressed(const juce::KeyPress& key, juce::Component*) override;
    bool keyStateChanged(bool isKeyDown, juce::Component*) override;
    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void timerCallback() override;

    void connectProcessor();
    void showStrip(bool shown);
    void shiftOctave(int by);
    void showOctave();
    void play(int note, bool on, int velocity = 0);
    void releaseComputerKeys();

    juce::PropertySet& settings;
    LiveMidi& live;
    juce::MidiKeyboardState stripKeys;
    std::unique_ptr<Strip> strip;
    int octave = 2;
    std::map<int, int> heldKeys;                // key code -> the note it started
    std::vector<std::array<std::uint8_t, 3>> unsent; // releases that found the queue full
};
