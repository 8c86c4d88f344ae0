/*
 * Paints the look and feel's buttons in two passes, the body first and then the icon or text on
 * top. The button's component ID steers both: some IDs get no body, several get a drawn icon
 * instead of a plain label, and the rest get fitted text. Colours come partly from Theme's public
 * fields and partly from the button's own colour lookup, so a button can override its selected and
 * text colours. Most icon sizes are multiplied by the theme's scale, while the body's corners and
 * margins are fixed. Nothing is stored between calls, so a change of theme or scale shows at the
 * next repaint.
 */
#include "theme/Theme.h"

#include "theme/ThemeDrawing.h"

#include <cmath>

namespace korvaneui
{
namespace
{
/** The area that icons and text are laid out in: the bounds less 4 at the sides and 1 at the
    top and bottom. */
juce::Rectangle<float> contentArea (const juce::Component& c)
{
    // A button of 80 by 24 gives an area of 72 by 22 that starts at (4, 1).
    return c.getLocalBounds().toFloat().reduced (4.0f, 1.0f);
}
} // namespace

void Theme::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto id = button.getComponentID();

    // These two have no body: the first shows only its text, and the second draws a switch of its
    // own in drawButtonText.
    if (id == "analyzerOptions" || id == "bandActive")
        return;

    const bool accentStyle = button.getToggleState();
    const float alpha = button.isEnabled() ? 1.0f : 0.35f;
    // Looked up through the button, so a colour set on that button wins over the theme's. The
    // false keeps parent components out of the search.
    const auto onColour = button.findColour (juce::TextButton::buttonOnColourId, false);

    // The toggled state wins over hovering, so a selected button keeps its colour under the mouse.
    // Pressing then darkens whichever colour was chosen.
    auto base = accentStyle ? onColour
                            : (shouldDrawButtonAsHighlighted ? faceHighlightColour : faceColour);

    if (shouldDrawButtonAsDown)
        base = base.darker (0.08f);

    // Half a pixel of inset keeps the normal outline within the component: a stroke of 0.9 reaches
    // 0.45 outwards from its path.
    const auto body = button.getLocalBounds().toFloat().reduced (0.5f);
    const auto x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();

    g.setGradientFill (juce::ColourGradient (base.brighter (0.025f).withMultipliedAlpha (alpha), x, y,
                                             base.darker (0.035f).withMultipliedAlpha (alpha), x, y + h,
                                             false));
    g.fillRoundedRectangle (body, 3.0f);

    const bool focused = button.hasKeyboardFocus (true);
    // The first match wins: keyboard focus, then the toggled state, then hovering. Focus comes
    // first so that it stays visible on a selected button, where the line is also thicker.
    const auto outline = focused        ? accentColour
                       : accentStyle    ? onColour.darker (0.05f)
                       : shouldDrawButtonAsHighlighted ? accentColour
                                                       : outlineColour;

    g.setColour (outline.withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (body, 3.0f, focused ? 1.4f : 0.9f);

    // The top sheen keeps its strength on a disabled button.
    g.setColour (accentStyle ? juce::Colours::white.withAlpha (0.13f) : faceHighlightColour.withAlpha (0.6f));
    // Indented by 3, the corner radius, so the line doesn't run over the rounded corners.
    g.drawLine (x + 3.0f, y + 1.0f, x + w - 3.0f, y + 1.0f, 0.7f);
}

// Each icon ID is handled in a branch that returns, so only a button without one reaches the plain
// label at the end. Hovering and pressing are ignored here; drawButtonBackground shows them.
void Theme::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto id = button.getComponentID();
    const auto area = contentArea (button);
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    const auto s = scale;

    if (id == "closeBand")
    {
        g.setColour (textColour);
        g.drawLine (cx - 4.0f, cy - 4.0f, cx + 4.0f, cy + 4.0f, 1.3f);
        g.drawLine (cx - 4.0f, cy + 4.0f, cx + 4.0f, cy - 4.0f, 1.3f);
        return;
    }

    if (id == "themeSwitch")
    {
        const juce::Rectangle<float> circle (area.getX() + (area.getWidth() - 15.0f) / 2.0f,
                                             area.getY() + (area.getHeight() - 15.0f) / 2.0f,
                                             15.0f, 15.0f);
        g.setColour (textColour);
        g.drawEllipse (circle, 1.3f);

        const juce::Graphics::ScopedSaveState saved (g);
        // Clipping to 8 of the circle's 15 columns fills only its left half. In a button 31 wide
        // the circle spans 8 to 23 and the filled part 8 to 16. The saved state restores the clip
        // region on return.
        g.reduceClipRegion (juce::roundToInt (circle.getX()), juce::roundToInt (circle.getY()), 8, 15);
        g.fillEllipse (circle);
        return;
    }

