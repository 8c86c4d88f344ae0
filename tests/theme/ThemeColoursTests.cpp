/*
 * Tests a Theme from four sides: its colours, how a component finds it, its fonts and how it draws
 * a panel. The expected colours stand in one table, a row for each theme; expectRoles compares a
 * row with the Theme's own colour fields, and expectMapping compares it with what JUCE gets from
 * findColour for each listed identifier. The lookup cases compare addresses, since they ask which
 * Theme object is found and not only what it looks like. The panel cases record or render what
 * drawPanel does and hold it against the same shapes drawn by hand.
 */
#include "RecordingContext.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using korvaneui::Theme;
using themetest::expectSameDrawing;
using themetest::record;

namespace
{
// One row of expected values, each packed as 0xAARRGGBB. The rows are filled by position and the
// eleven colours share one type, so changing the member order without changing the rows still
// compiles and gives colours to the wrong roles.
struct Column
{
    const char* name;
    juce::uint32 background, panel, face, faceHighlight, outline, text, secondaryText,
                 accent, accentLight, trace, selection;
};

// The published colours of the four themes.
constexpr std::array<Column, 4> columns {{
    { "White",      0xfff5f1f2, 0xfffffcfd, 0xfff3edef, 0xffffffff, 0xffb9a4ac, 0xff28151d,
                    0xff6d505c, 0xffb61e34, 0xffe04a5e, 0xff35212a, 0xffb61e34 },
    { "Light gray", 0xffd1c8cb, 0xffded5d8, 0xffe9e1e4, 0xfff8f1f3, 0xffa18a94, 0xff28151d,
                    0xff6d505c, 0xffb61e34, 0xffe04a5e, 0xff35212a, 0xffb61e34 },
    { "Dark gray",  0xff21191d, 0xff2c2026, 0xff382830, 0xff49343e, 0xff785762, 0xfff5edef,
                    0xffcbb5bd, 0xffef4255, 0xffff9aa5, 0xffe7dadd, 0xffb9233a },
    { "Graphite",   0xff0c090b, 0xff171013, 0xff23171c, 0xff35232a, 0xff654650, 0xfff5edef,
                    0xffc3adb4, 0xfff04b5d, 0xffff9aa5, 0xffe7dadd, 0xffb9233a },
}};

// Uses EXPECT throughout, so one run reports every role that differs; the trace adds the theme's
// name to each failure, which several callers in a loop need.
void expectRoles (const Theme& t, const Column& c)
{
    SCOPED_TRACE (c.name);
    EXPECT_EQ (t.backgroundColour.getARGB(), c.background);
    EXPECT_EQ (t.panelColour.getARGB(), c.panel);
    EXPECT_EQ (t.faceColour.getARGB(), c.face);
    EXPECT_EQ (t.faceHighlightColour.getARGB(), c.faceHighlight);
    EXPECT_EQ (t.outlineColour.getARGB(), c.outline);
    EXPECT_EQ (t.textColour.getARGB(), c.text);
    EXPECT_EQ (t.secondaryTextColour.getARGB(), c.secondaryText);
    EXPECT_EQ (t.accentColour.getARGB(), c.accent);
    EXPECT_EQ (t.accentLightColour.getARGB(), c.accentLight);
    EXPECT_EQ (t.traceColour.getARGB(), c.trace);
    EXPECT_EQ (t.selectionColour.getARGB(), c.selection);
}

// Ties a JUCE colour identifier to the way its value follows from a row. It holds a function
// instead of a member of Column because some entries change the alpha and others are white in each
// theme.
struct Mapping
{
    int colourId;
    const char* name;
    std::function<juce::Colour (const Column&)> colour;
};

// The lambdas below call their parameter k because one named c would hide this function, as the
// parameter of expectRoles does.
juce::Colour c (juce::uint32 argb) { return juce::Colour (argb); }

// Built on the first call and shared by later ones. An identifier that Theme newly sets is checked
// only once it has an entry here.
const std::vector<Mapping>& mappings()
{
    static const std::vector<Mapping> table {
        { juce::ResizableWindow::backgroundColourId, "window background", [] (auto& k) { return c (k.background); } },
        { juce::Label::textColourId, "label text", [] (auto& k) { return c (k.text); } },
        { juce::Slider::textBoxTextColourId, "slider box text", [] (auto& k) { return c (k.text); } },
        { juce::Slider::textBoxBackgroundColourId, "slider box background", [] (auto& k) { return c (k.face); } },
        { juce::Slider::textBoxOutlineColourId, "slider box outline", [] (auto& k) { return c (k.outline).withAlpha (0.7f); } },
        { juce::Slider::textBoxHighlightColourId, "slider box highlight", [] (auto& k) { return c (k.accent).withAlpha (0.25f); } },
        { juce::Slider::thumbColourId, "slider thumb", [] (auto& k) { return c (k.accent); } },
        { juce::Slider::trackColourId, "slider track", [] (auto& k) { return c (k.accent); } },
        { juce::Slider::backgroundColourId, "slider background", [] (auto& k) { return c (k.outline); } },
        { juce::TextButton::buttonColourId, "button", [] (auto& k) { return c (k.face); } },
        { juce::TextButton::buttonOnColourId, "button on", [] (auto& k) { return c (k.selection); } },
        { juce::TextButton::textColourOffId, "button text off", [] (auto& k) { return c (k.text); } },
        { juce::TextButton::textColourOnId, "button text on", [] (auto&) { return juce::Colours::white; } },
        { juce::ToggleButton::textColourId, "toggle text", [] (auto& k) { return c (k.text); } },
        { juce::ToggleButton::tickColourId, "toggle tick", [] (auto& k) { return c (k.accent); } },
        { juce::ComboBox::backgroundColourId, "combo background", [] (auto& k) { return c (k.face); } },
        { juce::ComboBox::outlineColourId, "combo outline", [] (auto& k) { return c (k.outline); } },
        { juce::ComboBox::textColourId, "combo text", [] (auto& k) { return c (k.text); } },
        { juce::PopupMenu::backgroundColourId, "menu background", [] (auto& k) { return c (k.panel); } },
        { juce::PopupMenu::textColourId, "menu text", [] (auto& k) { return c (k.text); } },
        { juce::PopupMenu::highlightedBackgroundColourId, "menu highlight", [] (auto& k) { return c (k.selection); } },
        { juce::PopupMenu::highlightedTextColourId, "menu highlighted text", [] (auto&) { return juce::Colours::white; } },
        { juce::PopupMenu::headerTextColourId, "menu header", [] (auto& k) { return c (k.secondaryText); } },
        { juce::TooltipWindow::backgroundColourId, "tooltip background", [] (auto& k) { return c (k.faceHighlight); } },
        { juce::TooltipWindow::textColourId, "tooltip text", [] (auto& k) { return c (k.text); } },
        { juce::TooltipWindow::outlineColourId, "tooltip outline", [] (auto& k) { return c (k.outline); } },
        { juce::TextEditor::backgroundColourId, "editor background", [] (auto& k) { return c (k.face); } },
        { juce::TextEditor::textColourId, "editor text", [] (auto& k) { return c (k.text); } },
        { juce::TextEditor::highlightColourId, "editor highlight", [] (auto& k) { return c (k.accent).withAlpha (0.25f); } },
        { juce::TextEditor::outlineColourId, "editor outline", [] (auto& k) { return c (k.outline); } },
        { juce::TextEditor::focusedOutlineColourId, "editor focused outline", [] (auto& k) { return c (k.accent); } },
        { juce::TextEditor::highlightedTextColourId, "editor highlighted text", [] (auto& k) { return c (k.text); } },
        { juce::CaretComponent::caretColourId, "caret", [] (auto& k) { return c (k.accent); } },
        { juce::AlertWindow::backgroundColourId, "alert background", [] (auto& k) { return c (k.panel); } },
        { juce::AlertWindow::textColourId, "alert text", [] (auto& k) { return c (k.text); } },
        { juce::AlertWindow::outlineColourId, "alert outline", [] (auto& k) { return c (k.outline); } },
    };
    return table;
}

// Asks through findColour, the way JUCE's own components do, so it tests what was registered with
// the look-and-feel and not the Theme's fields. The alpha is compared too.
void expectMapping (const Theme& t, const Column& col)
{
    SCOPED_TRACE (col.name);

    for (const auto& m : mappings())
        EXPECT_EQ (t.findColour (m.colourId).getARGB(), m.colour (col).getARGB()) << m.name;
}
} // namespace

