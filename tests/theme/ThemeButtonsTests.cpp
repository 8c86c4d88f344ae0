/*
 * Checks how the theme draws text buttons by recording its output and comparing it with the same
 * picture spelled out in plain JUCE calls. A test builds a button from a size and an identifier,
 * sets its toggle, enabled or scale state, and calls the theme's background or text method
 * directly, without a window or a mouse. Since expectSameDrawing compares primitives in order, the
 * expected code must draw in the same sequence as the theme. Two tests render real pixels instead,
 * to show which parts of an icon are filled and which stay empty.
 */
#include "RecordingContext.h"
#include "ThemeFixture.h"

#include <gtest/gtest.h>

using themetest::expectSameDrawing;
using themetest::record;
using Button = themetest::Themed<juce::TextButton>;

namespace
{
// The expected palette. Accent and selection have the same value: accent is expected for outlines
// under the mouse and for the switched-on pill, selection for the body of a toggled button.
const juce::Colour face (0xffe9e1e4), faceHighlight (0xfff8f1f3), outline (0xffa18a94),
                   text (0xff28151d), accent (0xffb61e34), selection (0xffb61e34);

juce::PathStrokeType thin (float thickness)
{
    // Strokes are recorded as filled outlines, so joints and end caps must match as well as the
    // width.
    return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

themetest::Drawing background (Button& b, bool highlighted, bool down)
{
    // Green is the background colour passed in and appears in no expected picture, so a theme that
    // used this argument would fail. Mouse states are plain arguments too, while the toggle and
    // enabled states are read from the component.
    return record ([&] (juce::Graphics& g) { b.theme.drawButtonBackground (g, b.component, juce::Colours::green, highlighted, down); });
}

themetest::Drawing drawnText (Button& b)
{
    return record ([&] (juce::Graphics& g) { b.theme.drawButtonText (g, b.component, false, false); });
}

/** The standard body of an 80 x 32 button. */
void expectedBody (juce::Graphics& g, juce::Colour base, float alpha, juce::Colour outlineColour,
                   float outlineThickness, juce::Colour topLine)
{
    // Equal x values make the gradient vertical, from the top edge at 0.5 to the bottom edge at
    // 31.5.
    g.setGradientFill (juce::ColourGradient (base.brighter (0.025f).withMultipliedAlpha (alpha), 0.5f, 0.5f,
                                             base.darker (0.035f).withMultipliedAlpha (alpha), 0.5f, 31.5f, false));
    g.fillRoundedRectangle ({ 0.5f, 0.5f, 79.0f, 31.0f }, 3.0f);
    g.setColour (outlineColour.withMultipliedAlpha (alpha));
    // The half-pixel inset keeps a 0.9 outline inside the border pixels: centred on 0.5, it covers
    // 0.05 to 0.95.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, 79.0f, 31.0f }, 3.0f, outlineThickness);
    // Used as given, without alpha, because this line does not fade with the rest of a disabled
    // button.
    g.setColour (topLine);
    // The ends stay clear of the rounded corners: 0.5 + 3 = 3.5 on the left and 79.5 - 3 = 76.5 on
    // the right.
    g.drawLine (3.5f, 1.5f, 76.5f, 1.5f, 0.7f);
}
} // namespace

TEST (ThemeButtons, BodyFollowsMouseStatesAndToggleState)
{
    struct Case { const char* name; bool highlighted, down, toggled; juce::Colour base, outline, topLine; };
    // Toggling outranks the mouse: the last row is highlighted too, yet keeps the selection
    // colours. Pressing darkens the base by 0.08 in both states, but the toggled outline is still
    // derived from the undarkened selection colour.
    const Case cases[] {
        { "idle",                  false, false, false, face, outline, faceHighlight.withAlpha (0.6f) },
        { "under the mouse",       true,  false, false, faceHighlight, accent, faceHighlight.withAlpha (0.6f) },
        { "pressed",               true,  true,  false, faceHighlight.darker (0.08f), accent, faceHighlight.withAlpha (0.6f) },
        { "toggled on",            false, false, true,  selection, selection.darker (0.05f), juce::Colours::white.withAlpha (0.13f) },
        { "toggled on and pressed", true, true,  true,  selection.darker (0.08f), selection.darker (0.05f), juce::Colours::white.withAlpha (0.13f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Button b (80, 32, "resetAll");
        b.component.setToggleState (c.toggled, juce::dontSendNotification);

        expectSameDrawing (background (b, c.highlighted, c.down),
                           record ([&] (juce::Graphics& g) { expectedBody (g, c.base, 1.0f, c.outline, 0.9f, c.topLine); }));
    }
}

TEST (ThemeButtons, AccentStyleTakesTheButtonsOwnOnColour)
{
    Button b (80, 32, "resetAll");
    b.component.setToggleState (true, juce::dontSendNotification);
    const juce::Colour own (0xff2060a0);
    // A colour set on the component itself replaces the theme's selection colour, and the outline
    // must follow it rather than the palette.
    b.component.setColour (juce::TextButton::buttonOnColourId, own);

    expectSameDrawing (background (b, false, false),
                       record ([&] (juce::Graphics& g) { expectedBody (g, own, 1.0f, own.darker (0.05f), 0.9f, juce::Colours::white.withAlpha (0.13f)); }));
}

TEST (ThemeButtons, DisabledButtonFadesBodyAndTextButNotItsTopLine)
{
    juce::Component parent;
    Button b (80, 32, "resetAll");
    b.component.setButtonText ("RESET");
    parent.addChildComponent (b.component);
    // The button is disabled through its parent. JUCE counts a component as enabled only if its
    // parents are too, so this fails if the theme looks at the button's own flag alone.
    parent.setEnabled (false);

    expectSameDrawing (background (b, false, false),
                       record ([&] (juce::Graphics& g) { expectedBody (g, face, 0.35f, outline, 0.9f, faceHighlight.withAlpha (0.6f)); }));

    expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
    {
        g.setFont (juce::Font (11.5f, juce::Font::bold));
        // Text fades to 0.4, not to the 0.35 of the body.
        g.setColour (text.withMultipliedAlpha (0.4f));
        // The text area is the button less 4 at each side and 1 above and below: 80 - 8 = 72 and
        // 32 - 2 = 30.
        g.drawFittedText ("RESET", { 4, 1, 72, 30 }, juce::Justification::centred, 1, 0.0f);
    }));
}

TEST (ThemeButtons, ToggledTextUsesTheOnColour)
{
    Button b (80, 32, "resetAll");
    b.component.setButtonText ("RESET");
    b.component.setToggleState (true, juce::dontSendNotification);

    expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
    {
        g.setFont (juce::Font (11.5f, juce::Font::bold));
        // White replaces the normal text colour on a toggled button.
        g.setColour (juce::Colours::white);
        g.drawFittedText ("RESET", { 4, 1, 72, 30 }, juce::Justification::centred, 1, 0.0f);
    }));
}

