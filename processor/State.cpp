#include "Processor.h"

namespace
{
const juce::Identifier romBlockAttribute { "romBlock" };
}

void Processor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty(romBlockAttribute, currentProgram, nullptr);
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void Processor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
        return;
    auto tree = juce::ValueTree::fromXml(*xml);
    currentProgram = juce::jlimit(0, numPrograms - 1, static_cast<int>(tree.getProperty(romBlockAttribute, 0)));
    apvts.replaceState(tree);
}
