/*
 * Checks the editor's level history plot and its two peak meters, from the arithmetic to the
 * finished drawing. The plain tests feed peaks to the scale, decay and history functions and
 * compare the results with numbers worked out by hand. The drawing tests run a draw function
 * through record and compare the resulting list of operations with a second recording of explicit
 * JUCE calls, or with chosen coordinates and colours. Peaks and meter values are linear gains,
 * while history points are already scaled to 0 to 1 over 60 dB. The expected pixels hold only for
 * the current liveArea rectangles.
 */
#include "editor/LevelDisplay.h"
#include "tests/theme/RecordingContext.h"
#include "theme/FontOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using themetest::Drawing;
using themetest::DrawOp;
using themetest::expectSameDrawing;
using themetest::record;

namespace
{
// The editor's plot and meter areas; the drawing worked out below is for these.
const auto& plotArea = liveArea::historyPlot;
const auto& inMeterArea = liveArea::inputMeter;
const auto& outMeterArea = liveArea::outputMeter;

// One distinct opaque colour per role, and the derived colours worked out by hand.
namespace palette
{
// The roles must keep different colours, because some tests tell a trace from a label or grid line
// by colour alone.
const juce::Colour panel (0xffd0c8c0), face (0xffe8e4e0), outline (0xff605850), text (0xff202020),
                   secondaryText (0xff808080), accent (0xffc02040), accentLight (0xffff8090), trace (0xff2040c0);

// Red, for example: 0xd0 is 208, and 208 / 1.03 = 201.9, cut to 201 or 0xc9.
const juce::Colour plotBackground (0xffc9c2ba);  // panel with each component / 1.03, truncated
const juce::Colour gridLine (0x59605850);        // outline at alpha 0.35 (89)
const juce::Colour verticalLine (0x33605850);    // outline at alpha 0.2 (51)
const juce::Colour meterOutline (0x99605850);    // outline at alpha 0.6 (153)
// Per component: 32 + 96 / 4 = 56, 64 + 64 / 4 = 80 and 192 - 64 / 4 = 176, which are 0x38, 0x50
// and 0xb0.
const juce::Colour outputBarTop (0xff3850b0);    // trace a quarter of the way to secondary text
const juce::Colour traceFillTop (0x262040c0);    // trace at alpha 0.15 (38)
// Alpha is rounded, not truncated: 0.03 * 255 = 7.65 becomes 8, while 0.15 * 255 = 38.25 becomes
// 38.
const juce::Colour traceFillBottom (0x082040c0); // trace at alpha 0.03 (8)
} // namespace palette

// Googletest builds a new fixture for each test, so a change to the theme in one test cannot reach
// another.
class LevelDisplay : public ::testing::Test
{
protected:
    LevelDisplay()
    {
        theme.panelColour = palette::panel;
        theme.faceColour = palette::face;
        theme.outlineColour = palette::outline;
        theme.textColour = palette::text;
        theme.secondaryTextColour = palette::secondaryText;
        theme.accentColour = palette::accent;
        theme.accentLightColour = palette::accentLight;
        theme.traceColour = palette::trace;
    }

    korvaneui::Theme theme;
};

// A history whose point k (0 oldest) is pointValue (k), laid into the ring from writeIndex on.
LevelHistory ring (int writeIndex, const std::function<float (int)>& pointValue)
{
    LevelHistory history {};
    // The modulo wraps at the end of the array: from writeIndex 37, point 82 lands in slot 119,
    // point 83 in slot 0, and the newest, point 119, in slot 36.
    for (int k = 0; k < historyLength; ++k)
        history[(size_t) ((writeIndex + k) % historyLength)] = pointValue (k);
    return history;
}

// While all slots are equal the trace is a level line whatever the write index, so callers can
// pass 0 for it.
LevelHistory uniform (float value)
{
    LevelHistory history;
    history.fill (value);
    return history;
}

// The 120 points of a trace in the editor's plot: x steps 408 / 119 from 348, y falls 172 per unit.
juce::Path plotTrace (const std::function<float (int)>& pointValue)
{
    juce::Path p;
    for (int k = 0; k < historyLength; ++k)
    {
        // Multiplying by k before dividing makes the last point exact: 408 * 119 / 119 is 408, so
        // the trace ends at x 756.
        const juce::Point<float> point (348.0f + 408.0f * (float) k / 119.0f, 304.0f - 172.0f * pointValue (k));
        if (k == 0)
            p.startNewSubPath (point);
        else
            p.lineTo (point);
    }
    return p;
}

// Meant for paths of straight lines. The closing element adds no point, so a closed trace fill
// yields its 120 points plus two bottom corners.
std::vector<juce::Point<float>> pathPoints (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);
    return points;
}

