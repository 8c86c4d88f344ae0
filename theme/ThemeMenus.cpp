/*
 * Paints popup menus and combo boxes from the Theme's colour and scale members, which the drawing
 * calls read but do not change. The menu background is laid down first and the rows go over it,
 * one call each. The tick and the combo box arrow share iconStroke, so a change there alters both.
 */
#include "theme/Theme.h"

#include "theme/ThemeDrawing.h"

namespace korvaneui
{
void Theme::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (panelColour);
    g.setColour (outlineColour);
    g.drawRect (0, 0, width, height, 1);
}

// Widths are handed out from what is left: the icon column first, then submenu arrow and shortcut
// from the right, and the text gets the rest. With an area 200 wide, inner is 186 and the column
// 19, leaving 167; the arrow takes 10, the shortcut 78 (half of 157, below its cap of 85) and the
// text 79.
void Theme::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                               bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                               bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                               const juce::Drawable* icon, const juce::Colour* itemTextColour)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        if (w - 16 > 0)
        {
            g.setColour (outlineColour.withAlpha (0.5f));
            g.fillRect (x + 8, y + h / 2, w - 16, 1);
        }

        return;
    }

    const juce::Rectangle<int> inner (x + 7, y + 1, juce::jmax (0, w - 14), juce::jmax (0, h - 2));

    if (isHighlighted && isActive)
    {
        g.setColour (selectionColour);
        g.fillRect (area);
    }

    // White beats the item's own colour on the selection fill. A disabled item gets no fill, so it
    // keeps its own colour even when highlighted.
    const auto colour = isHighlighted && isActive ? juce::Colours::white
                      : itemTextColour != nullptr ? *itemTextColour
                                                  : textColour;
    g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.45f));

    const auto itemFont = scaledFont (12.4f, false);
    g.setFont (itemFont);

    // The icon column is kept for every item so that the texts of a menu line up.
    const int iconW = juce::jmin (inner.getWidth(), 19);

    if (icon != nullptr)
    {
        icon->drawWithin (g, inner.withWidth (iconW).toFloat(), juce::RectanglePlacement::centred,
                          isActive ? 1.0f : 0.4f);
    }
    else if (isTicked)
    {
        // Only reached without an icon; the tick spans x + 9 to x + 20, inside the icon column.
        const float yc = (float) (inner.getY() + inner.getHeight() / 2);
        const auto fx = (float) x;
        juce::Path tick;
        tick.startNewSubPath (fx + 9.0f, yc);
        tick.lineTo (fx + 13.0f, yc + 4.0f);
        tick.lineTo (fx + 20.0f, yc - 4.0f);
        g.strokePath (tick, iconStroke (1.4f));
    }

    int rest = inner.getWidth() - iconW;
    const int x0 = inner.getX() + iconW;

    if (hasSubMenu)
    {
        const int arrowW = juce::jmin (rest, 10);
        rest -= arrowW;
        g.drawText (">", x0 + rest, inner.getY(), arrowW, inner.getHeight(), juce::Justification::centred, true);
    }

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (scaledFont (10.0f, false));
        const int shortcutW = juce::jmin (rest / 2, 85);
        rest -= shortcutW;
        g.drawText (shortcutKeyText, x0 + rest, inner.getY(), shortcutW, inner.getHeight(),
                    juce::Justification::centredRight, true);
        // Back to the item font for the text drawn below.
        g.setFont (itemFont);
    }

    g.drawFittedText (text, x0, inner.getY(), rest, inner.getHeight(), juce::Justification::centredLeft, 1, 0.0f);
}

void Theme::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = (float) width, h = (float) height;
    // Half a pixel in, so the 0.9 outline, 0.45 to each side, is not cut off at the edge.
    const juce::Rectangle<float> body (0.5f, 0.5f, w - 1.0f, h - 1.0f);

    g.setGradientFill (juce::ColourGradient (faceHighlightColour, 0.5f, 0.5f, faceColour, 0.5f, h - 0.5f, false));
    g.fillRoundedRectangle (body, 3.0f);

    // Passing true also counts focus in a child, such as an editable box's text editor.
    g.setColour (box.hasKeyboardFocus (true) ? accentColour : outlineColour);
    g.drawRoundedRectangle (body, 3.0f, 0.9f);

    const auto ax = w - 12.0f * scale, mid = h / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (ax - 3.0f, mid - 2.0f);
    arrow.lineTo (ax, mid + 1.0f);
    arrow.lineTo (ax + 3.0f, mid - 2.0f);

    g.setColour (textColour.withAlpha (box.isEnabled() ? 1.0f : 0.4f));
    g.strokePath (arrow, iconStroke (1.1f));
}

void Theme::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    LookAndFeel_V4::positionComboBoxText (box, label);
}
} // namespace korvaneui
