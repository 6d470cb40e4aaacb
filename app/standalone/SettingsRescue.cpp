#include "SettingsRescue.h"

#include "processor/State.h"

namespace settings
{
bool holdsSavedSound(const juce::String& base64)
{
    juce::MemoryBlock data;
    return data.fromBase64Encoding(base64)
           && state::readSavedState(data.getData(), static_cast<int>(data.getSize()), "VeltraneLab") != nullptr;
}

std::vector<Entry> recoverEntries(const juce::String& text)
{
    // Each entry is one <VALUE name=".." val=".."/> element, or a <VALUE> that
    // holds one child element and ends with </VALUE>. Anything that does not
    // parse on its own (the element the file was cut in) is left behind.
    const juce::String open = "<VALUE", emptyClose = "/>", close = "</VALUE>";
    std::vector<Entry> entries;
    for (int start = text.indexOf(open); start >= 0; start = text.indexOf(start + 1, open))
    {
        const int tagEnd = text.indexOf(start, ">");
        if (tagEnd < 0)
            break;
        int end = tagEnd + 1;
        if (text.substring(tagEnd - 1, end) != emptyClose)
        {
            const int closing = text.indexOf(tagEnd, close);
            if (closing < 0)
                continue;
            end = closing + close.length();
        }
        const auto element = juce::parseXML(text.substring(start, end));
        if (element == nullptr || !element->hasTagName("VALUE") || !element->hasAttribute("name"))
            continue;
        Entry entry { element->getStringAttribute("name"), element->getStringAttribute("val") };
        if (auto* child = element->getFirstChildElement())
        {
            entry.value = child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
            entry.isXml = true;
        }
        if (entry.name == "filterState" && !holdsSavedSound(entry.value))
            continue;
        entries.push_back(entry);
    }
    return entries;
}
} // namespace settings