// A thousandth of a pixel leaves room for float rounding in steps such as 408 / 119, yet still
// catches a point shifted by a visible amount.
void expectNearPoint (juce::Point<float> actual, juce::Point<float> expected)
{
    EXPECT_NEAR (actual.x, expected.x, 1.0e-3f) << "point " << actual.toString() << ", expected " << expected.toString();
    EXPECT_NEAR (actual.y, expected.y, 1.0e-3f) << "point " << actual.toString() << ", expected " << expected.toString();
}

void expectNearRectangle (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f) << actual.toString() << ", expected " << expected.toString();
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f) << actual.toString() << ", expected " << expected.toString();
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-3f) << actual.toString() << ", expected " << expected.toString();
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-3f) << actual.toString() << ", expected " << expected.toString();
}

// For tests that care whether shapes or text were drawn at all, not how many or in what order. An
// empty drawing gives false.
bool hasKind (const Drawing& d, DrawOp::Kind kind)
{
    for (const auto& op : d)
        if (op.kind == kind)
            return true;
    return false;
}

// The editor's timer step for one history and its meter.
struct Channel
{
    // The history stores the level of the raw peak, not of the decayed meter, so after a burst the
    // plot drops at once while the meter is still falling. Once the index has advanced it names
    // the oldest slot, which is where a trace has to start.
    void tick (float peak)
    {
        meter = decayedMeter (meter, peak);
        history[(size_t) writeIndex] = normalisedLevel (peak);
        writeIndex = (writeIndex + 1) % historyLength;
    }

    // Zeros stand for silence here, since normalisedLevel gives 0 for a peak at or below -60 dB.
    LevelHistory history {};
    float meter = 0.0f;
    int writeIndex = 0;
};
} // namespace

TEST (LevelScale, NormalisedLevelAndDisplayedDecibelsOfAPeak)
{
    struct Case { float peak, level, decibels; };
    // The level is (dB + 60) / 60, held between 0 and 1: a peak of 0.5 is -6.0206 dB, and 53.9794
    // / 60 = 0.899657. Both results share the floor at -60 dB, but only the level has a ceiling.
    const Case cases[] {
        { 0.0f, 0.0f, -60.0f },
        { -0.5f, 0.0f, -60.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, -60.0f },  // not above 0: silence
        { 0.0005f, 0.0f, -60.0f },                                  // -66 dB, held at the floor
        { 0.001f, 0.0f, -60.0f },
        { 0.1f, 0.666667f, -20.0f },
        { 0.5f, 0.899657f, -6.0206f },
        { 1.0f, 1.0f, 0.0f },
        { 2.0f, 1.0f, 6.0206f },                                    // above full scale: level 1, dB kept
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("peak " + std::to_string (c.peak));
        EXPECT_NEAR (normalisedLevel (c.peak), c.level, 5.0e-5f);
        EXPECT_NEAR (displayedDecibels (c.peak), c.decibels, 1.0e-4f);
    }

    // The table allows a small error, but the ends of the scale must be exact: later tests compare
    // decibels with -60 and 0 by equality.
    EXPECT_EQ (normalisedLevel (1.0f), 1.0f);
    EXPECT_EQ (displayedDecibels (0.0f), -60.0f);
}

