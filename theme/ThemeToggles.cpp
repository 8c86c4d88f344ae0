/*
 * Paints toggle buttons in one of two looks chosen by component ID: a filled push button with
 * centred text for two known IDs, and a sliding switch with text beside it for the rest. Both use
 * the same font, the toggle state and an alpha factor that fades disabled buttons.
 */
#include "theme/Theme.h"

namespace korvaneui
{
void Theme::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto r = button.getLocalBounds().toFloat().reduced (2.0f);
    const float a = button.isEnabled() ? 1.0f : 0.35f;
    const bool on = button.getToggleState();
    const auto id = button.getComponentID();
    const auto s = scale;

    g.setFont (scaledFont (10.5f, true));

    // The IDs must match exactly; a button whose ID is changed falls through to the switch.
    if (id == "trace" || id == "globalBypass")
    {
        const auto fill = on ? selectionColour
                        : shouldDrawButtonAsHighlighted ? faceHighlightColour
                                                        : faceColour;
        g.setColour (fill.withMultipliedAlpha (a));
        g.fillRoundedRectangle (r, 3.0f);

        const bool accented = on || shouldDrawButtonAsHighlighted || button.hasKeyboardFocus (true);
        g.setColour ((accented ? accentColour : outlineColour).withMultipliedAlpha (a));
        g.drawRoundedRectangle (r, 3.0f, 0.8f);

        g.setColour ((on ? juce::Colours::white : textColour).withMultipliedAlpha (a));
        g.drawText (button.getButtonText(), r, juce::Justification::centred, true);
        return;
    }

    const juce::Rectangle<float> track (r.getX(), r.getY() + (r.getHeight() - 15.0f * s) / 2.0f, 27.0f * s, 15.0f * s);
    g.setColour ((on ? accentColour : outlineColour).withMultipliedAlpha (a));
    g.fillRoundedRectangle (track, 7.5f);

    g.setColour (juce::Colours::white.withMultipliedAlpha (a));
    // At scale 1 the 11 wide knob keeps a margin of 2: off covers 2 to 13 of the track's 27, on 14
    // to 25.
    g.fillEllipse (track.getX() + (on ? 14.0f : 2.0f) * s, track.getY() + 2.0f * s, 11.0f * s, 11.0f * s);

    const auto textLeft = r.getX() + 33.0f * s;
    g.setColour (textColour.withMultipliedAlpha (a));
    // A button narrower than the switch gets an empty text area instead of a negative width.
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (textLeft, r.getY(), juce::jmax (0.0f, r.getRight() - textLeft), r.getHeight()),
                juce::Justification::centredLeft, true);
}
} // namespace korvaneui
