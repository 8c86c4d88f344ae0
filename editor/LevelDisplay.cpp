/*
 * Turns linear peaks into decibels, readout text and plot heights, and draws the history plot and
 * the meters from them. One scale from -60 to 0 dB serves the history points, the grid and the
 * meter bars, so equal levels stand at equal shares of their height. The drawing functions keep no
 * state: the caller owns the histories, the write index and the meter values. Each one tests the
 * clip region or is called from one that does, which keeps partial repaints cheap.
 */
#include "editor/LevelDisplay.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float floorDecibels = -60.0f;

// The dB labels stand in a column left of the plot; text may reach 7 pixels above and below it.
constexpr float labelColumnWidth = 31.0f, labelOverhang = 7.0f;

float toDecibels (float linear) noexcept
{
    return juce::jmax (20.0f * std::log10 (linear), floorDecibels);
}

// Where a level in dB lies between the floor and 0 dB, as a share from 0 to 1.
float decibelFraction (float decibels) noexcept
{
    // For example, -15 dB gives 45 / 60 = 0.75. Levels above 0 dB are held at 1, so a trace or bar
    // cannot leave its area.
    return juce::jlimit (0.0f, 1.0f, (decibels + 60.0f) / 60.0f);
}
} // namespace

float normalisedLevel (float peak) noexcept
{
    // The negated test also sends a value that is not a number to 0.
    if (! (peak > 0.0f))
        return 0.0f;

    return decibelFraction (toDecibels (peak));
}

float displayedDecibels (float meterValue) noexcept
{
    return meterValue > 0.0f ? toDecibels (meterValue) : floorDecibels;
}

juce::String meterReadout (float meterValue)
{
    const auto decibels = displayedDecibels (meterValue);
    // The floor itself reads "-inf", because silence and everything at or below -60 dB share that
    // value.
    return decibels > floorDecibels ? juce::String (decibels, 1) : juce::String ("-inf");
}

float decayedMeter (float meterValue, float peak) noexcept
{
    // A factor of 0.87 is about -1.2 dB per tick, or roughly 36 dB per second at 30 ticks.
    return juce::jmax (0.87f * meterValue, peak);
}

bool historyIsUniform (const LevelHistory& history, float value) noexcept
{
    return std::all_of (history.begin(), history.end(), [value] (float point) { return point == value; });
}

void drawLevelHistory (juce::Graphics& g, juce::Rectangle<float> area, const korvaneui::Theme& theme,
                       const LevelHistory& inHistory, const LevelHistory& outHistory, int writeIndex)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // withLeft() keeps the right edge, so this widens the plot to take in the labels.
    const auto withLabels = area.withLeft (x - labelColumnWidth).expanded (0.0f, labelOverhang);
    if (! g.clipRegionIntersects (withLabels.getSmallestIntegerContainer()))
        return;

    g.setColour (theme.panelColour.darker (0.03f));
    g.fillRect (area);

    const auto labelFont = theme.scaledFont (9.0f, false);

    for (int decibels = -60; decibels <= 0; decibels += 12)
    {
        const auto k = (float) (decibels + 60);
        // At -60 dB k is 0 and the line lies on the bottom edge; at 0 dB k is 60 and it lies on
        // the top edge.
        const auto yLine = (k / -60.0f) * h + (y + h);

        g.setColour (theme.outlineColour.withAlpha (0.35f));
        g.drawHorizontalLine ((int) yLine, x, x + w);

        g.setColour (theme.secondaryTextColour);
        g.setFont (labelFont);
        g.drawText (juce::String (decibels), (int) (x - labelColumnWidth), (int) (yLine - labelOverhang), 23, 14,
                    juce::Justification::centredRight, true);
    }

    for (int j = 1; j <= 5; ++j)
    {
        g.setColour (theme.outlineColour.withAlpha (0.2f));
        g.drawVerticalLine ((int) ((float) j * w / 6.0f + x), y, y + h);
    }

    // Restores the clip region afterwards; otherwise the meters, which lie outside the plot, would
    // be clipped away.
    const juce::Graphics::ScopedSaveState savedState (g);

    if (g.reduceClipRegion (area.toNearestInt()))
    {
        // The input line goes last so that it lies over the output's fill and line.
        drawHistoryTrace (g, area, outHistory, writeIndex, theme.traceColour, true);
        drawHistoryTrace (g, area, inHistory, writeIndex, theme.accentColour, false);
    }
}