TEST (LevelScale, ReadoutHasOneDecimalAboveTheFloorElseMinusInf)
{
    struct Case { float meter; const char* text; };
    // The number is the decibel value rounded to one decimal. The change to -inf comes at the
    // floor itself: 0.00101 is -59.91 dB and keeps its number, 0.001 is -60 dB and does not.
    const Case cases[] {
        { 1.0f, "0.0" },
        { 0.5f, "-6.0" },
        { 2.0f, "6.0" },       // no plus sign
        { 0.3f, "-10.5" },     // -10.4576 dB
        { 0.00101f, "-59.9" }, // just above the floor still shows a number
        { 0.001f, "-inf" },
        { 0.0005f, "-inf" },
        { 0.0f, "-inf" },
        { -1.0f, "-inf" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (meterReadout (c.meter), juce::String (c.text)) << "meter " << c.meter;
}

TEST (LevelMeterDecay, DecaysBy087OrJumpsToALargerPeak)
{
    struct Case { float meter, peak, result; };
    // The result is the larger of 0.87 * meter and the peak. A meter at 0.5 decays to 0.435, so a
    // peak of 0.4 loses, 0.6 wins, and an equal peak of 0.5 holds the meter where it is.
    const Case cases[] {
        { 1.0f, 0.0f, 0.87f },
        { 0.5f, 0.4f, 0.435f },
        { 0.5f, 0.6f, 0.6f },
        { 0.5f, 0.5f, 0.5f },
        { 0.0f, 0.0f, 0.0f },
        { 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.435f },  // NaN is not larger
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (decayedMeter (c.meter, c.peak), c.result) << "meter " << c.meter << " peak " << c.peak;
}

TEST (LevelMeterDecay, FullScaleBurstFallsAbout121DecibelsPerTickAndReachesTheFloorAfter50)
{
    Channel channel;
    channel.tick (1.0f);
    // The rise is immediate: one tick takes the meter from 0 to the full peak.
    EXPECT_EQ (displayedDecibels (channel.meter), 0.0f);
    EXPECT_EQ (channel.history[0], 1.0f);

    // 20 log10 (0.87) = -1.20961 dB per tick; 60 / 1.20961 = 49.6 ticks to the floor.
    for (int tick = 1; tick <= 49; ++tick)
    {
        // Silent ticks leave only the decay, and as each starts from the previous result, this
        // also checks that rounding does not build up.
        channel.tick (0.0f);
        EXPECT_NEAR (displayedDecibels (channel.meter), -1.20961f * (float) tick, 1.0e-3f) << "tick " << tick;
    }

    EXPECT_GT (displayedDecibels (channel.meter), -60.0f);
    // After 49 ticks the meter is at -59.27 dB, shown as -59.3. The next tick would give -60.48
    // dB, so it is held at -60 and reads -inf.
    EXPECT_EQ (meterReadout (channel.meter), "-59.3");
    channel.tick (0.0f);
    EXPECT_EQ (displayedDecibels (channel.meter), -60.0f);
    EXPECT_EQ (meterReadout (channel.meter), "-inf");
}

TEST (LevelHistoryTicks, SteadyPeakFillsEveryPointAfter120TicksAndHoldsTheMeter)
{
    Channel channel;

    for (int tick = 1; tick <= 119; ++tick)
        channel.tick (0.5f);

    // The peak of 0.5 beats the decayed 0.435 on every tick, so the meter does not sag. Slots 0 to
    // 118 are written by now and slot 119 still has its initial 0, which alone makes the history
    // non-uniform.
    EXPECT_EQ (channel.meter, 0.5f);
    EXPECT_EQ (channel.history[119], 0.0f);
    EXPECT_FALSE (historyIsUniform (channel.history, normalisedLevel (0.5f)));

    channel.tick (0.5f);
    // The 120th tick fills the last slot and wraps the index, so the next tick would overwrite the
    // oldest point.
    EXPECT_EQ (channel.writeIndex, 0);
    EXPECT_EQ (channel.meter, 0.5f);
    for (const auto point : channel.history)
        EXPECT_NEAR (point, 0.8997f, 5.0e-5f);
    // The comparison is exact and succeeds because the points came from the same function with the
    // same peak. The rounded 0.8997 would not match.
    EXPECT_TRUE (historyIsUniform (channel.history, normalisedLevel (0.5f)));
}

TEST (LevelHistoryTicks, UniformMeansEveryPointExactlyEqual)
{
    EXPECT_TRUE (historyIsUniform (LevelHistory {}, 0.0f));
    EXPECT_FALSE (historyIsUniform (LevelHistory {}, 0.5f));

    // The first, a middle and the last slot catch a loop that starts late or stops early.
    // nextafter gives the smallest float above 0.5, so a comparison with any tolerance would fail
    // here.
    for (const size_t slot : { size_t { 0 }, size_t { 57 }, size_t { 119 } })
    {
        auto history = uniform (0.5f);
        history[slot] = std::nextafter (0.5f, 1.0f);
        EXPECT_FALSE (historyIsUniform (history, 0.5f)) << "slot " << slot;
    }
}

TEST_F (LevelDisplay, PlotDrawsBackgroundGridLabelsAndBothTracesOldestOnTheLeft)
{
    // Oldest point at slot 37: the output rises from 0 to 1, the input falls from 1 to 0.
    const auto rising = [] (int k) { return (float) k / 119.0f; };
    const auto falling = [] (int k) { return 1.0f - (float) k / 119.0f; };
    // Starting at slot 37 exposes a trace read from slot 0, which would break in mid-ramp. The
    // opposite slopes expose swapped input and output.
    const auto outHistory = ring (37, rising), inHistory = ring (37, falling);

    const auto drawn = record ([&] (juce::Graphics& g)
    {
        drawLevelHistory (g, plotArea, theme, inHistory, outHistory, 37);
    });

    const auto expected = record ([&] (juce::Graphics& g)
    {
        g.setColour (palette::plotBackground);
        g.fillRect (plotArea);

        struct Row { const char* label; int lineY, labelY; };
        // Rows are 172 / 5 = 34.4 pixels apart with the fraction cut off: -48 dB falls at 304 -
        // 34.4 = 269.6 and is drawn at 269. A label box is 14 high and starts 7 above its line,
        // which centres the text on it.
        const Row rows[] { { "-60", 304, 297 }, { "-48", 269, 262 }, { "-36", 235, 228 },
                           { "-24", 200, 193 }, { "-12", 166, 159 }, { "0", 132, 125 } };

        for (const auto& row : rows)
        {
            g.setColour (palette::gridLine);
            g.fillRect (juce::Rectangle<float> (348.0f, (float) row.lineY, 408.0f, 1.0f));
            g.setColour (palette::secondaryText);
            g.setFont (korvaneui::makeFont (9.0f));
            g.drawText (row.label, 317, row.labelY, 23, 14, juce::Justification::centredRight, true);
        }

        // Six columns of 408 / 6 = 68 pixels; the left and right edges of the plot get no line.
        for (const int x : { 416, 484, 552, 620, 688 })
        {
            g.setColour (palette::verticalLine);
            g.fillRect (juce::Rectangle<float> ((float) x, 132.0f, 1.0f, 172.0f));
        }

        // The clip must follow the labels, which lie left of the plot at x 317 to 340 and would be
        // cut away. It also trims strokes at the edges: at level 1 the 1.8 pixel input line would
        // reach 0.9 above y 132.
        g.reduceClipRegion (plotArea.toNearestInt());

        const auto output = plotTrace (rising);
        // The fill closes a copy, because the stroke needs the open line. Stroking the closed body
        // would also outline its sides and bottom.
        auto body = output;
        body.lineTo (756.0f, 304.0f);
        body.lineTo (348.0f, 304.0f);
        body.closeSubPath();
        g.setGradientFill (juce::ColourGradient (palette::traceFillTop, 348.0f, 132.0f,
                                                 palette::traceFillBottom, 348.0f, 304.0f, false));
        g.fillPath (body);
        g.setColour (palette::trace);
        g.strokePath (output, juce::PathStrokeType (1.4f));

        // The input comes last so that it covers the output where they cross, and it has no fill
        // that would tint the output trace.
        g.setColour (palette::accent);
        g.strokePath (plotTrace (falling), juce::PathStrokeType (1.8f));
    });

    expectSameDrawing (drawn, expected);
}

TEST_F (LevelDisplay, TraceRunsFromOldestToNewestAndItsFillClosesAlongTheBottom)
{
    // Oldest point 0.25 at slot 5, newest 1.0 at slot 4, all others 0.5.
    auto history = uniform (0.5f);
    // With the write index at 5, slot 5 is the left end and slot 4 the right. Different end values
    // show up a trace that is reversed or not rotated.
    history[5] = 0.25f;
    history[4] = 1.0f;

    for (const bool filled : { true, false })
    {
        SCOPED_TRACE (filled ? "filled" : "line");
        const auto drawn = record ([&] (juce::Graphics& g)
        {
            drawHistoryTrace (g, plotArea, history, 5, palette::trace, filled);
        });
        // This has to stop the test on failure, because front and back need a non-empty list. The
        // fill comes first, so the line lies over it.
        ASSERT_EQ (drawn.size(), filled ? 2u : 1u);

        const auto& line = drawn.back();
        EXPECT_FALSE (line.fill.isGradient());
        EXPECT_EQ (line.fill.colour, palette::trace);

        if (! filled)
            continue;

        const auto& fill = drawn.front();
        ASSERT_TRUE (fill.fill.isGradient());
        const auto& gradient = *fill.fill.gradient;
        // The gradient spans the full height of the plot, not the height of the trace, so the tint
        // at a given y does not depend on the history.
        EXPECT_EQ (gradient.point1, juce::Point<float> (348.0f, 132.0f));
        EXPECT_EQ (gradient.point2, juce::Point<float> (348.0f, 304.0f));
        EXPECT_EQ (gradient.getColour (0), palette::traceFillTop);
        EXPECT_EQ (gradient.getColour (1), palette::traceFillBottom);

        const auto points = pathPoints (fill.path);
        ASSERT_EQ (points.size(), 122u);
        // With y = 304 - 172 * level, 0.25 gives 261, 0.5 gives 218 and 1.0 gives 132. Points 120
        // and 121 are the bottom right and bottom left corners.
        expectNearPoint (points[0], { 348.0f, 261.0f });
        expectNearPoint (points[1], { 351.4286f, 218.0f });
        expectNearPoint (points[118], { 752.5714f, 218.0f });
        expectNearPoint (points[119], { 756.0f, 132.0f });
        expectNearPoint (points[120], { 756.0f, 304.0f });
        expectNearPoint (points[121], { 348.0f, 304.0f });
        EXPECT_TRUE (fill.path.isUsingNonZeroWinding());
    }
}

TEST_F (LevelDisplay, OutputLineIsThinnerThanTheInputLineAndTheInputLiesOnTop)
{
    const auto drawn = record ([&] (juce::Graphics& g)
    {
        drawLevelHistory (g, plotArea, theme, uniform (0.25f), uniform (0.5f), 0);
    });
    ASSERT_GE (drawn.size(), 3u);

    // Butt caps and no joints on a level line: the stroke is the line's length by its thickness.
    const auto& outputLine = drawn[drawn.size() - 2];
    EXPECT_EQ (outputLine.fill.colour, palette::trace);
    // Level 0.5 lies at y 304 - 86 = 218, and half of 1.4 above that is 217.3. For the input,
    // level 0.25 lies at 261, less 0.9 is 260.1.
    expectNearRectangle (outputLine.path.getBounds(), { 348.0f, 217.3f, 408.0f, 1.4f });

    const auto& inputLine = drawn.back();
    EXPECT_EQ (inputLine.fill.colour, palette::accent);
    expectNearRectangle (inputLine.path.getBounds(), { 348.0f, 260.1f, 408.0f, 1.8f });
    EXPECT_EQ (inputLine.clip, plotArea.toNearestInt());
}

TEST_F (LevelDisplay, PlotDrawsOnlyWhenThePaintedAreaMeetsThePlotWithItsLabelColumn)
{
    // The plot with its labels reaches from x 317 to 756 and from y 125 to 311.
    struct Case { juce::Rectangle<int> painted; bool draws; };
    // The pairs sit one pixel apart at each edge: paint that ends at x 317 only touches the labels
    // and draws nothing, while 318 overlaps one column. The bottom edge comes from the lowest
    // label, 297 + 14 = 311.
    const Case cases[] {
        { { 0, 0, 317, 1000 }, false }, { { 0, 0, 318, 1000 }, true },
        { { 0, 0, 1000, 125 }, false }, { { 0, 0, 1000, 126 }, true },
        { { 0, 311, 1000, 100 }, false }, { { 0, 310, 1000, 100 }, true },
        { { 756, 0, 100, 1000 }, false }, { { 755, 0, 100, 1000 }, true },
        { { 789, 121, 100, 209 }, false },  // the meters only
    };

    for (const auto& c : cases)
    {
        const auto drawn = record ([&] (juce::Graphics& g)
        {
            drawLevelHistory (g, plotArea, theme, uniform (0.5f), uniform (0.5f), 0);
        }, c.painted);
        EXPECT_EQ (! drawn.empty(), c.draws) << "painted " << c.painted.toString();
    }
}

TEST_F (LevelDisplay, LabelColumnAloneGetsNoTraces)
{
    const auto drawn = record ([&] (juce::Graphics& g)
    {
        drawLevelHistory (g, plotArea, theme, uniform (0.5f), uniform (0.5f), 0);
    }, { 317, 125, 31, 186 });

    // Without this check the loop below would pass on an empty drawing.
    ASSERT_FALSE (drawn.empty());
    EXPECT_TRUE (hasKind (drawn, DrawOp::Kind::glyph));

    for (const auto& op : drawn)
    {
        EXPECT_FALSE (op.fill.isGradient());
        EXPECT_NE (op.fill.colour, palette::trace);
        EXPECT_NE (op.fill.colour, palette::accent);
    }
}

TEST_F (LevelDisplay, MeterDrawsFaceOutlineGradientBarAndReadout)
{
    struct Case
    {
        juce::Rectangle<float> area;
        juce::Rectangle<int> readoutBox;
        float meter;
        bool isOutput;
        juce::Colour barBottom, barTop;
        float barTop_y, barHeight;
        const char* readout;
    };

    // The bar is inset 3 pixels at top and bottom, so 172 becomes 166. Then 0.899657 * 166 =
    // 149.343, and the top is 301 - 149.343 = 151.657.
    const Case cases[] {
        // -6.0206 dB: 0.899657 of the inner 166 pixels.
        { inMeterArea, liveArea::inputReadout, 0.5f, false, palette::accent, palette::accentLight, 151.657f, 149.343f,
          "-6.0" },
        { outMeterArea, liveArea::outputReadout, 0.0f, true, palette::trace, palette::outputBarTop, 301.0f, 0.0f,
          "-inf" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.isOutput ? "output" : "input");
        const auto drawn = record ([&] (juce::Graphics& g)
                                   { drawMeter (g, c.area, c.readoutBox, c.meter, c.isOutput, theme); });

        const auto expected = record ([&] (juce::Graphics& g)
        {
            const auto x = c.area.getX();
            g.setColour (palette::face);
            g.fillRoundedRectangle (c.area, 2.0f);
            g.setColour (palette::meterOutline);
            g.drawRoundedRectangle (c.area, 2.0f, 0.8f);
            // The gradient runs over the whole meter, from 304 to 132, not over the bar. A colour
            // therefore belongs to a level, and a low bar shows only the lower shades.
            g.setGradientFill (juce::ColourGradient (c.barBottom, x, 304.0f, c.barTop, x, 132.0f, false));
            g.fillRoundedRectangle (x + 3.0f, c.barTop_y, 11.0f, c.barHeight, 1.0f);
            g.setColour (palette::text);
            g.setFont (korvaneui::makeFont (10.0f));
            g.drawText (c.readout, c.readoutBox, juce::Justification::centred, true);
        });

        expectSameDrawing (drawn, expected);
    }
}

TEST_F (LevelDisplay, MeterBarGrowsUpFromTheInnerBottomWithTheDecibels)
{
    // Inner area: x 794, width 11, from y 135 down to 301 (166 high).
    struct Case { float meter, barHeight; };
    const Case cases[] {
        { 1.0f, 166.0f },
        { 2.0f, 166.0f },      // above 0 dB the bar stays full
        { 0.1f, 110.6667f },   // -20 dB: two thirds
        { 0.5f, 149.3431f },
        { 0.001f, 0.0f },
        { 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("meter " + std::to_string (c.meter));
        const auto drawn = record ([&] (juce::Graphics& g)
                                   { drawMeter (g, inMeterArea, liveArea::inputReadout, c.meter, false, theme); });

        // The bar is found by its gradient, as face, outline and text have plain colours. A silent
        // meter must still record it with height 0, or the assertion below fails.
        const DrawOp* bar = nullptr;
        for (const auto& op : drawn)
            if (op.fill.isGradient())
                bar = &op;

        ASSERT_NE (bar, nullptr);
        expectNearRectangle (bar->path.getBounds(), { 794.0f, 301.0f - c.barHeight, 11.0f, c.barHeight });
    }
}

TEST_F (LevelDisplay, MeterDrawsOnlyThePartsThatMeetThePaintedArea)
{
    // Input meter box (790, 131, 19, 174), readout box (775, 309, 49, 19).
    struct Case { juce::Rectangle<int> painted; bool meter, readout; };
    // The meter box is the meter's area grown by 1 pixel on each side, which covers the outline:
    // its 0.8 stroke reaches 0.4 outside. Right and bottom edges are exclusive, so column 808 is
    // the last of the meter (790 + 19 = 809), and paint from 809 on meets only the wider readout.
    const Case cases[] {
        { { 0, 0, 1000, 1000 }, true, true },
        { { 0, 0, 1000, 131 }, false, false },
        { { 0, 0, 1000, 132 }, true, false },
        { { 0, 304, 1000, 1 }, true, false },
        { { 0, 305, 1000, 4 }, false, false },  // the gap between meter and readout
        { { 0, 309, 1000, 19 }, false, true },  // the readout row only
        { { 0, 328, 1000, 100 }, false, false },
        { { 0, 0, 775, 1000 }, false, false },
        { { 0, 0, 776, 1000 }, false, true },
        { { 808, 0, 1, 305 }, true, false },
        { { 809, 0, 100, 1000 }, false, true },
        { { 824, 0, 100, 1000 }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("painted " + c.painted.toString().toStdString());
        const auto drawn = record ([&] (juce::Graphics& g)
                                   { drawMeter (g, inMeterArea, liveArea::inputReadout, 1.0f, false, theme); },
                                   c.painted);
        // Text is recorded as glyphs and not as fills, so the two kinds tell the meter and the
        // readout apart.
        EXPECT_EQ (hasKind (drawn, DrawOp::Kind::fill), c.meter);
        EXPECT_EQ (hasKind (drawn, DrawOp::Kind::glyph), c.readout);
    }
}
