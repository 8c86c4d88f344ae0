#pragma once

#include "tests/theme/RecordingContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace indicatortest
{

struct BadgeLook
{
    float ringAlpha, glowAlpha, glowWidth, lineAlpha;
};

inline constexpr BadgeLook idleLook { 0.5f, 0.075f, 3.7f, 0.98f };

inline juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// The badge worked out by hand round the centre (cx, cy): a disc of diameter 19 and its ring, the
// arc of radius 6.45 from 0.65 rad clockwise to 3 pi / 2, and the chevron at 9 o'clock.
inline themetest::Drawing expectedBadge (float cx, float cy, juce::Colour face, juce::Colour accent, BadgeLook look)
{
    return themetest::record ([&] (juce::Graphics& g)
    {
        const juce::Rectangle<float> disc (cx - 9.5f, cy - 9.5f, 19.0f, 19.0f);
        g.setColour (face);
        g.fillEllipse (disc);
        g.setColour (accent.withAlpha (look.ringAlpha));
        g.drawEllipse (disc, 0.7f);

        juce::Path arc;
        arc.addCentredArc (cx, cy, 6.45f, 6.45f, 0.0f, 0.65f, 4.712389f, true);
        g.setColour (accent.withAlpha (look.glowAlpha));
        g.strokePath (arc, roundStroke (look.glowWidth));
        g.setColour (accent.withAlpha (look.lineAlpha));
        g.strokePath (arc, roundStroke (1.8f));

        juce::Path head;
        head.startNewSubPath (cx - 8.55f, cy + 2.15f);
        head.lineTo (cx - 6.45f, cy - 0.65f);
        head.lineTo (cx - 4.35f, cy + 2.15f);
        g.strokePath (head, roundStroke (1.65f));
    });
}

inline themetest::Drawing drawnBadge (juce::Component& badge)
{
    return themetest::record ([&] (juce::Graphics& g) { badge.paintEntireComponent (g, false); });
}

} // namespace indicatortest