// No setTheme call comes first, so the constructor alone must have set both the fields and the
// registered colours.
TEST (ThemeColours, NewThemeIsLightGrayAtUnitScale)
{
    const Theme t;
    EXPECT_EQ (t.themeIndex, 1);
    EXPECT_EQ (t.scale, 1.0f);
    expectRoles (t, columns[1]);
    expectMapping (t, columns[1]);
}

TEST (ThemeColours, EveryThemeSetsItsRolesAndAllMappedIdentifiers)
{
    Theme t;

    // From "Graphite" to each theme, so that nothing of the darkest theme can survive unnoticed.
    for (int index = 0; index < 4; ++index)
    {
        t.setTheme (3);
        // For index 3 this selects the current theme a second time, which must leave it complete
        // as well.
        t.setTheme (index);
        EXPECT_EQ (t.themeIndex, index);
        expectRoles (t, columns[(size_t) index]);
        expectMapping (t, columns[(size_t) index]);
    }
}

// The index is stored as given while the colours fall back to row 1: after setTheme (7),
// themeIndex is 7. Code that reads themeIndex therefore can't use it to index a four-row table
// without a range check. The values -1 and 4 lie just outside the valid 0 to 3.
TEST (ThemeColours, OutOfRangeIndexGivesLightGrayButIsKept)
{
    Theme t;

    for (int index : { 7, -1, 4, 6, -2 })
    {
        // Moves away from light gray first. A new Theme is already light gray, so without this
        // step a setTheme that ignored a bad index would pass.
        t.setTheme (2);
        t.setTheme (index);
        EXPECT_EQ (t.themeIndex, index);
        expectRoles (t, columns[1]);
        expectMapping (t, columns[1]);
    }
}

