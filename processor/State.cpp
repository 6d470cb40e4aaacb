#include "State.h"

#include "Processor.h"

#include <cmath>

namespace
{
const juce::Identifier romBlockAttribute { "romBlock" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };
const juce::Identifier paramElement { "PARAM" };

// JUCE's UTF-8 reader looks up to three bytes past a multi-byte lead, also
// past the end of the data; a few zero bytes after a copy keep it inside.
constexpr std::size_t utf8Overrun = 4;

// The leading integer of `text` read as JUCE's var reads it ("12ab" is 12,
// "ab" is 0), but held to the program range while reading, so that no number
// of digits can wrap around into it.
int programFromText(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min(value * 10 + static_cast<int>(*p - '0'), Processor::numPrograms);
    return negative ? 0 : std::min(value, Processor::numPrograms - 1);
}

int programOf(const juce::var& romBlock)
{
    if (romBlock.isString())
        return programFromText(romBlock.toString());
    return juce::jlimit(0, Processor::numPrograms - 1, static_cast<int>(romBlock));
}
} // namespace

namespace state
{
std::unique_ptr<juce::XmlElement> readSavedState(const void* data, int sizeInBytes, const juce::Identifier& type)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};
    const auto size = static_cast<std::size_t>(sizeInBytes);
    juce::MemoryBlock padded(size + utf8Overrun, true);
    padded.copyFrom(data, 0, size);
    auto xml = juce::AudioProcessor::getXmlFromBinary(padded.getData(), sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(type.toString()))
        return {};
    return xml;
}

juce::String describeParameters(Processor& processor)
{
    juce::String text;
    const auto& ids = parameters::ids();
    for (std::size_t i = 0; i < ids.size(); ++i)
        text << ids[i] << ' ' << processor.rawValues[i]->load() << '\n';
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
    // JUCE reads "nan" as a number, and no range clamps it: such a value
    // counts as missing, which returns the parameter to its default.
    for (auto element : tree)
        if (apvts.getParameter(element.getProperty(idAttribute).toString()) != nullptr
            && std::isnan(static_cast<float>(element.getProperty(valueAttribute))))
            element.removeProperty(valueAttribute, nullptr);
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