TEST (ThemeButtons, ThemeSwitchDrawsACircleFilledThroughAnEightPixelClip)
{
    // The same 15-pixel circle at any scale.
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        Button b (36, 32, "themeSwitch");
        b.component.setEnabled (false); // the icon stays opaque
        b.theme.scale = scale;

        expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
        {
            g.setColour (text);
            // The circle is centred in the button: 18 - 7.5 = 10.5 and 16 - 7.5 = 8.5.
            g.drawEllipse ({ 10.5f, 8.5f, 15.0f, 15.0f }, 1.3f);
            g.saveState();
            // The clip runs from x = 10 to the centre at 18, so the full ellipse below fills just
            // the left half. It is set after the outline, which needs the whole canvas, and the
            // clip recorded with each primitive would expose a different order.
            g.reduceClipRegion (10, 8, 8, 15);
            g.fillEllipse ({ 10.5f, 8.5f, 15.0f, 15.0f });
            g.restoreState();
        }));
    }
}

TEST (ThemeButtons, ThemeSwitchCircleIsFilledOnItsLeftHalfOnly)
{
    Button b (36, 32, "themeSwitch");
    const auto image = themetest::render (36, 32, [&] (juce::Graphics& g) { b.theme.drawButtonText (g, b.component, false, false); });

    // The circle's centre is (18, 16); the fill ends at x = 18, the outline is 1.3 wide at radius 7.5.
    for (int x : { 12, 15, 17 })
    {
        SCOPED_TRACE ("x " + std::to_string (x));
        themetest::expectNearColour (image.getPixelAt (x, 16), text, 3);
    }

    // These columns lie between the end of the fill at 18 and the inner edge of the outline at 18
    // + 7.5 - 0.65 = 24.85, so they must be fully empty.
    for (int x : { 18, 20, 22 })
        EXPECT_EQ (image.getPixelAt (x, 16).getAlpha(), 0) << "x " << x;

    // The outline runs round the right half too.
    EXPECT_GT (image.getPixelAt (25, 16).getAlpha(), 100);
}