TEST (ThemeTable, NamesEachTheme)
{
    EXPECT_STREQ (korvaneui::themeColumn (0).name, "White");
    EXPECT_STREQ (korvaneui::themeColumn (1).name, "Light gray");
    EXPECT_STREQ (korvaneui::themeColumn (2).name, "Dark gray");
    EXPECT_STREQ (korvaneui::themeColumn (3).name, "Graphite");
}

// An identifier outside the mapping, here the scroll bar's thumb, must keep the value a plain
// LookAndFeel_V4 gives it.
TEST (ThemeColours, LeavesTheBaseSchemeAlone)
{
    Theme t;
    const juce::LookAndFeel_V4 stock;
    EXPECT_EQ (t.findColour (juce::ScrollBar::thumbColourId), stock.findColour (juce::ScrollBar::thumbColourId));
    EXPECT_EQ (t.getCurrentColourScheme(), juce::LookAndFeel_V4::getDarkColourScheme());
}

TEST (ThemeLookup, ChildOfAThemedComponentGetsThatTheme)
{
    // Declared before the components so that it is destroyed after them; a component must not be
    // left using a look-and-feel that is gone.
    Theme theme;
    juce::Component parent, child;
    // The child has no look-and-feel of its own, so its Theme can be found only through the
    // parent.
    parent.addChildComponent (child);
    parent.setLookAndFeel (&theme);

    EXPECT_EQ (&Theme::getTheme (child), &theme);
    EXPECT_EQ (&Theme::getTheme (parent), &theme);
    parent.setLookAndFeel (nullptr);
}

