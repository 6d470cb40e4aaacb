/*
 * Round-trips Processor state through getStateInformation and setStateInformation, where a save is
 * JUCE's binary-wrapped XML. The root carries the program number in a romBlock attribute and holds
 * one PARAM child per parameter. The helpers in the anonymous namespaces convert between a
 * processor, a MemoryBlock, an XmlElement and raw text, so each test can save, edit the document
 * and restore it into a fresh Processor. The tests compare restored values with the original
 * through parameterValues. They check that input which must be refused leaves both the values and
 * the program number exactly as they were.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Starts from an empty block so the result holds exactly what one getStateInformation call wrote.
juce::MemoryBlock saved(Processor& processor)
{
    juce::MemoryBlock data;
    processor.getStateInformation(data);
    return data;
}

// A null result means the bytes did not unwrap as a saved document; the first test asserts against
// that before dereferencing.
std::unique_ptr<juce::XmlElement> savedXml(Processor& processor)
{
    const auto data = saved(processor);
    return juce::AudioProcessor::getXmlFromBinary(data.getData(), static_cast<int>(data.getSize()));
}

// Wraps edited XML the same way a save does, so setStateInformation sees it as a genuine saved
// state.
void restore(Processor& processor, const juce::XmlElement& xml)
{
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary(xml, data);
    processor.setStateInformation(data.getData(), static_cast<int>(data.getSize()));
}

// Parameters are found by their id attribute, not by tag name or position; returns null when no
// child carries that id.
juce::XmlElement* paramElement(juce::XmlElement& root, const char* id)
{
    return root.getChildByAttribute("id", id);
}

// Program 3 with a few edits made after choosing it.
void editedProgram3(Processor& processor)
{
    // The program is chosen first so the three edits overwrite its values; the saved state must
    // then carry both the number 3 and the edited values.
    processor.setCurrentProgram(3);
    setPlain(processor, "cutoff", 1234.0f);
    setPlain(processor, "wave1", 2.0f);
    setPlain(processor, "semi", 3.25f);
}
} // namespace

TEST(State, SavedStateIsTheTreeWithTheProgramNumber)
{
    Processor processor;
    editedProgram3(processor);
    const auto xml = savedXml(processor);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "VeltraneLab");
    EXPECT_EQ(xml->getStringAttribute("romBlock"), "3");
    EXPECT_EQ(xml->getNumChildElements(), parameters::numParameters);
    for (const char* id : parameters::ids())
    {
        const auto* element = paramElement(*xml, id);
        ASSERT_NE(element, nullptr) << id;
        EXPECT_EQ(element->getTagName(), "PARAM");
        // The double attribute is narrowed to float so it compares exactly with the float plain
        // value.
        EXPECT_EQ(static_cast<float>(element->getDoubleAttribute("value")), plain(processor, id)) << id;
    }
    EXPECT_FALSE(processor.apvts.state.hasProperty("romBlock")); // the live tree is left alone
}

TEST(State, RestoringGivesBackEveryParameterAndTheProgram)
{
    Processor original;
    editedProgram3(original);
    const auto data = saved(original);

    Processor restored;
    // The raw block goes straight into a second processor, so this covers the whole round trip
    // with no XML editing.
    restored.setStateInformation(data.getData(), static_cast<int>(data.getSize()));
    EXPECT_EQ(parameterValues(restored), parameterValues(original));
    EXPECT_EQ(restored.getCurrentProgram(), 3);
    EXPECT_EQ(plain(restored, "cutoff"), 1234.0f); // the edit, not program 3's cutoff
}

TEST(State, RestoringNeverDecodesTheRomBlock)
{
    Processor original;
    original.setCurrentProgram(1);
    // Every parameter differs from program 1's stored values, so equal values prove the restore
    // sets the program number without reloading program 1 over the saved ones.
    editEveryParameter(original);
    const auto data = saved(original);

    Processor restored;
    restored.setStateInformation(data.getData(), static_cast<int>(data.getSize()));
    EXPECT_EQ(restored.getCurrentProgram(), 1);
    EXPECT_EQ(parameterValues(restored), parameterValues(original));
}

TEST(State, RomBlockIsReadAsAnIntegerAndClampedToThePrograms)
{
    // Each pair is the romBlock text and the program expected after restore. Leading spaces are
    // skipped, the first non-digit ends the number, and text with no digits gives 0. The result is
    // clamped to 0..50, so "75" gives 50, "-3" gives 0 and "3.9" gives 3. Huge values must clamp
    // instead of wrapping.
    const std::pair<const char*, int> cases[] = {
        { "75", 50 },
        { "-3", 0 },
        { "50", 50 },
        { "0", 0 },
        { "17", 17 },
        { " 7", 7 },
        { "12abc", 12 },
        { "3.9", 3 },
        { "abc", 0 },
        { "", 0 },
        { "99999999999", 50 },  // would wrap around as a 32-bit integer...
        { "4294967303", 50 },   // ...to 7
        { "-2147483648", 0 },
        { "-4294967289", 0 },   // would wrap to 7
        { "000000000000000000000000009", 9 },
    };
    Processor original;
    editedProgram3(original);
    const auto xml = savedXml(original);
    // One document serves every case, changing only romBlock, and the values must match each time:
    // the program number never replaces the saved parameters.
    for (const auto& [text, program] : cases)
    {
        SCOPED_TRACE(std::string("romBlock \"") + text + "\"");
        Processor restored;
        xml->setAttribute("romBlock", text);
        restore(restored, *xml);
        EXPECT_EQ(restored.getCurrentProgram(), program);
        EXPECT_EQ(parameterValues(restored), parameterValues(original));
    }

    Processor restored;
    // Starting at 9 shows that a missing attribute resets the program to 0 instead of leaving the
    // old one.
    restored.setCurrentProgram(9);
    xml->removeAttribute("romBlock");
    restore(restored, *xml);
    EXPECT_EQ(restored.getCurrentProgram(), 0);
    EXPECT_EQ(parameterValues(restored), parameterValues(original));
}

TEST(State, RootTagIsComparedWithoutCase)
{
    Processor original;
    editedProgram3(original);
    const auto xml = savedXml(original);
    for (const char* tag : { "veltranelab", "VELTRANELAB", "VeltraneLAB" })
    {
        Processor restored;
        xml->setTagName(tag);
        restore(restored, *xml);
        EXPECT_EQ(parameterValues(restored), parameterValues(original)) << tag;
        EXPECT_EQ(restored.getCurrentProgram(), 3) << tag;
    }
    // Only letter case may differ: longer, shorter or other names must leave program 5 and its
    // values untouched.
    for (const char* tag : { "OtherSynth", "VeltraneLab2", "Veltrane" })
    {
        Processor untouched;
        untouched.setCurrentProgram(5);
        const auto before = parameterValues(untouched);
        xml->setTagName(tag);
        restore(untouched, *xml);
        EXPECT_EQ(parameterValues(untouched), before) << tag;
        EXPECT_EQ(untouched.getCurrentProgram(), 5) << tag;
    }
}

TEST(State, DataThatIsNotASavedStateChangesNothing)
{
    Processor original;
    editedProgram3(original);
    const auto data = saved(original);
    const auto* bytes = static_cast<const char*>(data.getData());
    const int size = static_cast<int>(data.getSize());

    juce::MemoryBlock flippedMagic(data);
    // Flipping one bit of the first byte spoils the wrapper's leading magic value while the rest
    // stays intact, so only the header check can reject it.
    static_cast<char*>(flippedMagic.getData())[0] ^= 0x01;
    // Well-formed XML without the binary wrapper, so it must be refused just like garbage.
    const juce::String notWrapped = "<VeltraneLab romBlock=\"4\"/>";
    const char zeros[16] = {};

    // Each case hands a pointer and a size straight to setStateInformation. The 8-byte "header
    // alone" case means 12 bytes leaves only four bytes of the document.
    const std::pair<const char*, std::pair<const void*, int>> cases[] = {
        { "nothing", { nullptr, 0 } },
        { "null with a size", { nullptr, 100 } },
        { "negative size", { bytes, -5 } },
        { "empty", { bytes, 0 } },
        { "the header alone", { bytes, 8 } },
        { "zeros", { zeros, 16 } },
        { "plain XML", { notWrapped.toRawUTF8(), static_cast<int>(notWrapped.getNumBytesAsUTF8()) } },
        { "a wrong magic number", { flippedMagic.getData(), size } },
        { "truncated inside the root tag", { bytes, 12 } },
        { "truncated inside the document", { bytes, size / 2 } },
    };
    for (const auto& [name, input] : cases)
    {
        SCOPED_TRACE(name);
        Processor processor;
        processor.setCurrentProgram(5);
        // The res edit plus program 5 give a state distinct from a fresh processor, so a partial
        // reset would show.
        setPlain(processor, "res", 0.9f);
        const auto before = parameterValues(processor);
        processor.setStateInformation(input.first, input.second);
        EXPECT_EQ(parameterValues(processor), before);
        EXPECT_EQ(processor.getCurrentProgram(), 5);
    }
}

TEST(State, MissingParamKeepsItsValueAndIsSavedAgain)
{
    Processor original;
    editedProgram3(original);
    const auto xml = savedXml(original);
    // Removing the cutoff element tests a document that names only some parameters.
    xml->removeChildElement(paramElement(*xml, "cutoff"), true);

    Processor restored;
    setPlain(restored, "cutoff", 777.0f);
    (void) saved(restored); // the live tree has caught up with the edit
    // The restore must leave the processor's own cutoff of 777 in place, neither resetting it nor
    // taking program 3's value, while restoring the others such as res.
    restore(restored, *xml);
    EXPECT_EQ(plain(restored, "cutoff"), 777.0f);
    EXPECT_EQ(plain(restored, "res"), plain(original, "res"));

    // The next save carries the kept value, so it survives another round.
    const auto again = savedXml(restored);
    // The next save must still emit a cutoff element holding the kept value, so a third restore
    // reproduces every value.
    ASSERT_NE(paramElement(*again, "cutoff"), nullptr);
    EXPECT_EQ(paramElement(*again, "cutoff")->getDoubleAttribute("value", -1.0), 777.0);
    Processor third;
    restore(third, *again);
    EXPECT_EQ(parameterValues(third), parameterValues(restored));
}

TEST(State, ParamValueTextsAreReadIntoTheParametersRange)
{
    struct Case
    {
        const char* id;
        const char* text; // nullptr: no value attribute
        float expected;
    };
    // The cases expect these rules: a missing or NaN value acts as absent and gives the default.
    // Infinities and overflowing text clamp to cutoff's 20..18000 ends. Cutoff lands on whole
    // numbers, so 432.6 gives 433, and unreadable text reads as 0 and clamps to 20.
    const Case cases[] = {
        { "cutoff", nullptr, 1800.0f }, // the default
        { "wave2", nullptr, 1.0f },
        { "cutoff", "nan", 1800.0f },   // not a number: as if missing
        { "res", "-nan", 0.25f },
        { "cutoff", "inf", 18000.0f },
        { "cutoff", "-inf", 20.0f },
        { "cutoff", "1e39", 18000.0f },
        { "cutoff", "99999", 18000.0f },
        { "cutoff", "1e99999999999", 18000.0f },      // an exponent too long for an int...
        { "cutoff", "5e-000099999999999", 20.0f },     // ...either way
        { "cutoff", "+500", 500.0f },
        { "cutoff", "432.6", 433.0f },
        { "cutoff", "abc", 20.0f },     // text reads as 0, clamped
        { "lfodest", "7", 2.0f },
        { "lfodest", "-1", 0.0f },
    };
    Processor original;
    editedProgram3(original);
    // The extra edits move values away from program 3's, so a parameter falling back to its
    // default is not mistaken for one restored from the document.
    editEveryParameter(original);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " " + (c.text != nullptr ? c.text : "without value"));
        // A fresh save per case, since each case edits its own copy of the document.
        const auto xml = savedXml(original);
        auto* element = paramElement(*xml, c.id);
        if (c.text == nullptr)
            element->removeAttribute("value");
        else
            element->setAttribute("value", c.text);

        Processor restored;
        restore(restored, *xml);
        EXPECT_EQ(plain(restored, c.id), c.expected);
        EXPECT_EQ(plain(restored, "tempo"), plain(original, "tempo")); // the others restored
        // The value written back by the next save must equal the clamped or defaulted one, not the
        // raw text.
        EXPECT_EQ(static_cast<float>(paramElement(*savedXml(restored), c.id)->getDoubleAttribute("value")),
                  c.expected);
    }
}

TEST(State, UnknownAttributesAndChildrenAreKeptAndWrittenBack)
{
    Processor original;
    editedProgram3(original);
    const auto xml = savedXml(original);
    // An unknown root attribute, an unknown NOTE subtree and an unknown attribute on a PARAM
    // element must all survive the restore and reappear in the next save.
    xml->setAttribute("author", "someone");
    auto* note = xml->createNewChildElement("NOTE");
    note->setAttribute("text", "for the live set");
    // The value "nan" here is outside any PARAM, so it must come back as plain text, untouched by
    // the number reading.
    note->createNewChildElement("DETAIL")->setAttribute("value", "nan");
    paramElement(*xml, "res")->setAttribute("colour", "red");

    Processor restored;
    restore(restored, *xml);
    const auto again = savedXml(restored);
    EXPECT_EQ(again->getStringAttribute("author"), "someone");
    const auto* keptNote = again->getChildByName("NOTE");
    ASSERT_NE(keptNote, nullptr);
    EXPECT_EQ(keptNote->getStringAttribute("text"), "for the live set");
    ASSERT_NE(keptNote->getChildByName("DETAIL"), nullptr);
    EXPECT_EQ(keptNote->getChildByName("DETAIL")->getStringAttribute("value"), "nan");
    EXPECT_EQ(paramElement(*again, "res")->getStringAttribute("colour"), "red");
    EXPECT_EQ(parameterValues(restored), parameterValues(original));
}

namespace
{
// Takes raw text so tests can write documents XmlElement cannot build, such as repeated
// attributes; wrapXmlText adds the binary wrapping.
void restoreText(Processor& processor, const std::string& text)
{
    const auto data = wrapXmlText(text);
    processor.setStateInformation(data.data(), static_cast<int>(data.size()));
}
} // namespace

TEST(State, AnAttributeWrittenTwiceIsReadAndSavedAsItsFirst)
{
    Processor processor;
    // The first of a repeated attribute wins on reading and on saving: program 4 and cutoff 500.
    // The base64:value attribute beside res does not replace its plain value 0.5.
    restoreText(processor, R"(<VeltraneLab romBlock="4" romBlock="9">)"
                           R"(<PARAM id="cutoff" value="500" value="900"/>)"
                           R"(<PARAM id="res" value="0.5" base64:value="4.AAAAAA"/></VeltraneLab>)");
    EXPECT_EQ(processor.getCurrentProgram(), 4);
    EXPECT_EQ(plain(processor, "cutoff"), 500.0f);
    EXPECT_EQ(plain(processor, "res"), 0.5f);
    const auto xml = savedXml(processor);
    EXPECT_EQ(xml->getStringAttribute("romBlock"), "4");
    EXPECT_EQ(paramElement(*xml, "cutoff")->getDoubleAttribute("value"), 500.0);
    EXPECT_EQ(paramElement(*xml, "res")->getDoubleAttribute("value"), 0.5);
}

TEST(State, BinaryAttributesAreKeptAndDamagedContentRejectsTheState)
{
    juce::MemoryBlock blob("abc", 3);
    Processor processor;
    // A base64-prefixed attribute with valid content restores normally and is saved back with the
    // identical encoding.
    restoreText(processor, "<VeltraneLab romBlock=\"6\" base64:blob=\"" + blob.toBase64Encoding().toStdString()
                               + "\"><PARAM id=\"cutoff\" value=\"500\"/></VeltraneLab>");
    ASSERT_EQ(processor.getCurrentProgram(), 6);
    juce::MemoryBlock data;
    processor.getStateInformation(data);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(data.getData(), static_cast<int>(data.getSize()));
    EXPECT_EQ(xml->getStringAttribute("base64:blob"), blob.toBase64Encoding());

    // Damaged content anywhere rejects the whole state: a binary attribute
    // whose stated size its data cannot fill (the value tree would allocate
    // that size first), or a character reference beyond Unicode's digits.
    const char* const damaged[] = {
        R"(<NOTE base64:text="99999999999.AA"/>)", R"(<NOTE base64:text="2000000000.AAAA"/>)",
        R"(<NOTE base64:text="-1.AA"/>)",          R"(<NOTE base64:text="64.AAAA"/>)",
        R"(<NOTE text="&#99999999999;"/>)",        R"(<NOTE text="&#x80000000;"/>)",
        R"(<NOTE text="&#00000000065;"/>)",
    };
    // Each damaged note follows a PARAM setting cutoff to 900 and a romBlock of 2. Neither may
    // take effect, so one bad note rejects the whole document.
    for (const char* note : damaged)
    {
        SCOPED_TRACE(note);
        const auto before = parameterValues(processor);
        restoreText(processor,
                    std::string(R"(<VeltraneLab romBlock="2"><PARAM id="cutoff" value="900"/>)") + note + "</VeltraneLab>");
        EXPECT_EQ(parameterValues(processor), before);
        EXPECT_EQ(processor.getCurrentProgram(), 6);
    }
    // The largest allowed code point, written both in hex and in decimal, must be accepted, shown
    // by the program moving to 2.
    restoreText(processor, R"(<VeltraneLab romBlock="2"><NOTE text="&#65;&#x10FFFF;&#1114111;"/></VeltraneLab>)");
    EXPECT_EQ(processor.getCurrentProgram(), 2);
}

TEST(State, NestingIsBoundedBeforeTheParserRecurses)
{
    // Builds depth nested NOTE elements. Their attribute text and the leading comment contain
    // tag-like characters, which must not count as nesting.
    const auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i)
        {
            open += R"(<NOTE text="a/>b" >)";
            close += "</NOTE>";
        }
        return R"(<?xml version="1.0"?><!-- <x><x><x> --><VeltraneLab romBlock="7">)" + open + close
               + "</VeltraneLab>";
    };
    Processor processor;
    restoreText(processor, nested(40));
    EXPECT_EQ(processor.getCurrentProgram(), 7);
    int depth = 0;
    const auto xml = savedXml(processor);
    // Follows the first NOTE child down level by level to count how deep the next save kept the
    // tree.
    for (auto* e = xml->getChildByName("NOTE"); e != nullptr; e = e->getChildByName("NOTE"))
        ++depth;
    EXPECT_EQ(depth, 40); // kept and written back

    // Program 5 is set before the very deep document, whose rejection must leave it and every
    // value as they were.
    processor.setCurrentProgram(5);
    const auto before = parameterValues(processor);
    restoreText(processor, nested(200000)); // would overflow the stack
    EXPECT_EQ(processor.getCurrentProgram(), 5);
    EXPECT_EQ(parameterValues(processor), before);
}
