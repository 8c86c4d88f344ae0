/*
 * Checks how the theme paints toggle buttons by recording its drawing and comparing it with the
 * same shapes spelled out by hand. A test builds a Toggle of a chosen size and id, sets its text,
 * state and enabled flag, and lets drawToggle run the theme's code on it. The id goes with the
 * look: an empty id or "limiter" expects a sliding switch, "trace" or "globalBypass" a filled
 * pill. The expected numbers are written out rather than computed, so a change of layout in the
 * theme has to be repeated here.
 */
#include "RecordingContext.h"
#include "ThemeFixture.h"

#include <gtest/gtest.h>

using themetest::expectSameDrawing;
using themetest::record;
using Toggle = themetest::Themed<juce::ToggleButton>;

namespace
{
themetest::Drawing drawToggle (Toggle& t, bool highlighted, bool down = false)
{
    // Highlighted and down go in as plain arguments, so no real mouse state is involved.
    return record ([&] (juce::Graphics& g) { t.theme.drawToggleButton (g, t.component, highlighted, down); });
}
} // namespace

TEST (ThemeToggles, SwitchTrackKnobAndText)
{
    struct Case { const char* name; bool on, enabled; };
    const Case cases[] { { "off", false, true }, { "on", true, true }, { "off, disabled", false, false }, { "on, disabled", true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Toggle t (100, 24, "");
        t.component.setButtonText ("Oversample");
        t.component.setToggleState (c.on, juce::dontSendNotification);
        t.component.setEnabled (c.enabled);
        // Disabling fades track, knob and text alike: each expected colour has its alpha
        // multiplied by 0.35.
        const float a = c.enabled ? 1.0f : 0.35f;
        const auto& th = t.theme;

        expectSameDrawing (drawToggle (t, false), record ([&] (juce::Graphics& g)
        {
            g.setColour ((c.on ? th.accentColour : th.outlineColour).withMultipliedAlpha (a));
            // The 2 px margin leaves a 20 px high area, so the 15 px track starts at 2 + (20 - 15)
            // / 2 = 4.5. The radius 7.5 is half its height, which makes the ends round.
            g.fillRoundedRectangle ({ 2.0f, 4.5f, 27.0f, 15.0f }, 7.5f);
            g.setColour (juce::Colours::white.withMultipliedAlpha (a));
            // The 11 px knob keeps 2 px from the track's edge: off it starts at 2 + 2 = 4, on at
            // 29 - 2 - 11 = 16.
            g.fillEllipse (c.on ? 16.0f : 4.0f, 6.5f, 11.0f, 11.0f);
            g.setFont (juce::Font (10.5f, juce::Font::bold));
            g.setColour (th.textColour.withMultipliedAlpha (a));
            // Text begins 6 px after the track, 2 + 27 + 6 = 35, and ends at the margin, 98, so it
            // is 63 px wide.
            g.drawText ("Oversample", juce::Rectangle<float> (35.0f, 2.0f, 63.0f, 20.0f), juce::Justification::centredLeft, true);
        }));
    }
}

TEST (ThemeToggles, NarrowSwitchKeepsItsSizeAndLosesItsText)
{
    // At width 37 the right margin lies at 35, exactly where the text would begin, so no width is
    // left for it.
    Toggle t (37, 24, "limiter");
    t.component.setButtonText ("Limit");
    const auto drawn = drawToggle (t, false);

    // Track and knob only: a text area of width 0 draws no glyphs.
    ASSERT_EQ (drawn.size(), 2u);
    EXPECT_EQ (drawn[0].path.getBounds(), juce::Rectangle<float> (2.0f, 4.5f, 27.0f, 15.0f));
    EXPECT_EQ (drawn[1].path.getBounds(), juce::Rectangle<float> (4.0f, 6.5f, 11.0f, 11.0f));
}

TEST (ThemeToggles, PillFillsOutlinesAndCentresItsText)
{
    struct Case { const char* name; const char* id; bool on, highlighted, enabled; };
    const Case cases[] {
        { "off",               "trace",        false, false, true },
        { "under the mouse",   "trace",        false, true,  true },
        { "on",                "globalBypass", true,  false, true },
        { "on, disabled",      "globalBypass", true,  false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Toggle t (80, 24, c.id);
        t.component.setButtonText ("Bypass");
        t.component.setToggleState (c.on, juce::dontSendNotification);
        t.component.setEnabled (c.enabled);
        const float a = c.enabled ? 1.0f : 0.35f;
        const auto& th = t.theme;
        const juce::Rectangle<float> r (2.0f, 2.0f, 76.0f, 20.0f);

        // The down flag alone changes nothing.
        expectSameDrawing (drawToggle (t, c.highlighted, ! c.highlighted), record ([&] (juce::Graphics& g)
        {
            // On is tested before highlighted, so it decides the fill when both hold.
            const auto fill = c.on ? th.selectionColour : c.highlighted ? th.faceHighlightColour : th.faceColour;
            g.setColour (fill.withMultipliedAlpha (a));
            g.fillRoundedRectangle (r, 3.0f);
            g.setColour ((c.on || c.highlighted ? th.accentColour : th.outlineColour).withMultipliedAlpha (a));
            g.drawRoundedRectangle (r, 3.0f, 0.8f);
            g.setFont (juce::Font (10.5f, juce::Font::bold));
            g.setColour ((c.on ? juce::Colours::white : th.textColour).withMultipliedAlpha (a));
            g.drawText ("Bypass", r, juce::Justification::centred, true);
        }));
    }
}

TEST (ThemeToggles, AtDoubleScaleSwitchAndFontsGrowButCornersDoNot)
{
    {
        SCOPED_TRACE ("switch: track 54 x 30 centred on r, knob 22, text from 2 + 66");
        Toggle t (100, 24, "");
        t.component.setButtonText ("Oversample");
        t.component.setToggleState (true, juce::dontSendNotification);
        t.theme.scale = 2.0f;
        const auto& th = t.theme;

        expectSameDrawing (drawToggle (t, false), record ([&] (juce::Graphics& g)
        {
            g.setColour (th.accentColour);
            // The doubled track is taller than the area: its centre stays at 12, so its top is 12
            // - 15 = -3.
            g.fillRoundedRectangle ({ 2.0f, -3.0f, 54.0f, 30.0f }, 7.5f);
            g.setColour (juce::Colours::white);
            // The knob's inset doubles to 4: x is 56 - 4 - 22 = 30 and y is -3 + 4 = 1.
            g.fillEllipse (30.0f, 1.0f, 22.0f, 22.0f);
            g.setFont (juce::Font (21.0f, juce::Font::bold));
            g.setColour (th.textColour);
            g.drawText ("Oversample", juce::Rectangle<float> (68.0f, 2.0f, 30.0f, 20.0f), juce::Justification::centredLeft, true);
        }));
    }
    {
        SCOPED_TRACE ("pill: corner and outline keep their pixel sizes");
        Toggle t (80, 24, "trace");
        t.component.setButtonText ("T");
        t.theme.scale = 2.0f;
        const auto& th = t.theme;
        const juce::Rectangle<float> r (2.0f, 2.0f, 76.0f, 20.0f);

        expectSameDrawing (drawToggle (t, false), record ([&] (juce::Graphics& g)
        {
            g.setColour (th.faceColour);
            g.fillRoundedRectangle (r, 3.0f);
            g.setColour (th.outlineColour);
            g.drawRoundedRectangle (r, 3.0f, 0.8f);
            g.setFont (juce::Font (21.0f, juce::Font::bold));
            g.setColour (th.textColour);
            g.drawText ("T", r, juce::Justification::centred, true);
        }));
    }
}