// A look-and-feel that is not a Theme counts the same as none: both components get the default
// object. As it is one object for them all, changing it for one component would change it for the
// others.
TEST (ThemeLookup, ComponentWithoutAThemeGetsOneSharedDefault)
{
    juce::LookAndFeel_V4 foreign;
    juce::Component plain, foreignStyled;
    foreignStyled.setLookAndFeel (&foreign);

    auto& first = Theme::getTheme (plain);
    EXPECT_EQ (&Theme::getTheme (plain), &first);
    EXPECT_EQ (&Theme::getTheme (foreignStyled), &first);
    EXPECT_EQ (first.themeIndex, 1);
    EXPECT_EQ (first.panelColour.getARGB(), columns[1].panel);
    foreignStyled.setLookAndFeel (nullptr);
}

TEST (ThemeFonts, HeightsAndStylesAreJuceFontHeights)
{
    Theme t;
    juce::TextButton low, high;
    juce::ComboBox box;
    juce::Label label;
    label.setFont (juce::Font (17.0f, juce::Font::italic));

    // Button heights of 20 and 60 both give 12, so the font does not grow with the button.
    EXPECT_FLOAT_EQ (t.getTextButtonFont (low, 20).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (t.getTextButtonFont (high, 60).getHeight(), 12.0f);
    EXPECT_FALSE (t.getTextButtonFont (high, 60).isBold());
    EXPECT_FLOAT_EQ (t.getComboBoxFont (box).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (t.getPopupMenuFont().getHeight(), 12.4f);
    EXPECT_FALSE (t.getPopupMenuFont().isBold());

    const auto bold = t.scaledFont (11.5f, true);
    EXPECT_FLOAT_EQ (bold.getHeight(), 11.5f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_FALSE (t.scaledFont (11.5f, false).isBold());
    EXPECT_EQ (bold.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    // A label keeps the font set on it, here 17 high and italic, where the buttons and boxes above
    // get the Theme's own.
    EXPECT_EQ (t.getLabelFont (label), label.getFont());
}

TEST (ThemePanel, FillOutlineAndSheenOfTheHeaderPanel)
{
    Theme t;
    const auto panel = juce::Colour (columns[1].panel);

    // Both drawings go through the same recorder, so order, brushes, clips and stroke outlines
    // must agree and not just the visible result.
    const auto drawn = record ([&] (juce::Graphics& g) { t.drawPanel (g, { 10.0f, 10.0f, 900.0f, 52.0f }); });
    const auto expected = record ([&] (juce::Graphics& g)
    {
        // The gradient runs over the panel's full height, from y = 10 to 10 + 52 = 62.
        g.setGradientFill (juce::ColourGradient (panel.brighter (0.025f), 10.0f, 10.0f,
                                                 panel.darker (0.025f), 10.0f, 62.0f, false));
        g.fillRoundedRectangle ({ 10.0f, 10.0f, 900.0f, 52.0f }, 4.0f);
        g.setColour (juce::Colour (columns[1].outline).withAlpha (0.8f));
        // A stroke is centred on its outline, so the rectangle is inset by half of the 1 pixel
        // width: 10 + 0.5 = 10.5, 900 - 1 = 899 and 52 - 1 = 51. The stroke then stays inside the
        // panel.
        g.drawRoundedRectangle ({ 10.5f, 10.5f, 899.0f, 51.0f }, 4.0f, 1.0f);
        g.setColour (juce::Colour (columns[1].faceHighlight).withAlpha (0.7f));
        // The sheen lies one pixel below the top edge and leaves out the 4 pixel corners: from 10
        // + 4 = 14 to 10 + 900 - 4 = 906.
        g.drawLine (14.0f, 11.0f, 906.0f, 11.0f, 1.0f);
    });
    expectSameDrawing (drawn, expected);
}

TEST (ThemePanel, FollowsTheCurrentTheme)
{
    Theme t;
    t.setTheme (3);
    const auto image = themetest::render (100, 60, [&] (juce::Graphics& g) { t.drawPanel (g, { 0.0f, 0.0f, 100.0f, 60.0f }); });

    // Half way down, the gradient passes through the panel colour itself.
    themetest::expectNearColour (image.getPixelAt (50, 30), juce::Colour (columns[3].panel), 2);
}