TEST (ThemeButtons, SettingsButtonDrawsGearAndText)
{
    Button b (80, 32, "headerSettings");
    b.component.setButtonText ("Settings");

    // The header button has the standard body; the identifier changes what is drawn on top of it.
    expectSameDrawing (background (b, false, false),
                       record ([&] (juce::Graphics& g) { expectedBody (g, face, 1.0f, outline, 0.9f, faceHighlight.withAlpha (0.6f)); }));

    expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
    {
        // Eight teeth round (15, 16): tips at 7, roots at 5.4, a hole of diameter 5.
        juce::Path gear;
        for (int i = 0; i < 32; ++i)
        {
            const float t = (float) i * juce::MathConstants<float>::pi / 16.0f;
            // Four points make one tooth: remainders 3 and 0 are its tip, 1 and 2 the root after
            // it. Point 0 is a tip at (15, 23), straight below the centre since y grows downwards,
            // and point 31 is the other end of the same tip, so closing the path completes that
            // tooth.
            const float r = (i % 4 == 0 || i % 4 == 3) ? 7.0f : 5.4f;
            const juce::Point<float> p (15.0f + r * std::sin (t), 16.0f + r * std::cos (t));
            if (i == 0) gear.startNewSubPath (p); else gear.lineTo (p);
        }
        gear.closeSubPath();
        // With the even-odd rule the ellipse inside the gear becomes a hole; with non-zero winding
        // it could be filled.
        gear.setUsingNonZeroWinding (false);
        gear.addEllipse ({ 12.5f, 13.5f, 5.0f, 5.0f });

        g.setColour (text);
        g.fillPath (gear);
        g.setFont (juce::Font (11.0f, juce::Font::plain));
        // Text starts 22 right of the content area, 4 + 22 = 26, and ends at its right edge, 26 +
        // 50 = 76.
        g.drawText ("Settings", juce::Rectangle<float> (26.0f, 1.0f, 50.0f, 30.0f), juce::Justification::centred, true);
    }));
}

TEST (ThemeButtons, SettingsGearShowsItsHole)
{
    Button b (80, 32, "headerSettings");
    const auto image = themetest::render (80, 32, [&] (juce::Graphics& g) { b.theme.drawButtonText (g, b.component, false, false); });

    EXPECT_EQ (image.getPixelAt (15, 16).getAlpha(), 0);  // the hole
    // This pixel lies 4 to 5 right of the centre, outside the hole's radius of 2.5 and inside the
    // roots at 5.4, so it is fully covered.
    themetest::expectNearColour (image.getPixelAt (19, 16), text);  // between hole and tooth roots
}

TEST (ThemeButtons, DisabledHeaderButtonFadesIconAndText)
{
    Button b (80, 32, "headerSettings");
    b.component.setButtonText ("Settings");
    b.component.setEnabled (false);

    // Gear and glyphs are checked alike, so neither may keep the full colour.
    for (const auto& op : drawnText (b))
        EXPECT_EQ (op.fill.colour, text.withAlpha (0.4f)) << op.describe();
}

TEST (ThemeButtons, PresetChevronsPointBackAndForward)
{
    struct Case { const char* id; float tipX, armX; };
    // The two icons mirror each other round x = 16, so tip and arms swap 14 and 18.
    const Case cases[] { { "presetPrev", 14.0f, 18.0f }, { "presetNext", 18.0f, 14.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Button b (32, 32, c.id);
        b.component.setEnabled (false); // the icon stays opaque

        expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
        {
            juce::Path chevron;
            chevron.startNewSubPath (c.armX, 12.0f);
            chevron.lineTo (c.tipX, 16.0f);
            chevron.lineTo (c.armX, 20.0f);
            g.setColour (text);
            g.strokePath (chevron, thin (1.5f));
        }));
    }
}

