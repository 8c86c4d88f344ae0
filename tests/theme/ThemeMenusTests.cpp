/*
 * Checks popup menu items and backgrounds and the combo box by drawing them twice, once through
 * the Theme and once by hand with plain Graphics calls, and comparing the two recordings. The
 * hand-drawn side states the layout in numbers: an item's area loses 7 pixels at each side and 1
 * at top and bottom, then gives 19 on the left to the icon column. Small helpers draw the parts
 * that recur; those for the tick and the text leave the colour to their caller.
 */
#include "RecordingContext.h"
#include "ThemeFixture.h"

#include <gtest/gtest.h>

using korvaneui::Theme;
using themetest::expectSameDrawing;
using themetest::record;

namespace
{
// The Light gray theme's colours as literals. They fit because the Themes in these tests keep
// index 1, by default or through the fixture.
const juce::Colour panel (0xffded5d8), face (0xffe9e1e4), faceHighlight (0xfff8f1f3), outline (0xffa18a94),
                   text (0xff28151d), accent (0xffb61e34), selection (0xffb61e34);

// The arguments of drawPopupMenuItem, with an ordinary row as the default, so that a test sets
// only what it is about.
struct Item
{
    juce::Rectangle<int> area { 0, 0, 200, 24 };
    bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    juce::String text { "Light gray" }, shortcut;
    // Null means no icon, and below it no colour of the item's own. Both pointers are borrowed, so
    // what they point to must live until the item is drawn.
    const juce::Drawable* icon = nullptr;
    const juce::Colour* colour = nullptr;
};

themetest::Drawing drawItem (Theme& t, const Item& i)
{
    return record ([&] (juce::Graphics& g)
    {
        t.drawPopupMenuItem (g, i.area, i.separator, i.active, i.highlighted, i.ticked, i.subMenu,
                             i.text, i.shortcut, i.icon, i.colour);
    });
}

void tick (juce::Graphics& g, float x, float yc)
{
    // Placed from the item's left edge, not from the inner row: with x = 0 and yc = 12 it runs
    // through (9, 12), (13, 16) and (20, 8).
    juce::Path p;
    p.startNewSubPath (x + 9.0f, yc);
    p.lineTo (x + 13.0f, yc + 4.0f);
    p.lineTo (x + 20.0f, yc - 4.0f);
    g.strokePath (p, { 1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
}

void itemText (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> box)
{
    // Sets the font itself, since a shortcut drawn before leaves a smaller one behind.
    g.setFont (juce::Font (12.4f, juce::Font::plain));
    g.drawFittedText (s, box, juce::Justification::centredLeft, 1, 0.0f);
}

/** The editor's 224 x 32 preset box, its arrow's tip at tipX. */
themetest::Drawing presetBox (float tipX, float arrowAlpha)
{
    return record ([&] (juce::Graphics& g)
    {
        // 224 x 32 less half a pixel on each side gives 223 x 31, which keeps the 0.9 wide outline
        // inside the box.
        g.setGradientFill (juce::ColourGradient (faceHighlight, 0.5f, 0.5f, face, 0.5f, 31.5f, false));
        g.fillRoundedRectangle ({ 0.5f, 0.5f, 223.0f, 31.0f }, 3.0f);
        g.setColour (outline);
        g.drawRoundedRectangle ({ 0.5f, 0.5f, 223.0f, 31.0f }, 3.0f, 0.9f);
        juce::Path arrow;
        // An open arrow 6 wide and 3 high; only its position in x and its alpha vary between the
        // tests.
        arrow.startNewSubPath (tipX - 3.0f, 14.0f);
        arrow.lineTo (tipX, 17.0f);
        arrow.lineTo (tipX + 3.0f, 14.0f);
        g.setColour (text.withAlpha (arrowAlpha));
        g.strokePath (arrow, { 1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
    });
}

themetest::Drawing drawnBox (themetest::Themed<juce::ComboBox>& box, bool down)
{
    // 190, 0, 34, 32 is the button area at the right of the box. At unit scale the arrow does not
    // sit at that area's centre, 207, but 12 from the right edge, at 212.
    return record ([&] (juce::Graphics& g) { box.theme.drawComboBox (g, 224, 32, down, 190, 0, 34, 32, box.component); });
}
} // namespace

TEST (ThemeMenus, BackgroundIsPanelWithAnOutline)
{
    Theme t;
    const juce::Rectangle<int> canvas (0, 0, 160, 90);

    expectSameDrawing (record ([&] (juce::Graphics& g) { t.drawPopupMenuBackground (g, 160, 90); }, canvas),
                       record ([&] (juce::Graphics& g)
                       {
                           g.fillAll (panel);
                           g.setColour (outline);
                           g.drawRect (0, 0, 160, 90, 1);
                       }, canvas));
}

TEST (ThemeMenus, TickedItemHasItsTickAndTextColumn)
{
    Theme t;
    Item i;
    i.ticked = true;

    expectSameDrawing (drawItem (t, i), record ([&] (juce::Graphics& g)
    {
        g.setColour (text);
        tick (g, 0.0f, 12.0f);
        // The inner row is (7, 1, 186, 22); after the icon column the text starts at 26 with 186 -
        // 19 = 167 left.
        itemText (g, i.text, { 26, 1, 167, 22 });
    }));
}

TEST (ThemeMenus, HighlightAndInactiveStates)
{
    Theme t;

    {
        SCOPED_TRACE ("highlighted: the whole area in the selection colour, white text");
        Item i;
        i.highlighted = true;
        expectSameDrawing (drawItem (t, i), record ([&] (juce::Graphics& g)
        {
            g.setColour (selection);
            // The fill covers the item's area itself, not the inner row.
            g.fillRect (i.area);
            g.setColour (juce::Colours::white);
            itemText (g, i.text, { 26, 1, 167, 22 });
        }));
    }
    {
        SCOPED_TRACE ("highlighted but inactive: no fill, faded text");
        Item i;
        i.highlighted = true;
        // An inactive row ignores the highlight, so neither the selection fill nor the white text
        // appears.
        i.active = false;
        expectSameDrawing (drawItem (t, i), record ([&] (juce::Graphics& g)
        {
            g.setColour (text.withMultipliedAlpha (0.45f));
            itemText (g, i.text, { 26, 1, 167, 22 });
        }));
    }
    {
        SCOPED_TRACE ("the item's own colour, faded when inactive");
        const juce::Colour own (0xff2080c0);
        Item i;
        i.active = false;
        i.colour = &own;
        expectSameDrawing (drawItem (t, i), record ([&] (juce::Graphics& g)
        {
            // The item's colour replaces the text colour but still takes the 0.45 factor.
            g.setColour (own.withMultipliedAlpha (0.45f));
            itemText (g, i.text, { 26, 1, 167, 22 });
        }));
    }
}

TEST (ThemeMenus, SeparatorIsAFaintLineOrNothing)
{
    Theme t;
    Item wide;
    wide.separator = true;
    wide.area = { 10, 30, 200, 9 };

    expectSameDrawing (drawItem (t, wide), record ([&] (juce::Graphics& g)
    {
        g.setColour (outline.withAlpha (0.5f));
        // 8 pixels are left free at each end: 10 + 8 = 18 and 200 - 16 = 184. The line's row is 30
        // + 9 / 2 = 34 in whole pixels.
        g.fillRect (18, 34, 184, 1);
    }));

    Item narrow = wide;
    // The margins of 8 use up the whole width of 16, so nothing is left to draw.
    narrow.area = { 10, 30, 16, 9 };
    EXPECT_TRUE (drawItem (t, narrow).empty());
}

TEST (ThemeMenus, ArrowAndShortcutShareTheRightOfTheRow)
{
    Theme t;
    Item i;
    i.area = { 0, 24, 300, 24 };
    i.subMenu = true;
    i.shortcut = "Ctrl+Z";

    // Inner row (7, 25, 286, 22): icon column 19, arrow 10 at the right, shortcut 85 left of it.
    expectSameDrawing (drawItem (t, i), record ([&] (juce::Graphics& g)
    {
        g.setColour (text);
        g.setFont (juce::Font (12.4f, juce::Font::plain));
        g.drawText (">", 283, 25, 10, 22, juce::Justification::centred, true);
        g.setFont (juce::Font (10.0f, juce::Font::plain));
        g.drawText ("Ctrl+Z", 198, 25, 85, 22, juce::Justification::centredRight, true);
        // The text gets what the others leave, from 26 to 198, so 172.
        itemText (g, i.text, { 26, 25, 172, 22 });
    }));
}

TEST (ThemeMenus, NarrowItemKeepsOnlyItsTick)
{
    Theme t;
    Item i;
    // The two 7 pixel margins alone exceed a width of 12, so there is no room for text, shortcut
    // or arrow. The tick remains because it is placed from the item's edge.
    i.area = { 0, 0, 12, 25 };
    i.ticked = true;
    i.subMenu = true;
    i.shortcut = "K";

    // Inner height 23: the tick's row is 1 + 23 / 2 in whole pixels.
    expectSameDrawing (drawItem (t, i), record ([&] (juce::Graphics& g)
    {
        g.setColour (text);
        tick (g, 0.0f, 12.0f);
    }));
}

TEST (ThemeMenus, IconReplacesTheTick)
{
    Theme t;
    juce::DrawablePath icon;
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    icon.setPath (square);
    icon.setFill (juce::Colours::blue);

    for (const bool active : { true, false })
    {
        SCOPED_TRACE (active ? "active" : "inactive");
        Item i;
        // Set along with the icon to show that the icon takes precedence.
        i.ticked = true;
        i.active = active;
        i.icon = &icon;

        expectSameDrawing (drawItem (t, i), record ([&] (juce::Graphics& g)
        {
            g.setColour (text.withMultipliedAlpha (active ? 1.0f : 0.45f));
            // The icon is fitted into the icon column of the inner row. When inactive it fades to
            // 0.4, while the text fades to 0.45.
            icon.drawWithin (g, { 7.0f, 1.0f, 19.0f, 22.0f }, juce::RectanglePlacement::centred, active ? 1.0f : 0.4f);
            itemText (g, i.text, { 26, 1, 167, 22 });
        }));
    }
}

TEST (ThemeComboBox, PresetBoxBodyOutlineAndArrow)
{
    themetest::Themed<juce::ComboBox> box (224, 32, "presets");

    expectSameDrawing (drawnBox (box, false), presetBox (212.0f, 1.0f));
    expectSameDrawing (drawnBox (box, true), presetBox (212.0f, 1.0f));

    // Disabling fades only the arrow; body and outline keep their full strength.
    box.component.setEnabled (false);
    expectSameDrawing (drawnBox (box, false), presetBox (212.0f, 0.4f));
}

TEST (ThemeComboBox, TextLabelPlacementAndFont)
{
    themetest::Themed<juce::ComboBox> box (224, 32, "presets");
    juce::Label label;
    box.theme.positionComboBoxText (box.component, label);

    // One pixel is left free at the left, top and bottom, and 29 at the right for the arrow: 224 -
    // 1 - 29 = 194.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 194, 30));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.0f);
    EXPECT_FALSE (label.getFont().isBold());
}

TEST (ThemeMenus, AtDoubleScaleFontsGrowButTheTickAndColumnsDoNot)
{
    Theme t;
    t.scale = 2.0f;
    Item i;
    i.area = { 0, 0, 300, 40 };
    i.ticked = true;
    i.shortcut = "K";

    // Inner row (7, 1, 286, 38): tick at the item's x, icon column 19, shortcut 85 at the right.
    expectSameDrawing (drawItem (t, i), record ([&] (juce::Graphics& g)
    {
        g.setColour (text);
        tick (g, 0.0f, 20.0f);
        g.setFont (juce::Font (20.0f, juce::Font::plain));
        // The column ends at the inner row's right edge, 293, and keeps its width, so it starts at
        // 293 - 85 = 208.
        g.drawText ("K", 208, 1, 85, 38, juce::Justification::centredRight, true);
        g.setFont (juce::Font (24.8f, juce::Font::plain));
        // 26 to 208 leaves 182 for the text, whose font height is 2 x 12.4 = 24.8.
        g.drawFittedText (i.text, 26, 1, 182, 38, juce::Justification::centredLeft, 1, 0.0f);
    }));
}

TEST (ThemeComboBox, AtDoubleScaleOnlyTheArrowTipMovesAndTheFontGrows)
{
    themetest::Themed<juce::ComboBox> box (224, 32, "presets");
    box.theme.scale = 2.0f;

    // The tip sits 12 x 2 from the right edge; the arms, body and outline keep their sizes.
    expectSameDrawing (drawnBox (box, false), presetBox (200.0f, 1.0f));

    juce::Label label;
    box.theme.positionComboBoxText (box.component, label);
    // The same bounds as at unit scale, although the font height doubles from 12 to 24.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 194, 30));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 24.0f);
}
