/*
 * Paints rotary and linear sliders and styles the slider's text box. A knob is built from layers
 * laid over one another, shadow, face, inner ring, outline, value arc and pointer, so the order of
 * the calls matters. A disabled slider is shown by lower alpha, not by other colours.
 */
#include "theme/Theme.h"

#include <cmath>

namespace korvaneui
{
namespace
{
/** Knob constants that do not come from the colour roles: one set for the light themes, one for
    the dark ones. */
struct KnobStyle
{
    float shadowAlpha;
    // ARGB ends of the face gradient; drawing replaces their alpha.
    juce::uint32 faceFrom, faceTo;
    float innerRingAlpha;
};

constexpr KnobStyle lightKnob { 0.17f, 0xfffffafb, 0xffb8a9af, 0.55f };
constexpr KnobStyle darkKnob  { 0.30f, 0xff6f5561, 0xff251b20, 0.15f };

juce::Rectangle<float> circleAround (float cx, float cy, float radius)
{
    // Ellipses are drawn from their bounding box: centre (30, 30) and radius 10 give (20, 20, 20,
    // 20).
    return { cx - radius, cy - radius, 2.0f * radius, 2.0f * radius };
}
} // namespace

void Theme::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                              float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                              juce::Slider& slider)
{
    const auto& style = isDark() ? darkKnob : lightKnob;
    const auto s = scale;

    const auto areaW = (float) juce::jmax (0, width - 4), areaH = (float) juce::jmax (0, height - 4);
    const auto cx = (float) x + 2.0f + areaW / 2.0f;
    const auto cy = (float) y + 2.0f + areaH / 2.0f;
    // A 64 x 64 area leaves 60 after the margins, so the radius is 29; at scale 1 the outline then
    // reaches 30.5 from the centre, inside the 32 available. The floor of 2 keeps a tiny area from
    // giving a negative radius.
    const auto radius = juce::jmax (2.0f, juce::jmin (areaW, areaH) / 2.0f - 1.0f);
    const auto faceRadius = radius - 2.0f * s;

    const float a = slider.isEnabled() ? 1.0f : 0.35f;

    g.setColour (juce::Colours::black.withAlpha (style.shadowAlpha * a));
    g.fillEllipse (circleAround (cx + s, cy + 2.0f * s, radius));

    g.setGradientFill (juce::ColourGradient (juce::Colour (style.faceFrom).withAlpha (a),
                                             cx - 0.55f * faceRadius, cy - faceRadius,
                                             juce::Colour (style.faceTo).withAlpha (a),
                                             cx + 0.7f * faceRadius, cy + faceRadius, false));
    g.fillEllipse (circleAround (cx, cy, faceRadius));

    // Angles run clockwise from twelve o'clock. From 1.2 pi to 2.8 pi, a position of 0.5 gives 2
    // pi, straight up.
    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    g.setColour (juce::Colours::white.withAlpha (style.innerRingAlpha * a));
    g.drawEllipse (circleAround (cx, cy, faceRadius - s), 0.7f * s);

    g.setColour (outlineColour.withAlpha (0.85f * a));
    g.drawEllipse (circleAround (cx, cy, radius), 3.0f * s);

    juce::Path valueArc;
    // Same radius as the outline and slightly thicker, so the arc covers it up to the value.
    valueArc.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, valueAngle, true);
    g.setColour (accentColour.withAlpha (a));
    g.strokePath (valueArc, juce::PathStrokeType (3.3f * s, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));

    const auto sinV = std::sin (valueAngle), cosV = std::cos (valueAngle);
    g.setColour (textColour.withAlpha (a));
    g.drawLine (cx + 0.5f * radius * sinV, cy - 0.5f * radius * cosV,
                cx + 0.79f * radius * sinV, cy - 0.79f * radius * cosV, 2.0f * s);
}

juce::Label* Theme::createSliderTextBox (juce::Slider& slider)
{
    // The base class creates the label and the slider that asked for it takes ownership, so it is
    // only restyled here.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (scaledFont (11.0f, false));
    label->setJustificationType (juce::Justification::centred);
    label->setMinimumHorizontalScale (1.0f);
    label->setBorderSize (juce::BorderSize<int> (0, 2, 0, 2));
    return label;
}

// sliderPos is an x coordinate, not a proportion: with x 10, width 100 and sliderPos 60 the fill
// runs from 10 to 60 and the thumb, at scale 1, from 54 to 66.
void Theme::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                              float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto s = scale;
    const auto left = (float) x, right = (float) (x + width);
    const auto cy = (float) y + (float) height / 2.0f;
    const juce::Rectangle<float> track (left, cy - 2.0f * s, (float) width, 4.0f * s);

    g.setColour (outlineColour.withAlpha (0.65f));
    g.fillRoundedRectangle (track, 2.0f);

    if (sliderPos > left)
    {
        g.setColour (accentColour.withAlpha (slider.isEnabled() ? 1.0f : 0.3f));
        g.fillRoundedRectangle (track.withRight (juce::jlimit (left, right, sliderPos)), 2.0f);
    }

    const auto thumb = juce::Rectangle<float> (12.0f * s, 12.0f * s).withCentre ({ sliderPos, cy });
    g.setColour (faceHighlightColour);
    g.fillEllipse (thumb);

    // Focus in the text box counts, but hovering over it does not.
    const bool active = slider.hasKeyboardFocus (true) || slider.isMouseOverOrDragging (false);
    g.setColour (active ? accentColour : outlineColour);
    g.drawEllipse (thumb, 0.9f);
}
} // namespace korvaneui
