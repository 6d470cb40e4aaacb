#pragma once

// The one place where the JUCE version shows. JUCE 8 describes fonts with
// juce::FontOptions; JUCE 7 (the Debian package we build against) has only
// juce::Font, so fonts are made here.
#include <juce_graphics/juce_graphics.h>

namespace compat
{
// The default typeface at the given height, optionally bold.
inline juce::Font font(float height, bool bold = false)
{
#if JUCE_MAJOR_VERSION >= 8
    auto options = juce::FontOptions(height);
    return juce::Font(bold ? options.withStyle("Bold") : options);
#else
    return juce::Font(height, bold ? juce::Font::bold : juce::Font::plain);
#endif
}
} // namespace compat
