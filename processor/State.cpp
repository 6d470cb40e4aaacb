#include "State.h"

#include "Processor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
const juce::Identifier romBlockAttribute { "romBlock" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };
const juce::Identifier paramElement { "PARAM" };

// JUCE's XML parser looks a few characters past a "<" or "]" without first
// checking for the end of the text; whitespace after the text keeps it inside.
// After the root element it changes nothing.
const juce::String parserLookahead = "        ";

// The leading integer of `text` as JUCE reads integers from text ("12ab" is
// 12, "ab" is 0), but held to -limit..limit while reading, so that no number
// of digits wraps around.
long long leadingInteger(juce::String::CharPointerType text, long long limit)
{
    text = text.findEndOfWhitespace();
    const bool negative = *text == '-';
    if (negative)
        ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::min(value * 10 + static_cast<long long>(*text - '0'), limit);
    return negative ? -value : value;
}

int programOf(const juce::var& romBlock)
{
    const long long program = romBlock.isString() ? leadingInteger(romBlock.toString().getCharPointer(), INT_MAX)
                                                  : static_cast<int>(romBlock);
    return static_cast<int>(std::clamp(program, 0LL, static_cast<long long>(Processor::numPrograms - 1)));
}

// How many bytes from the start of `text` are whole UTF-8 characters. JUCE's
// parser measures an entity by reading its characters carefully, then steps
// over them by their first bytes alone, so a broken sequence could carry it
// past the end of the text.
int wholeUtf8Length(const unsigned char* text, int size)
{
    int length = 0;
    while (length < size)
    {
        const unsigned char lead = text[length];
        const int following = lead < 0x80 ? 0 : (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : -1;
        if (following < 0 || following >= size - length)
            break;
        for (int i = 1; i <= following; ++i)
            if ((text[length + i] & 0xc0) != 0x80)
                return length;
        length += 1 + following;
    }
    return length;
}

// JUCE's XML parser reads "&#...;" into an int without bounding its digits;
// Unicode needs at most seven decimal or six hex digits, so a longer
// reference marks damaged data.
bool hasOverlongCharacterReference(const juce::String& text)
{
    // Byte by byte: these are all ASCII.
    for (const char* p = text.toRawUTF8(); *p != 0; ++p)
    {
        if (p[0] != '&' || p[1] != '#')
            continue;
        const char* digit = p + 2;
        const bool hex = *digit == 'x' || *digit == 'X';
        if (hex)
            ++digit;
        int digits = 0;
        for (; hex ? std::isxdigit(static_cast<unsigned char>(*digit)) != 0 : (*digit >= '0' && *digit <= '9'); ++digit)
            ++digits;
        if (digits > (hex ? 6 : 7))
            return true;
    }
    return false;
}

// The XML parser, the value tree and the XML writer recurse once per level of
// nesting: a state nested some hundred thousand levels deep would overflow
// the stack. Saved states are two levels deep.
constexpr int deepestNesting = 100;

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Whether elements nest deeper than `limit`, counted as the parser would meet
// them, or more often: every "<" starts an element except closing tags,
// comments and CDATA, which are skipped as a whole, as are quoted attribute
// values inside a tag. Byte by byte: the markup is ASCII.
bool nestsDeeperThan(const juce::String& text, int limit)
{
    const char* p = text.toRawUTF8();
    const auto skipPast = [&p](const char* end) {
        const char* found = std::strstr(p, end);
        p = found != nullptr ? found + std::strlen(end) : p + std::strlen(p);
    };
    int depth = 0;
    while (*p != 0)
    {
        if (*p != '<')
            ++p;
        else if (startsWith(p, "<!--"))
            skipPast("-->");
        else if (startsWith(p, "<![CDATA["))
            skipPast("]]>");
        else if (p[1] == '/')
        {
            if (--depth <= 0)
                return false; // the root is closed: the parser reads no further
            skipPast(">");
        }
        else
        {
            if (++depth > limit)
                return true;
            for (++p; *p != 0 && *p != '>'; ++p)
            {
                if (*p == '"' || *p == '\'')
                {
                    const char* closingQuote = std::strchr(p + 1, *p);
                    p = closingQuote != nullptr ? closingQuote : p + std::strlen(p) - 1;
                }
                else if (p[0] == '/' && p[1] == '>')
                {
                    --depth;
                    ++p;
                    break;
                }
            }
            if (*p != 0)
                ++p;
        }
    }
    return false;
}

// A parameter's value text read as JUCE's var reads it. JUCE gathers a
// decimal exponent into an int without bounding its digits; past four digits
// every exponent gives infinity or zero already, so a longer one is cut short.
float numberFromText(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;
    while ((*p >= '0' && *p <= '9') || *p == '.')
        ++p;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        while (*p == '0')
            ++p;
        auto exponentEnd = p;
        while (*exponentEnd >= '0' && *exponentEnd <= '9')
            ++exponentEnd;
        constexpr int longestExponent = 4;
        if (static_cast<int>(exponentEnd.getAddress() - p.getAddress()) > longestExponent)
            return static_cast<float>(juce::var(juce::String(text.getCharPointer(), p) + "9999"));
    }
    return static_cast<float>(juce::var(text));
}

