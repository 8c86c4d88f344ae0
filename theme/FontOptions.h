#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvaneui
{
/** The fonts of the maker's look and feel and of its windows: the default typeface at a JUCE
    font height (not a point size), bold or plain. JUCE 7's Font constructor takes exactly that
    height, so this one helper is where newer JUCE's FontOptions would be built. */
inline juce::Font makeFont (float height, bool bold = false)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace korvaneui
