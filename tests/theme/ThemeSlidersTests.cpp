/*
 * Checks the rotary knob, the slider's text box and the horizontal slider. Most tests record what
 * the Theme draws and compare it with the same layers drawn by hand from explicit coordinates; one
 * renders pixels to check the face gradient, and one measures the bounds of single layers in
 * unusual areas. The fixture owns both Theme and slider, so a test changes scale, theme index or
 * enabled state there first and then draws. Expected role colours are read from the Theme itself,
 * so these tests fix geometry, alpha and layering rather than the palette.
 */
#include "RecordingContext.h"
#include "ThemeFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using themetest::expectSameDrawing;
using themetest::record;
using Knob = themetest::Themed<juce::Slider>;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// JUCE measures these angles clockwise from straight up, so the travel starts at the lower left,
// at 225 degrees, and covers 270 degrees. Half travel is 2 pi, which points straight up.
constexpr float startAngle = 1.25f * pi, endAngle = 2.75f * pi;

// The knob values that depend on whether the theme is light or dark; outline, arc and pointer take
// their colours from the Theme instead.
struct KnobLook
{
    float shadowAlpha;
    juce::Colour faceFrom, faceTo;
    float ringAlpha;
};

const KnobLook light { 0.17f, juce::Colour (0xfffffafb), juce::Colour (0xffb8a9af), 0.55f };
const KnobLook dark  { 0.30f, juce::Colour (0xff6f5561), juce::Colour (0xff251b20), 0.15f };

themetest::Drawing drawKnob (Knob& k, juce::Rectangle<int> r, float proportion)
{
    return record ([&] (juce::Graphics& g)
    {
        k.theme.drawRotarySlider (g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), proportion,
                                  startAngle, endAngle, k.component);
    });
}

