/*
 * Tests settings::recoverEntries and settings::holdsSavedSound against a settings file laid out
 * the way the application writes it. One entry of that file is a real saved processor state.
 * SettingsText records where each entry ends, so the cut test can work out which entries are
 * complete in any prefix. The remaining tests check the recovered values, damage inside one entry,
 * and which strings count as a whole saved sound.
 */
#include "app/standalone/SettingsRescue.h"
#include "processor/Processor.h"

#include <gtest/gtest.h>

namespace
{
// Builds a fresh Processor on the given program, serialises its state and Base64-encodes it,
// giving the value form that filterState holds here.
juce::String savedSound(int program)
{
    Processor processor;
    processor.setCurrentProgram(program);
    juce::MemoryBlock data;
    processor.getStateInformation(data);
    return data.toBase64Encoding();
}

// A settings file as the application writes it, with the end of each entry.
struct SettingsText
{
    juce::String text;
    // Each entry's name with the text length up to its closing '>'. A prefix at least that long
    // contains the whole entry.
    std::vector<std::pair<juce::String, int>> entryEnds;

    SettingsText()
    {
        text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
        add("  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>\n  </VALUE>\n", "audioSetup");
        add("  <VALUE name=\"filterState\" val=\"" + savedSound(12) + "\"/>\n", "filterState");
        add("  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n", "shouldMuteInput");
        add("  <VALUE name=\"windowX\" val=\"240\"/>\n", "windowX");
        text += "</PROPERTIES>\n";
    }

    void add(const juce::String& element, const juce::String& name)
    {
        text += element;
        // trimEnd drops the trailing newline, so the recorded end is just past '>'. The test
        // therefore treats an entry as whole even when its newline has been cut off.
        entryEnds.emplace_back(name, text.trimEnd().length());
    }
};

juce::StringArray namesOf(const std::vector<settings::Entry>& entries)
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add(entry.name);
    return names;
}
} // namespace

TEST(SettingsRescue, AFileCutAnywhereGivesBackEveryEntryWrittenBeforeTheCut)
{
    const SettingsText file;
    // The loop runs from 0 to the full length inclusive, covering both empty input and the
    // untouched file.
    for (int cut = 0; cut <= file.text.length(); ++cut)
    {
        juce::StringArray whole;
        for (const auto& [name, end] : file.entryEnds)
            if (end <= cut)
                whole.add(name);
        ASSERT_EQ(namesOf(settings::recoverEntries(file.text.substring(0, cut))), whole) << "cut at " << cut;
    }
}

TEST(SettingsRescue, EntriesComeBackAsJuceStoresThem)
{
    const auto entries = settings::recoverEntries(SettingsText().text);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries[0].isXml);
    const auto setup = juce::parseXML(entries[0].value);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->getStringAttribute("deviceType"), "JACK");
    EXPECT_FALSE(entries[1].isXml);
    EXPECT_EQ(entries[1].value, savedSound(12));
    EXPECT_EQ(entries[3].value, "240");
}

TEST(SettingsRescue, DamageInTheMiddleLosesOnlyTheEntryItHits)
{
    auto text = SettingsText().text;
    const int sound = text.indexOf("name=\"filterState\"");
    ASSERT_GT(sound, 0);
    // The value starts 24 characters after name="filterState", so characters 40 to 60 of it fall
    // inside the long Base64 state. Only that entry is broken.
    text = text.substring(0, sound + 40) + "\x01\x02 garbage < > \" " + text.substring(sound + 60);
    EXPECT_EQ(namesOf(settings::recoverEntries(text)), juce::StringArray({ "audioSetup", "shouldMuteInput", "windowX" }));
    // Binary-looking bytes with an unclosed VALUE tag yield no entries.
    EXPECT_TRUE(settings::recoverEntries("\x7f\x45\x4c\x46 random < bytes <VALUE").empty());
}

TEST(SettingsRescue, OnlyAWholeSavedStateCountsAsASound)
{
    const auto whole = savedSound(3);
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("SomethingElse"), foreign);
    // Only the complete state counts as a sound. An empty string, plain text, the first half of
    // the Base64 and a valid binary XML block with another root tag all do not.
    const struct
    {
        juce::String value;
        bool sound;
    } cases[] = {
        { whole, true },
        { "", false },
        { "12.notAState", false },
        { whole.substring(0, whole.length() / 2), false },
        { foreign.toBase64Encoding(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::holdsSavedSound(c.value), c.sound) << c.value.substring(0, 40);
}