    if (id == "bandActive")
    {
        const auto pill = juce::Rectangle<float> (30.0f * s, 16.0f * s).withCentre (area.getCentre());
        g.setColour (button.getToggleState() ? accentColour : outlineColour);
        g.fillRoundedRectangle (pill, 8.0f * s);

        g.setColour (juce::Colours::white);
        // The knob is 12 wide in a pill of 30, so an offset of 2 when off and 16 when on leaves a
        // gap of 2 at either end. Everything is multiplied by the scale.
        g.fillEllipse (pill.getX() + (button.getToggleState() ? 16.0f : 2.0f) * s,
                       pill.getY() + 2.0f * s, 12.0f * s, 12.0f * s);
        return;
    }

    if (id == "presetPrev" || id == "presetNext")
    {
        // The sign turns the chevron round: with -2 the tip lies left of the centre and the open
        // ends right of it, and with 2 the reverse.
        const float d = (id == "presetPrev" ? -2.0f : 2.0f) * s;
        juce::Path chevron;
        chevron.startNewSubPath (cx - d, cy - 4.0f * s);
        chevron.lineTo (cx + d, cy);
        chevron.lineTo (cx - d, cy + 4.0f * s);

        g.setColour (textColour);
        g.strokePath (chevron, iconStroke (1.5f * s));
        return;
    }

    if (id == "headerSettings" || id == "headerUndo" || id == "headerRedo")
    {
        g.setColour (textColour.withAlpha (button.isEnabled() ? 1.0f : 0.4f));

        const auto ix = area.getX() + 11.0f * s, iy = cy;

        if (id == "headerSettings")
        {
            // Eight teeth: of every four points the outer two sit on the tip radius.
            juce::Path gear;

            for (int i = 0; i < 32; ++i)
            {
                const auto t = (float) i * juce::MathConstants<float>::twoPi / 32.0f;
                // The points step by 11.25 degrees. Points 3 and 4 form one tip, 5 and 6 the gap
                // after it, and 31 joins 0 across the closing line.
                const auto r = (i % 4 == 0 || i % 4 == 3 ? 7.0f : 5.4f) * s;
                const juce::Point<float> p (ix + r * std::sin (t), iy + r * std::cos (t));

                if (i == 0)
                    gear.startNewSubPath (p);
                else
                    gear.lineTo (p);
            }

            gear.closeSubPath();
            // With the even-odd rule the small circle inside the outline becomes a hole; with
            // non-zero winding it could be filled in.
            gear.setUsingNonZeroWinding (false);
            gear.addEllipse (ix - 2.5f * s, iy - 2.5f * s, 5.0f * s, 5.0f * s);
            g.fillPath (gear);
        }
        else
        {
            const float e = id == "headerUndo" ? -1.0f : 1.0f;
            juce::Path arrow;
            arrow.startNewSubPath (ix - 4.0f * e * s, iy + 5.0f * s);
            arrow.cubicTo (ix + 7.0f * e * s, iy + 5.0f * s,
                           ix + 7.0f * e * s, iy - 4.0f * s,
                           ix - 5.0f * e * s, iy - 4.0f * s);
            arrow.lineTo (ix - 2.0f * e * s, iy - 7.0f * s);
            arrow.startNewSubPath (ix - 5.0f * e * s, iy - 4.0f * s);
            arrow.lineTo (ix - 2.0f * e * s, iy - s);
            g.strokePath (arrow, iconStroke (1.4f * s));
        }

        g.setFont (scaledFont (11.0f, false));
        const auto textLeft = area.getX() + 22.0f * s;
        // Text starts 22 scaled units into the area, clear of the icon centred at 11. In a button
        // 100 wide at scale 1 it gets 26 to 96. The jmax keeps the width from going negative in a
        // narrow button, and text that is too long ends in an ellipsis.
        g.drawText (button.getButtonText(),
                    juce::Rectangle<float> (textLeft, area.getY(),
                                            juce::jmax (0.0f, area.getRight() - textLeft), area.getHeight()),
                    juce::Justification::centred, true);
        return;
    }

    const bool smallPlain = id == "analyzerOptions";
    g.setFont (smallPlain ? scaledFont (10.0f, false) : scaledFont (11.5f, true));

    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId
                                                  : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId, false).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));

    // The same margins as contentArea, in whole pixels and never below zero. The text stays on one
    // line, and the final 0 selects JUCE's default limit for squeezing it horizontally.
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (4, 1, juce::jmax (0, button.getWidth() - 8),
                                            juce::jmax (0, button.getHeight() - 2)),
                      juce::Justification::centred, 1, 0.0f);
}
} // namespace korvaneui