juce::PathStrokeType arcStroke()
{
    // The thickness at unit scale; at double scale the arc is 6.6 wide.
    return { 3.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

/** The 96 x 76 knob at half travel, centre (48, 38), outer radius 35, face radius 33. */
void expectedKnob (juce::Graphics& g, const KnobLook& look, juce::Colour outline, juce::Colour accent,
                   juce::Colour text, float a)
{
    // The layers are listed from the bottom up, so the arc and the pointer end up on top. The
    // shadow is the outer circle moved 1 right and 2 down, which puts its centre at (49, 40).
    g.setColour (juce::Colours::black.withAlpha (look.shadowAlpha * a));
    g.fillEllipse (14.0f, 5.0f, 70.0f, 70.0f);

    // With a face radius of 33 the gradient starts at x = 48 - 0.55 x 33 = 29.85 and ends at 48 +
    // 0.7 x 33 = 71.1, over the face's full height from 5 to 71.
    g.setGradientFill (juce::ColourGradient (look.faceFrom.withAlpha (a), 29.85f, 5.0f,
                                             look.faceTo.withAlpha (a), 71.1f, 71.0f, false));
    g.fillEllipse (15.0f, 5.0f, 66.0f, 66.0f);

    g.setColour (juce::Colours::white.withAlpha (look.ringAlpha * a));
    // The ring lies one pixel inside the face: radius 33 - 1 = 32.
    g.drawEllipse (16.0f, 6.0f, 64.0f, 64.0f, 0.7f);

    g.setColour (outline.withAlpha (0.85f * a));
    g.drawEllipse (13.0f, 3.0f, 70.0f, 70.0f, 3.0f);

    juce::Path arc;
    // Half travel ends at 1.25 pi + 0.5 x 1.5 pi = 2 pi.
    arc.addCentredArc (48.0f, 38.0f, 35.0f, 35.0f, 0.0f, startAngle, 2.0f * pi, true);
    g.setColour (accent.withAlpha (a));
    g.strokePath (arc, arcStroke());

    g.setColour (text.withAlpha (a));
    // Straight up from the centre at y = 38, from a distance of 17.5, half the outer radius, to
    // 27.65, which is 0.79 of it.
    g.drawLine (48.0f, 20.5f, 48.0f, 10.35f, 2.0f);
}

// Returns the first plain fill with exactly this colour, alpha included, or null if there is none.
// The pointer leads into d, so d must outlive it. Gradients are skipped because a single colour
// does not describe what they paint.
const themetest::DrawOp* findFill (const themetest::Drawing& d, juce::Colour colour)
{
    for (const auto& op : d)
        if (! op.fill.isGradient() && op.fill.colour == colour)
            return &op;
    return nullptr;
}
} // namespace

TEST (ThemeKnob, LayersOfTheEditorsKnobInEveryThemeAndState)
{
    struct Case { int themeIndex; bool enabled; const KnobLook& look; };
    // The indices 7, -1 and 6 are out of range and expect the light look, like the Light gray
    // theme they fall back to.
    const Case cases[] {
        { 1, true, light }, { 0, true, light }, { 2, true, dark }, { 3, true, dark },
        { 1, false, light }, { 2, false, dark },
        { 7, true, light }, { -1, true, light }, { 6, true, light },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("theme " + std::to_string (c.themeIndex) + (c.enabled ? "" : " disabled"));
        Knob k (96, 76, "zarn", c.themeIndex);
        k.component.setEnabled (c.enabled);
        // One factor fades the whole knob when it is disabled, on top of the layers' own alphas:
        // the light shadow goes from 0.17 to 0.17 x 0.35.
        const float a = c.enabled ? 1.0f : 0.35f;

        expectSameDrawing (drawKnob (k, { 0, 0, 96, 76 }, 0.5f), record ([&] (juce::Graphics& g)
        {
            expectedKnob (g, c.look, k.theme.outlineColour, k.theme.accentColour, k.theme.textColour, a);
        }));
    }
}

TEST (ThemeKnob, FaceGradientRunsFromTopLeftToBottomRight)
{
    for (const int themeIndex : { 1, 2 })
    {
        const auto& look = themeIndex == 1 ? light : dark;
        SCOPED_TRACE (themeIndex == 1 ? "light" : "dark");
        Knob k (96, 76, "bite", themeIndex);
        const auto image = themetest::render (96, 76, [&] (juce::Graphics& g)
        {
            k.theme.drawRotarySlider (g, 0, 0, 96, 76, 0.5f, startAngle, endAngle, k.component);
        });

        // Gradient from (29.85, 5) to (71.1, 71): the share of the way to the end colour at a
        // pixel centre is its projection onto that line.
        const auto expectedAt = [&] (float px, float py)
        {
            const float dx = 41.25f, dy = 66.0f;
            // For the pixel centre (36.5, 26.5) this is (6.65 x 41.25 + 21.5 x 66) / 6057.6, about
            // 0.28; for (60.5, 50.5) it is about 0.70.
            const float t = ((px - 29.85f) * dx + (py - 5.0f) * dy) / (dx * dx + dy * dy);
            return look.faceFrom.interpolatedWith (look.faceTo, t);
        };

        // Both samples lie within 18 pixels of the centre, well inside the ring at 32 and beside
        // the upright pointer, so only the face shows there.
        themetest::expectNearColour (image.getPixelAt (36, 26), expectedAt (36.5f, 26.5f), 3);
        themetest::expectNearColour (image.getPixelAt (60, 50), expectedAt (60.5f, 50.5f), 3);
    }
}

TEST (ThemeKnob, ValueArcAndPointerFollowTheProportion)
{
    for (const float proportion : { 0.0f, 0.25f, 1.0f })
    {
        SCOPED_TRACE ("proportion " + std::to_string (proportion));
        Knob k (96, 76, "mix");
        const auto drawn = drawKnob (k, { 0, 0, 96, 76 }, proportion);
        // The travel spans 1.5 pi, so the three cases point to 1.25 pi, 1.625 pi and 2.75 pi.
        const float v = startAngle + proportion * 1.5f * pi;

        const auto expected = record ([&] (juce::Graphics& g)
        {
            juce::Path arc;
            arc.addCentredArc (48.0f, 38.0f, 35.0f, 35.0f, 0.0f, startAngle, v, true);
            g.setColour (k.theme.accentColour);
            g.strokePath (arc, arcStroke());
            g.setColour (k.theme.textColour);
            // Angles run clockwise from the top and y grows downwards, so a point at distance d
            // from the centre is (48 + d sin v, 38 - d cos v).
            g.drawLine (48.0f + 17.5f * std::sin (v), 38.0f - 17.5f * std::cos (v),
                        48.0f + 27.65f * std::sin (v), 38.0f - 27.65f * std::cos (v), 2.0f);
        });

        // Guards the subtraction below, which would step before the start of a shorter drawing.
        ASSERT_GE (drawn.size(), expected.size());
        // The arc and the pointer are drawn last, so only the tail of the drawing is compared.
        expectSameDrawing (themetest::Drawing (drawn.end() - (long) expected.size(), drawn.end()), expected);
    }
}

TEST (ThemeKnob, StaysCircularAndCentredInAnyArea)
{
    struct Case { juce::Rectangle<int> area; float cx, cy, radius; };
    // The radius is half the shorter side less 3, but at least 2: a side of 60 gives 30 - 3 = 27,
    // 40 gives 17, and 7 would give only 0.5. For the 3 x 3 area the centre is expected at 2, not
    // at the geometric middle of 1.5.
    const Case cases[] {
        { { 10, 20, 200, 60 }, 110.0f, 50.0f, 27.0f },  // wide: the shorter side sets the size
        { { 0, 0, 40, 90 }, 20.0f, 45.0f, 17.0f },      // tall
        { { 5, 5, 9, 7 }, 9.5f, 8.5f, 2.0f },           // tiny: the radius never drops below 2
        { { 0, 0, 3, 3 }, 2.0f, 2.0f, 2.0f },           // smaller than the margins
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());
        // The area can start away from the origin, so the slider is sized to reach the area's
        // right and bottom edges.
        Knob k (c.area.getRight(), c.area.getBottom(), "crush");
        const auto drawn = drawKnob (k, c.area, 0.5f);

        // The track ring is stroked 3 wide on the outer radius.
        const auto* ring = findFill (drawn, k.theme.outlineColour.withAlpha (0.85f));
        // A missing layer ends the test here instead of dereferencing null.
        ASSERT_NE (ring, nullptr);
        const auto bounds = ring->path.getBounds();
        EXPECT_NEAR (bounds.getCentreX(), c.cx, 1.0e-3);
        EXPECT_NEAR (bounds.getCentreY(), c.cy, 1.0e-3);
        // Half the stroke lies outside the circle at each edge, so a radius of 27 measures 54 + 3
        // = 57.
        EXPECT_NEAR (bounds.getWidth(), 2.0f * c.radius + 3.0f, 1.0e-3);
        EXPECT_NEAR (bounds.getHeight(), 2.0f * c.radius + 3.0f, 1.0e-3);

        // The shadow sits 1 right and 2 down of the knob.
        const auto* shadow = findFill (drawn, juce::Colours::black.withAlpha (0.17f));
        ASSERT_NE (shadow, nullptr);
        EXPECT_NEAR (shadow->path.getBounds().getCentreX(), c.cx + 1.0f, 1.0e-3);
        EXPECT_NEAR (shadow->path.getBounds().getCentreY(), c.cy + 2.0f, 1.0e-3);
    }
}

