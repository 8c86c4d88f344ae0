#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvaneui
{
/** The thin open strokes of the Theme's icons, ticks and arrows: mitered joints, butt ends. */
inline juce::PathStrokeType iconStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}
} // namespace korvaneui