TEST (ThemeButtons, IconsOfTheSharedIdentifiers)
{
    {
        SCOPED_TRACE ("closeBand: a fixed cross round the centre (20, 12)");
        Button b (40, 24, "closeBand");
        expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
        {
            g.setColour (text);
            // The falling stroke comes first; the same cross drawn in the other order would not
            // match.
            g.drawLine (16.0f, 8.0f, 24.0f, 16.0f, 1.3f);
            g.drawLine (16.0f, 16.0f, 24.0f, 8.0f, 1.3f);
        }));
    }

    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on ? "bandActive on" : "bandActive off");
        Button b (60, 24, "bandActive");
        b.component.setToggleState (on, juce::dontSendNotification);

        // Highlighted and pressed are both set, to show that even these states bring no body.
        EXPECT_TRUE (background (b, true, true).empty());
        expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
        {
            g.setColour (on ? accent : outline);
            // The pill is centred on (30, 12), from x = 15 to 45.
            g.fillRoundedRectangle ({ 15.0f, 4.0f, 30.0f, 16.0f }, 8.0f);
            g.setColour (juce::Colours::white);
            // The dot keeps a margin of 2 at either end: off it starts at 15 + 2 = 17, on it ends
            // at 31 + 12 = 43, which is 45 - 2.
            g.fillEllipse (on ? 31.0f : 17.0f, 6.0f, 12.0f, 12.0f);
        }));
    }

    // Arrows round the icon centre (15, 16): undo bends out to the left, redo mirrors it.
    struct Arrow { const char* id; float startX, controlX, endX, headX; };
    // Redo is undo mirrored round x = 15, so each pair of values adds up to 30, such as 19 and 11
    // or 8 and 22.
    for (const auto& c : { Arrow { "headerUndo", 19.0f, 8.0f, 20.0f, 17.0f },
                           Arrow { "headerRedo", 11.0f, 22.0f, 10.0f, 13.0f } })
    {
        SCOPED_TRACE (c.id);
        Button b (80, 32, c.id);
        expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
        {
            juce::Path arrow;
            arrow.startNewSubPath (c.startX, 21.0f);
            arrow.cubicTo (c.controlX, 21.0f, c.controlX, 12.0f, c.endX, 12.0f);
            arrow.lineTo (c.headX, 9.0f);
            // The first head stroke continues the curve and so gets a mitred joint; the second is
            // a sub-path of its own with butt ends.
            arrow.startNewSubPath (c.endX, 12.0f);
            arrow.lineTo (c.headX, 15.0f);
            g.setColour (text);
            g.strokePath (arrow, thin (1.4f));
            g.setFont (juce::Font (11.0f, juce::Font::plain));
            // Empty text adds no primitive, so the arrow is the whole drawing here.
            g.drawText ({}, juce::Rectangle<float> (26.0f, 1.0f, 50.0f, 30.0f), juce::Justification::centred, true);
        }));
    }

    {
        SCOPED_TRACE ("analyzerOptions: no body, small plain text");
        Button b (80, 20, "analyzerOptions");
        b.component.setButtonText ("Options");
        EXPECT_TRUE (background (b, false, false).empty());
        expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
        {
            g.setFont (juce::Font (10.0f, juce::Font::plain));
            g.setColour (text);
            // The margins are the usual ones, leaving 20 - 2 = 18 in height.
            g.drawFittedText ("Options", { 4, 1, 72, 18 }, juce::Justification::centred, 1, 0.0f);
        }));
    }
}

TEST (ThemeButtons, IdentifiersAreCaseSensitive)
{
    for (const char* id : { "ThemeSwitch", "presetprev", "HEADERSETTINGS", "closeband", "" })
    {
        SCOPED_TRACE (id);
        Button b (36, 32, id);
        b.component.setButtonText ("X");

        // A name that differs only in case must draw no icon and fall back to the default bold
        // text.
        expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
        {
            g.setFont (juce::Font (11.5f, juce::Font::bold));
            g.setColour (text);
            g.drawFittedText ("X", { 4, 1, 28, 30 }, juce::Justification::centred, 1, 0.0f);
        }));
    }
}

TEST (ThemeButtons, TinyThemeSwitchStillDrawsTheWholeCircle)
{
    Button b (6, 2, "themeSwitch");

    // Content area (4, 1, 0, 0): the circle is centred on (4, 1) and overflows it.
    expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
    {
        g.setColour (text);
        g.drawEllipse ({ -3.5f, -6.5f, 15.0f, 15.0f }, 1.3f);
        g.saveState();
        // The corner matches rounding halves to the even number: -3.5 gives -4 and -6.5 gives -6,
        // as 10.5 gave 10 and 8.5 gave 8 on the larger button. Rounding down would give -7 for the
        // second. Cut by the canvas, the recorded clip covers x from 0 to 4 and y from 0 to 9.
        g.reduceClipRegion (-4, -6, 8, 15);
        g.fillEllipse ({ -3.5f, -6.5f, 15.0f, 15.0f });
        g.restoreState();
    }));
}