template <typename Visit>
void forEachElement(juce::XmlElement& root, Visit visit)
{
    std::vector<juce::XmlElement*> pending { &root };
    while (!pending.empty())
    {
        auto& element = *pending.back();
        pending.pop_back();
        visit(element);
        for (auto* child : element.getChildIterator())
            pending.push_back(child);
    }
}

const juce::String binaryPrefix = "base64:";

// A binary attribute is "base64:name" = "size.data". The value tree allocates
// the size as given, before reading the data: a size that the data cannot
// fill, or a negative one, marks damaged data.
bool holdsImpossibleBinary(const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto& value = element.getAttributeValue(i);
        const int dot = value.indexOfChar('.');
        if (!element.getAttributeName(i).startsWith(binaryPrefix) || dot < 0)
            continue;
        const long long bytes = leadingInteger(value.getCharPointer(), INT_MAX);
        const long long capacity = (value.length() - dot) * 6LL / 8 + 1;
        if (bytes < 0 || bytes > capacity)
            return true;
    }
    return false;
}

// The XML parser keeps an attribute written twice (also once plainly and once
// as binary); the value tree reads the first and its XML writer keeps the
// last, so a restore and the next save would disagree. Only the first stays.
void dropRepeatedAttributes(juce::XmlElement& element)
{
    juce::StringArray keys, names, values;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto& name = element.getAttributeName(i);
        const auto key = name.startsWith(binaryPrefix) ? name.substring(binaryPrefix.length()) : name;
        if (keys.contains(key))
            continue;
        keys.add(key);
        names.add(name);
        values.add(element.getAttributeValue(i));
    }
    if (names.size() == element.getNumAttributes())
        return;
    element.removeAllAttributes();
    for (int i = 0; i < names.size(); ++i)
        element.setAttribute(names[i], values[i]);
}
} // namespace

namespace state
{
std::unique_ptr<juce::XmlElement> readSavedState(const void* data, int sizeInBytes, const juce::Identifier& type)
{
    // JUCE's binary XML wrapper (AudioProcessor::copyXmlToBinary): a magic
    // number, the text's length, the UTF-8 text.
    constexpr juce::uint32 magic = 0x21324356;
    constexpr int headerSize = 8;
    if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt(data) != magic)
        return {};
    const auto textLength = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (textLength <= 0)
        return {};
    // The text ends where its whole UTF-8 does: bytes after the root element
    // are ignored, and a document broken inside is incomplete.
    const auto* utf8 = static_cast<const char*>(data) + headerSize;
    const auto text = juce::String::fromUTF8(
        utf8, wholeUtf8Length(reinterpret_cast<const unsigned char*>(utf8), std::min(sizeInBytes - headerSize, textLength)));
    if (hasOverlongCharacterReference(text) || nestsDeeperThan(text, deepestNesting))
        return {};
    auto xml = juce::parseXML(text + parserLookahead);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(type.toString()))
        return {};
    bool damaged = false;
    forEachElement(*xml, [&](juce::XmlElement& element) {
        damaged = damaged || holdsImpossibleBinary(element);
        dropRepeatedAttributes(element);
    });
    if (damaged)
        return {};
    return xml;
}

juce::String describeParameters(Processor& processor)
{
    juce::String text;
    const auto& ids = parameters::ids();
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        // The shortest text that reads back as the same float.
        char number[32];
        const auto end = std::to_chars(std::begin(number), std::end(number), processor.rawValues[i]->load()).ptr;
        text << ids[i] << ' ' << juce::String(number, static_cast<std::size_t>(end - number)) << '\n';
    }
    return text;
}
} // namespace state

void Processor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    // copyState writes only the values that changed since it last ran, so an
    // element added for a parameter that a restored state lacked would be
    // saved without its value: every element gets the parameter's value here.
    for (auto element : state)
        if (auto* value = apvts.getRawParameterValue(element.getProperty(idAttribute).toString()))
            element.setProperty(valueAttribute, value->load(), nullptr);
    state.setProperty(romBlockAttribute, currentProgram, nullptr);
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void Processor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = state::readSavedState(data, sizeInBytes, apvts.state.getType());
    if (xml == nullptr)
        return;
    auto tree = juce::ValueTree::fromXml(*xml);
    currentProgram = programOf(tree.getProperty(romBlockAttribute));
    // Each parameter's value is read here, as a number: JUCE reads "nan" as
    // one, which no range clamps, so such a value counts as missing, and that
    // returns the parameter to its default.
    for (auto element : tree)
    {
        if (apvts.getParameter(element.getProperty(idAttribute).toString()) == nullptr
            || !element.hasProperty(valueAttribute))
            continue;
        const auto& value = element.getProperty(valueAttribute);
        const float number = value.isString() ? numberFromText(value.toString()) : static_cast<float>(value);
        if (std::isnan(number))
            element.removeProperty(valueAttribute, nullptr);
        else
            element.setProperty(valueAttribute, number, nullptr);
    }
    // JUCE 7 returns a parameter that the state has no element for to its
    // default; given an element with its present value, it keeps that value.
    const auto& ids = parameters::ids();
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (!tree.getChildWithProperty(idAttribute, ids[i]).isValid())
            tree.appendChild(juce::ValueTree(paramElement, { { idAttribute, ids[i] },
                                                             { valueAttribute, rawValues[i]->load() } }),
                             nullptr);
    apvts.replaceState(tree);
}