void drawHistoryTrace (juce::Graphics& g, juce::Rectangle<float> area, const LevelHistory& history,
                       int writeIndex, juce::Colour colour, bool filled)
{
    jassert (writeIndex >= 0 && writeIndex < historyLength);

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto bottom = y + h;

    juce::Path trace;

    for (int k = 0; k < historyLength; ++k)
    {
        // The slot to be written next holds the oldest point. With writeIndex 5, k = 0 reads slot
        // 5 and k = 119 reads slot 4, the newest.
        const auto value = history[(size_t) ((writeIndex + k) % historyLength)];
        // Dividing by 119 rather than 120 puts the last point exactly on the right edge.
        const auto px = (float) k / (float) (historyLength - 1) * w + x;
        const auto py = bottom - h * value;

        if (k == 0)
            trace.startNewSubPath (px, py);
        else
            trace.lineTo (px, py);
    }

    if (filled)
    {
        // The fill closes a copy, so that the stroke below follows only the curve and not the
        // sides and bottom.
        auto body = trace;
        body.lineTo (x + w, bottom);
        body.lineTo (x, bottom);
        body.closeSubPath();

        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.15f), x, y, colour.withAlpha (0.03f), x, bottom, false));
        g.fillPath (body);
    }

    g.setColour (colour);
    g.strokePath (trace, juce::PathStrokeType (filled ? 1.4f : 1.8f));
}

void drawMeter (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> readoutArea, float meterValue,
                bool isOutput, const korvaneui::Theme& theme)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // One pixel of margin takes in the outline, which is stroked half outside area.
    const auto meterBox = area.expanded (1.0f).getSmallestIntegerContainer();

    const auto meterVisible = g.clipRegionIntersects (meterBox);
    const auto readoutVisible = g.clipRegionIntersects (readoutArea);

    if (! meterVisible && ! readoutVisible)
        return;

    const auto decibels = displayedDecibels (meterValue);

    if (meterVisible)
    {
        g.setColour (theme.faceColour);
        g.fillRoundedRectangle (area, 2.0f);

        g.setColour (theme.outlineColour.withAlpha (0.6f));
        g.drawRoundedRectangle (area, 2.0f, 0.8f);

        const auto bottomColour = isOutput ? theme.traceColour : theme.accentColour;
        const auto topColour = isOutput ? theme.traceColour.interpolatedWith (theme.secondaryTextColour, 0.25f)
                                        : theme.accentLightColour;
        // The gradient spans the whole meter, not the bar, so a given height has the same colour
        // at every level.
        g.setGradientFill (juce::ColourGradient (bottomColour, x, y + h, topColour, x, y, false));

        const auto innerHeight = juce::jmax (h - 6.0f, 0.0f);
        const auto innerWidth = juce::jmax (w - 6.0f, 0.0f);
        // With h = 172 the inner height is 166, and -15 dB fills 0.75 x 166 = 124.5 pixels up from
        // the bottom.
        const auto barHeight = juce::jmin (innerHeight, decibelFraction (decibels) * innerHeight);
        g.fillRoundedRectangle (x + 3.0f, y + 3.0f + innerHeight - barHeight, innerWidth, barHeight, 1.0f);
    }

    if (readoutVisible)
    {
        g.setColour (theme.textColour);
        g.setFont (theme.scaledFont (10.0f, false));
        g.drawText (meterReadout (meterValue), readoutArea, juce::Justification::centred, true);
    }
}