TEST (ThemeButtons, AtDoubleScaleIconsAndFontsGrowButBodyAndCrossDoNot)
{
    {
        SCOPED_TRACE ("the body keeps its pixel sizes");
        Button b (80, 32, "resetAll");
        b.theme.scale = 2.0f;
        expectSameDrawing (background (b, false, false),
                           record ([&] (juce::Graphics& g) { expectedBody (g, face, 1.0f, outline, 0.9f, faceHighlight.withAlpha (0.6f)); }));
    }
    {
        SCOPED_TRACE ("presetNext: arms 4 either side of the tip at 20, 8 above and below the centre");
        Button b (32, 32, "presetNext");
        b.theme.scale = 2.0f;
        expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
        {
            juce::Path chevron;
            // Offsets from the centre (16, 16) double: 2 across becomes 4, 4 up and down becomes
            // 8, and the stroke grows from 1.5 to 3.
            chevron.startNewSubPath (12.0f, 8.0f);
            chevron.lineTo (20.0f, 16.0f);
            chevron.lineTo (12.0f, 24.0f);
            g.setColour (text);
            g.strokePath (chevron, thin (3.0f));
        }));
    }
    {
        SCOPED_TRACE ("bandActive: a 60 x 32 pill round (30, 12) with a dot of 24");
        Button b (60, 24, "bandActive");
        b.theme.scale = 2.0f;
        expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
        {
            g.setColour (outline);
            // The doubled pill is taller than the button, so it starts at 12 - 16 = -4 and
            // overflows above and below.
            g.fillRoundedRectangle ({ 0.0f, -4.0f, 60.0f, 32.0f }, 16.0f);
            g.setColour (juce::Colours::white);
            // The margin doubles as well: 0 + 4 across and -4 + 4 = 0 down.
            g.fillEllipse (4.0f, 0.0f, 24.0f, 24.0f);
        }));
    }
    {
        SCOPED_TRACE ("closeBand: the same cross as at unit scale");
        Button b (40, 24, "closeBand");
        b.theme.scale = 2.0f;
        expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
        {
            g.setColour (text);
            g.drawLine (16.0f, 8.0f, 24.0f, 16.0f, 1.3f);
            g.drawLine (16.0f, 16.0f, 24.0f, 8.0f, 1.3f);
        }));
    }
    {
        SCOPED_TRACE ("headerSettings: text 44 right of the content area, in a 22-pixel font");
        Button b (160, 32, "headerSettings");
        b.component.setButtonText ("Settings");
        b.theme.scale = 2.0f;
        const auto drawn = drawnText (b);
        const auto expected = record ([&] (juce::Graphics& g)
        {
            g.setColour (text);
            g.setFont (juce::Font (22.0f, juce::Font::plain));
            // The icon space doubles but the outer margins do not: 4 + 44 = 48, and 160 - 4 - 48 =
            // 108 remain.
            g.drawText ("Settings", juce::Rectangle<float> (48.0f, 1.0f, 108.0f, 30.0f), juce::Justification::centred, true);
        });
        // The expected list leaves out the gear, so the drawn one must be longer. This also keeps
        // the iterator below within the list.
        ASSERT_GT (drawn.size(), expected.size());
        const auto& gear = drawn.front();
        EXPECT_NEAR (gear.path.getBounds().getCentreX(), 26.0f, 0.5f);  // 4 + 11 x 2
        EXPECT_NEAR (gear.path.getBounds().getHeight(), 28.0f, 0.5f);   // tips at 7 x 2 from the centre
        // Only the tail is compared, which skips the gear at the front.
        expectSameDrawing (themetest::Drawing (drawn.end() - (long) expected.size(), drawn.end()), expected);
    }
    {
        SCOPED_TRACE ("the default text: bold at 23");
        Button b (80, 32, "resetAll");
        b.component.setButtonText ("R");
        b.theme.scale = 2.0f;
        expectSameDrawing (drawnText (b), record ([&] (juce::Graphics& g)
        {
            g.setFont (juce::Font (23.0f, juce::Font::bold));
            g.setColour (text);
            // The font doubles from 11.5 to 23, while the text area is the same as at unit scale.
            g.drawFittedText ("R", { 4, 1, 72, 30 }, juce::Justification::centred, 1, 0.0f);
        }));
    }
}
