#include "AppWindow.h"

#include "editor/Editor.h"
#include "processor/Processor.h"

#include <bitset>
#include <cstring>

namespace
{
// The computer keyboard's two rows, each a chromatic octave from C.
constexpr const char* keyRows[] = { "zsxdcvgbhnjm", "q2w3er5t6y7u" };
constexpr int lowestOctave = 0, highestOctave = 7, keyVelocity = 100, midiChannel = 1;

// The note a key plays above the lowest C, or -1.
int offsetOfKey(juce::juce_wchar key)
{
    key = juce::CharacterFunctions::toLowerCase(key);
    for (int row = 0; row < 2; ++row)
        if (const auto* at = std::strchr(keyRows[row], static_cast<int>(key)); at != nullptr && key != 0)
            return 12 * row + static_cast<int>(at - keyRows[row]);
    return -1;
}

// -1, +1 for the octave keys, else 0.
int octaveStepOfKey(juce::juce_wchar key)
{
    switch (key)
    {
    case '-': return -1;
    case '=':
    case '+': return 1;
    default: return 0;
    }
}

enum MenuItem
{
    audioSettings = 1, // JUCE's own items keep their numbers
    saveState,
    loadState,
    resetState,
    showKeys = 100,
    connectMidi
};
} // namespace

// The keys on the screen: they play through the window's own keyboard state
// and show, besides, every note the processor has been given.
class AppWindow::Strip : public juce::MidiKeyboardComponent
{
public:
    explicit Strip(juce::MidiKeyboardState& played)
        : juce::MidiKeyboardComponent(played, juce::KeyboardComponentBase::horizontalKeyboard)
    {
        // The window plays the computer keyboard; the strip must not take it.
        setWantsKeyboardFocus(false);
        clearKeyMappings();
        setAvailableRange(24, 96);
        setOctaveForMiddleC(4); // named as the display names the computer keys' octaves
        setScrollButtonsVisible(false);
        watch.startTimerHz(30);
    }

    juce::MidiKeyboardState* sounding = nullptr;

private:
    bool sounds(int note) const { return sounding != nullptr && sounding->isNoteOnForChannels(0xffff, note); }

    void drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour line, juce::Colour text) override
    {
        juce::MidiKeyboardComponent::drawWhiteNote(note, g, area, isDown || sounds(note), isOver, line, text);
    }

    void drawBlackNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour fill) override
    {
        juce::MidiKeyboardComponent::drawBlackNote(note, g, area, isDown || sounds(note), isOver, fill);
    }

    void repaintWhenSoundingChanges()
    {
        std::bitset<128> now;
        for (int note = 0; note < 128; ++note)
            now[static_cast<std::size_t>(note)] = sounds(note);
        if (std::exchange(shown, now) != now)
            repaint();
    }

    // The component's own timer watches only the keys it plays.
    struct Watch : juce::Timer
    {
        explicit Watch(Strip& s) : strip(s) {}
        void timerCallback() override { strip.repaintWhenSoundingChanges(); }
        Strip& strip;
    } watch { *this };

    std::bitset<128> shown;
};

AppWindow::AppWindow(const juce::String& title, juce::PropertySet& settingsToUse, LiveMidi& liveMidi)
    : juce::StandaloneFilterWindow(
          title, juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
          &settingsToUse, false),
      settings(settingsToUse), live(liveMidi)
{
    strip = std::make_unique<Strip>(stripKeys);
    juce::Component::addChildComponent(*strip);
    stripKeys.addListener(this);
    addKeyListener(this);
    connectProcessor();
    showStrip(settings.getBoolValue(showKeysSetting, false));
}

AppWindow::~AppWindow()
{
    stopTimer();
    releaseComputerKeys();
    removeKeyListener(this);
    stripKeys.removeListener(this);
    if (auto* processor = dynamic_cast<Processor*>(getAudioProcessor()))
        processor->liveMidi = nullptr;
}

// The processor takes the window's notes and the strip shows what it plays;
// a reset to the default state makes a new processor.
void AppWindow::connectProcessor()
{
    auto* processor = dynamic_cast<Processor*>(getAudioProcessor());
    if (processor == nullptr)
        return;
    processor->liveMidi = &live;
    strip->sounding = &processor->keyboardState;
    showOctave();
}

juce::BorderSize<int> AppWindow::getContentComponentBorder()
{
    auto border = juce::StandaloneFilterWindow::getContentComponentBorder();
    if (strip != nullptr && strip->isVisible())
        border.setBottom(border.getBottom() + stripHeight);
    return border;
}

void AppWindow::resized()
{
    juce::StandaloneFilterWindow::resized();
    if (strip == nullptr)
        return;
    const auto border = juce::StandaloneFilterWindow::getContentComponentBorder();
    strip->setBounds(getLocalBounds().withTrimmedLeft(border.getLeft()).withTrimmedRight(border.getRight())
                         .withTrimmedBottom(border.getBottom()).removeFromBottom(stripHeight));
    strip->setKeyWidth(static_cast<float>(strip->getWidth()) / 43.0f); // the white keys of 24 to 96
}