TEST (ThemeSliderTextBox, CentredUnsqueezedElevenPixelLabel)
{
    Knob k (96, 96, "zarn", 2);
    // The caller owns the returned label, hence the unique_ptr.
    const std::unique_ptr<juce::Label> label (k.theme.createSliderTextBox (k.component));

    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 11.0f);
    EXPECT_FALSE (label->getFont().isBold());
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
    // A minimum scale of 1 keeps JUCE from squeezing a long value horizontally to make it fit.
    EXPECT_FLOAT_EQ (label->getMinimumHorizontalScale(), 1.0f);
    // The order is top, left, bottom, right, so there are 2 pixels at the sides and none above or
    // below.
    EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (0, 2, 0, 2));

    // Its colours come from the Theme's slider text-box colours.
    EXPECT_EQ (label->findColour (juce::Label::textColourId), k.theme.textColour);
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), k.theme.faceColour);
    EXPECT_EQ (label->findColour (juce::Label::outlineColourId), k.theme.outlineColour.withAlpha (0.7f));
}

TEST (ThemeLinearSlider, TrackValueAndThumb)
{
    // pos is the thumb's centre in pixels, not a slider value. valueRight is where the filled part
    // of the track ends, with -1 for no filled part.
    struct Case { const char* name; float pos; bool enabled; float valueRight; };
    const Case cases[] {
        { "part way",          60.0f,  true,  60.0f },
        { "at the left end",   10.0f,  true,  -1.0f },
        { "left of the track", 4.0f,   true,  -1.0f },
        { "beyond the right",  230.0f, true,  210.0f },
        { "disabled",          60.0f,  false, 60.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        themetest::Themed<juce::Slider> s (220, 60, "trim");
        s.component.setSliderStyle (juce::Slider::LinearVertical); // ignored: always horizontal
        s.component.setEnabled (c.enabled);
        const auto& t = s.theme;

        const auto drawn = record ([&] (juce::Graphics& g)
        {
            s.theme.drawLinearSlider (g, 10, 20, 200, 30, c.pos, 0.0f, 1.0f, juce::Slider::LinearVertical, s.component);
        });

        expectSameDrawing (drawn, record ([&] (juce::Graphics& g)
        {
            g.setColour (t.outlineColour.withAlpha (0.65f));
            // The track is 4 high around the area's middle, 20 + 15 = 35, so it starts at 33.
            g.fillRoundedRectangle ({ 10.0f, 33.0f, 200.0f, 4.0f }, 2.0f);

            if (c.valueRight > 0.0f)
            {
                // Being disabled fades only this part; track and thumb keep their colours.
                g.setColour (t.accentColour.withAlpha (c.enabled ? 1.0f : 0.3f));
                g.fillRoundedRectangle ({ 10.0f, 33.0f, c.valueRight - 10.0f, 4.0f }, 2.0f);
            }

            g.setColour (t.faceHighlightColour);
            // The thumb follows pos even outside the track: at 230 it spans 224 to 236, although
            // the filled part stops at the track's end, 210.
            g.fillEllipse (c.pos - 6.0f, 29.0f, 12.0f, 12.0f);
            g.setColour (t.outlineColour);
            g.drawEllipse (c.pos - 6.0f, 29.0f, 12.0f, 12.0f, 0.9f);
        }));
    }
}

TEST (ThemeKnob, AtDoubleScaleOnlyOffsetsWidthsAndTheFaceInsetGrow)
{
    Knob k (96, 76, "body");
    k.theme.scale = 2.0f;

    // Centre (48, 38), R = 35 as at unit scale; shadow 2 right and 4 down, face radius 35 - 4,
    // inner ring 31 - 2.
    expectSameDrawing (drawKnob (k, { 0, 0, 96, 76 }, 0.5f), record ([&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::black.withAlpha (light.shadowAlpha));
        g.fillEllipse (15.0f, 7.0f, 70.0f, 70.0f);

        // The same proportions with radius 31: 48 - 0.55 x 31 = 30.95 and 48 + 0.7 x 31 = 69.7.
        g.setGradientFill (juce::ColourGradient (light.faceFrom, 30.95f, 7.0f, light.faceTo, 69.7f, 69.0f, false));
        g.fillEllipse (17.0f, 7.0f, 62.0f, 62.0f);

        g.setColour (juce::Colours::white.withAlpha (light.ringAlpha));
        g.drawEllipse (19.0f, 9.0f, 58.0f, 58.0f, 1.4f);

        g.setColour (k.theme.outlineColour.withAlpha (0.85f));
        g.drawEllipse (13.0f, 3.0f, 70.0f, 70.0f, 6.0f);

        juce::Path arc;
        // Radius and angles stay as at unit scale; only the stroke widths double, from 3.3 to 6.6
        // here and from 2 to 4 for the pointer.
        arc.addCentredArc (48.0f, 38.0f, 35.0f, 35.0f, 0.0f, startAngle, 2.0f * pi, true);
        g.setColour (k.theme.accentColour);
        g.strokePath (arc, { 6.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });

        g.setColour (k.theme.textColour);
        g.drawLine (48.0f, 20.5f, 48.0f, 10.35f, 4.0f);
    }));

    const std::unique_ptr<juce::Label> label (k.theme.createSliderTextBox (k.component));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 22.0f);
}

