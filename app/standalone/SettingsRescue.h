#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Reading what can still be used from a settings file that JUCE could not
// load: a file cut short by a crash or a full disk still holds the entries
// written before the cut, the saved sound and the audio setup among them.
namespace settings
{
// One entry as JUCE's properties file keeps it: a plain value, or the text of
// an XML element (the audio setup).
struct Entry
{
    juce::String name;
    juce::String value;
    bool isXml = false;
};

// Every complete, well-formed entry of a settings file's text, in file order;
// a saved sound only when it decodes to a whole saved state.
std::vector<Entry> recoverEntries(const juce::String& text);

// Whether a "filterState" value decodes to a saved state the processor reads.
bool holdsSavedSound(const juce::String& base64);
} // namespace settings