void AppWindow::showStrip(bool shown)
{
    settings.setValue(showKeysSetting, shown);
    strip->setVisible(shown);
    if (auto* content = getContentComponent())
    {
        const auto border = getContentComponentBorder();
        setSize(content->getWidth() + border.getLeftAndRight(), content->getHeight() + border.getTopAndBottom());
    }
    resized();
}

void AppWindow::buttonClicked(juce::Button*)
{
    juce::PopupMenu menu;
    // JUCE's items first, where they always were.
    menu.addItem(audioSettings, TRANS("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem(saveState, TRANS("Save current state..."));
    menu.addItem(loadState, TRANS("Load a saved state..."));
    menu.addSeparator();
    menu.addItem(resetState, TRANS("Reset to default state"));
    menu.addSeparator();
    menu.addItem(showKeys, TRANS("Show on-screen keys"), true, strip->isVisible());
    if (onMidiConnectionChoice)
        menu.addItem(connectMidi, TRANS("Connect hardware MIDI inputs to the JACK MIDI port"), true,
                     settings.getBoolValue(connectMidiSetting, false));
    // The version at the foot, where a musician reporting a problem finds it.
    menu.addSeparator();
    menu.addItem(juce::PopupMenu::Item(juce::String(JucePlugin_Name) + " " + JucePlugin_VersionString).setEnabled(false));
    menu.showMenuAsync(juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent(menuChosen, this));
}

void AppWindow::menuChosen(int result, AppWindow* window)
{
    if (window == nullptr || result == 0)
        return;
    switch (result)
    {
    case showKeys:
        window->showStrip(!window->strip->isVisible());
        break;
    case connectMidi:
        window->settings.setValue(connectMidiSetting, !window->settings.getBoolValue(connectMidiSetting, false));
        if (window->onMidiConnectionChoice)
            window->onMidiConnectionChoice();
        break;
    case resetState:
        window->releaseComputerKeys();
        window->resetToDefaultState();
        window->connectProcessor();
        break;
    default:
        window->handleMenuResult(result);
        break;
    }
}

bool AppWindow::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isAltDown())
        return false;
    const auto character = key.getTextCharacter() != 0 ? key.getTextCharacter() : key.getKeyCode();
    if (const int step = octaveStepOfKey(character); step != 0)
    {
        shiftOctave(step);
        return true;
    }
    const int offset = offsetOfKey(character);
    if (offset < 0)
        return false;
    // X11 repeats a held key: only its first press plays.
    if (heldKeys.count(key.getKeyCode()) == 0)
    {
        const int note = lowestKeyNote() + offset;
        heldKeys[key.getKeyCode()] = note;
        play(note, true, keyVelocity);
    }
    startTimer(20);
    return true;
}

// A released key is let go only once the X server no longer has it down: a
// release that X11's key repeat sends between two repeated presses is not one.
bool AppWindow::keyStateChanged(bool, juce::Component*) { return false; }

void AppWindow::timerCallback()
{
    for (auto key = heldKeys.begin(); key != heldKeys.end();)
    {
        if (juce::KeyPress::isKeyCurrentlyDown(key->first))
        {
            ++key;
            continue;
        }
        play(key->second, false);
        key = heldKeys.erase(key);
    }
    for (auto message = unsent.begin(); message != unsent.end() && live.post((*message)[0], (*message)[1], (*message)[2]);)
        message = unsent.erase(message);
    if (heldKeys.empty() && unsent.empty())
        stopTimer();
}

void AppWindow::activeWindowStatusChanged()
{
    juce::StandaloneFilterWindow::activeWindowStatusChanged();
    if (!isActiveWindow())
        releaseComputerKeys();
}

void AppWindow::releaseComputerKeys()
{
    for (const auto& [key, note] : heldKeys)
        play(note, false);
    heldKeys.clear();
}

void AppWindow::shiftOctave(int by)
{
    octave = juce::jlimit(lowestOctave, highestOctave, octave + by);
    showOctave();
}

void AppWindow::showOctave()
{
    if (auto* processor = getAudioProcessor())
        if (auto* editor = dynamic_cast<Editor*>(processor->getActiveEditor()))
            editor->showFootnote("KEYS Z: C" + juce::String(octave) + "  Q: C" + juce::String(octave + 1));
}

void AppWindow::handleNoteOn(juce::MidiKeyboardState*, int, int note, float velocity)
{
    play(note, true, juce::jlimit(1, 127, juce::roundToInt(velocity * 127.0f)));
}

void AppWindow::handleNoteOff(juce::MidiKeyboardState*, int, int note, float) { play(note, false); }

// A note that finds the queue full is not played; a release waits its turn,
// so that no note hangs.
void AppWindow::play(int note, bool on, int velocity)
{
    if (note < 0 || note > 127)
        return;
    const std::array<std::uint8_t, 3> message { static_cast<std::uint8_t>((on ? 0x90 : 0x80) | (midiChannel - 1)),
                                                static_cast<std::uint8_t>(note),
                                                static_cast<std::uint8_t>(on ? velocity : 0) };
    if (unsent.empty() && live.post(message[0], message[1], message[2]))
        return;
    if (!on)
    {
        unsent.push_back(message);
        startTimer(20);
    }
}