TEST (ThemeLinearSlider, AtDoubleScaleTrackHeightAndThumbGrow)
{
    themetest::Themed<juce::Slider> s (220, 60, "trim");
    s.theme.scale = 2.0f;
    const auto& t = s.theme;

    expectSameDrawing (record ([&] (juce::Graphics& g)
    {
        s.theme.drawLinearSlider (g, 10, 20, 200, 30, 60.0f, 0.0f, 1.0f, juce::Slider::LinearHorizontal, s.component);
    }),
    record ([&] (juce::Graphics& g)
    {
        g.setColour (t.outlineColour.withAlpha (0.65f));
        // A doubled height of 8 around the middle at 35 starts at 31, while the corner radius
        // stays 2.
        g.fillRoundedRectangle ({ 10.0f, 31.0f, 200.0f, 8.0f }, 2.0f);
        g.setColour (t.accentColour);
        g.fillRoundedRectangle ({ 10.0f, 31.0f, 50.0f, 8.0f }, 2.0f);
        g.setColour (t.faceHighlightColour);
        // The thumb's radius grows from 6 to 12, so its box starts at 60 - 12 = 48 and 35 - 12 =
        // 23. Its outline keeps the thickness of 0.9.
        g.fillEllipse (48.0f, 23.0f, 24.0f, 24.0f);
        g.setColour (t.outlineColour);
        g.drawEllipse (48.0f, 23.0f, 24.0f, 24.0f, 0.9f);
    }));
}
