/*
 * Turns one column of the theme table into the colours, fonts and panel painting that the look and
 * feel hands to JUCE. The constructor runs setTheme, which fills the public colour roles and then
 * calls applyColours to copy them into JUCE's colour table. The font methods read scale at each
 * call, so a new scale takes effect the next time a font is asked for. drawPanel paints straight
 * from the roles, not from JUCE's table.
 */
#include "theme/Theme.h"

#include "theme/FontOptions.h"

#include <cstdint>

namespace korvaneui
{
namespace
{
// Opaque ARGB fills that lie behind white text, on switched-on buttons and highlighted menu rows,
// so either shade has to stay dark enough for white to be readable.
constexpr std::uint32_t lightSelection = 0xffb61e34;
constexpr std::uint32_t darkSelection  = 0xffb9233a;
} // namespace

Theme::Theme()
{
    setTheme (defaultThemeIndex);
}

void Theme::setTheme (int index)
{
    // Must come before isDark() below, which looks up the column through themeIndex; set later,
    // the selection shade would be picked from the previous theme.
    themeIndex = index;

    const auto& column = themeColumn (index);

    backgroundColour    = juce::Colour (column.background);
    panelColour         = juce::Colour (column.panel);
    faceColour          = juce::Colour (column.face);
    faceHighlightColour = juce::Colour (column.faceHighlight);
    outlineColour       = juce::Colour (column.outline);
    textColour          = juce::Colour (column.text);
    secondaryTextColour = juce::Colour (column.secondaryText);
    accentColour        = juce::Colour (column.accent);
    accentLightColour   = juce::Colour (column.accentLight);
    traceColour         = juce::Colour (column.trace);
    selectionColour     = juce::Colour (isDark() ? darkSelection : lightSelection);

    applyColours();
}

// The table holds copies, so a role assigned directly reaches the standard JUCE controls only
// after another call to this method. Nothing here repaints components.
void Theme::applyColours()
{
    const auto white = juce::Colours::white;

    setColour (juce::ResizableWindow::backgroundColourId, backgroundColour);
    setColour (juce::Label::textColourId, textColour);
    setColour (juce::Slider::textBoxTextColourId, textColour);
    setColour (juce::Slider::textBoxBackgroundColourId, faceColour);
    setColour (juce::Slider::textBoxOutlineColourId, outlineColour.withAlpha (0.7f));
    // Mostly transparent, so selected text stays readable without changing colour.
    setColour (juce::Slider::textBoxHighlightColourId, accentColour.withAlpha (0.25f));
    setColour (juce::Slider::thumbColourId, accentColour);
    setColour (juce::Slider::trackColourId, accentColour);
    setColour (juce::Slider::backgroundColourId, outlineColour);
    setColour (juce::TextButton::buttonColourId, faceColour);
    setColour (juce::TextButton::buttonOnColourId, selectionColour);
    setColour (juce::TextButton::textColourOffId, textColour);
    setColour (juce::TextButton::textColourOnId, white);
    setColour (juce::ToggleButton::textColourId, textColour);
    setColour (juce::ToggleButton::tickColourId, accentColour);
    setColour (juce::ComboBox::backgroundColourId, faceColour);
    setColour (juce::ComboBox::outlineColourId, outlineColour);
    setColour (juce::ComboBox::textColourId, textColour);
    setColour (juce::PopupMenu::backgroundColourId, panelColour);
    setColour (juce::PopupMenu::textColourId, textColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, selectionColour);
    setColour (juce::PopupMenu::highlightedTextColourId, white);
    setColour (juce::PopupMenu::headerTextColourId, secondaryTextColour);
    setColour (juce::TooltipWindow::backgroundColourId, faceHighlightColour);
    setColour (juce::TooltipWindow::textColourId, textColour);
    setColour (juce::TooltipWindow::outlineColourId, outlineColour);
    setColour (juce::TextEditor::backgroundColourId, faceColour);
    setColour (juce::TextEditor::textColourId, textColour);
    setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha (0.25f));
    setColour (juce::TextEditor::outlineColourId, outlineColour);
    setColour (juce::TextEditor::focusedOutlineColourId, accentColour);
    setColour (juce::TextEditor::highlightedTextColourId, textColour);
    setColour (juce::CaretComponent::caretColourId, accentColour);
    setColour (juce::AlertWindow::backgroundColourId, panelColour);
    setColour (juce::AlertWindow::textColourId, textColour);
    setColour (juce::AlertWindow::outlineColourId, outlineColour);
}

// getLookAndFeel also searches the component's parents, so a child without a look and feel of its
// own finds the Theme set on its editor.
Theme& Theme::getTheme (juce::Component& component)
{
    if (auto* theme = dynamic_cast<Theme*> (&component.getLookAndFeel()))
        return *theme;

    // Built on first use only; released with the other statics when the module unloads.
    static Theme sharedDefault;
    // Callers that fall back here share one mutable object: a theme or scale set through this
    // reference shows up for all of them.
    return sharedDefault;
}

// A height of 12 at scale 1.5 gives a font height of 18.
juce::Font Theme::scaledFont (float height, bool bold) const
{
    return makeFont (height * scale, bold);
}

// The button's height is ignored, so a low button does not shrink its text.
juce::Font Theme::getTextButtonFont (juce::TextButton&, int)
{
    return scaledFont (12.0f, false);
}

juce::Font Theme::getComboBoxFont (juce::ComboBox&)
{
    return scaledFont (12.0f, false);
}

juce::Font Theme::getPopupMenuFont()
{
    return scaledFont (12.4f, false);
}

// Returned without scaling: whoever sets a label's font has to include the scale already.
juce::Font Theme::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void Theme::drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds) const
{
    const auto x = bounds.getX(), y = bounds.getY();
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    g.setGradientFill (juce::ColourGradient (panelColour.brighter (0.025f), x, y,
                                             panelColour.darker (0.025f), x, y + h, false));
    g.fillRoundedRectangle (bounds, 4.0f);

    g.setColour (outlineColour.withAlpha (0.8f));
    // Half a pixel inwards centres the one-pixel stroke so that it stays within the bounds: with a
    // left edge at 0 it covers 0 to 1.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);

    g.setColour (faceHighlightColour.withAlpha (0.7f));
    // Drawn last, over fill and outline, and inset by the corner radius: a panel 100 wide at x 0
    // gets a highlight from 4 to 96, clear of the rounded corners.
    g.drawLine (x + 4.0f, y + 1.0f, x + w - 4.0f, y + 1.0f, 1.0f);
}
} // namespace korvaneui
