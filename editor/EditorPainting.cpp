/*
 * Draws the window in two layers. The static one, made by paintBackground(), goes through
 * backgroundCache and is copied from its image when nothing that shapes it has changed. The level
 * history and the two meters are then drawn over it on each paint, from the values that
 * timerCallback() keeps. Both layers use fixed window coordinates, so a shape moved here must
 * still agree with liveArea and with the layout in resized().
 */
#include "editor/MorthZarnEditor.h"

#include "editor/LogoImages.h"

void MorthZarnEditor::paint (juce::Graphics& g)
{
    // Must precede paintStatic(), which spends this allowance when it builds an image under a
    // renderer other than the software one.
    cacheBuildBudget = 1;

    // On a cache hit the lambda does not run. paintBackground() may therefore depend only on the
    // theme, the size and the scale; anything else would stay stale in the image.
    backgroundCache.paintStatic (g, getLocalBounds(), editorTheme.themeIndex,
                                 [this] (juce::Graphics& target) { paintBackground (target); });

    drawLevelHistory (g, liveArea::historyPlot);
    drawMeter (g, liveArea::inputMeter, liveArea::inputReadout, inMeter, false);
    drawMeter (g, liveArea::outputMeter, liveArea::outputReadout, outMeter, true);
}

void MorthZarnEditor::paintBackground (juce::Graphics& g)
{
    const auto& theme = editorTheme;

    // Sets the font but not the colour: each text takes the colour set last, so the order of the
    // setColour calls below matters.
    const auto text = [&g, &theme] (const juce::String& content, juce::Rectangle<int> box, float height, bool bold,
                                    juce::Justification justification)
    {
        g.setFont (theme.scaledFont (height, bold));
        g.drawText (content, box, justification, true);
    };

    // Covers every pixel first, because the editor declares itself opaque.
    g.fillAll (theme.backgroundColour);

    theme.drawPanel (g, { 10.0f, 10.0f, 900.0f, 52.0f });
    g.setColour (theme.accentColour);
    g.drawVerticalLine (27, 22.0f, 50.0f);
    drawLogo (g, { 39.0f, 8.0f, 136.0f, 54.0f }, theme.textColour, theme.accentColour);
    g.setColour (theme.textColour);
    text ("ZARN", { 198, 17, 114, 24 }, 18.0f, true, juce::Justification::centredLeft);
    g.setColour (theme.secondaryTextColour);
    text ("VOCALS & MORE", { 198, 40, 175, 13 }, 9.0f, false, juce::Justification::centredLeft);

    theme.drawPanel (g, { 10.0f, 73.0f, 900.0f, 305.0f });
    g.setColour (theme.outlineColour.withAlpha (0.55f));
    g.drawVerticalLine (312, 90.0f, 360.0f);
    g.setColour (theme.secondaryTextColour);
    text ("LEVEL HISTORY", { 348, 94, 170, 20 }, 10.0f, true, juce::Justification::centredLeft);
    g.setColour (theme.accentColour);
    g.fillRect (665, 101, 14, 2);
    text ("IN", { 684, 94, 25, 18 }, 9.0f, false, juce::Justification::centredLeft);
    g.setColour (theme.traceColour);
    g.fillRect (712, 101, 14, 2);
    text ("OUT", { 731, 94, 30, 18 }, 9.0f, false, juce::Justification::centredLeft);
    g.setColour (theme.accentColour);
    text ("IN", { 778, 96, 44, 18 }, 10.0f, true, juce::Justification::centred);
    g.setColour (theme.traceColour);
    text ("OUT", { 836, 96, 44, 18 }, 10.0f, true, juce::Justification::centred);

    const juce::Rectangle<float> slogan { 338.0f, 330.0f, 425.0f, 26.0f };
    g.setColour (theme.faceColour);
    g.fillRoundedRectangle (slogan, 3.0f);
    g.setColour (theme.outlineColour.withAlpha (0.7f));
    g.drawRoundedRectangle (slogan, 3.0f, 0.8f);
    g.setColour (theme.secondaryTextColour);
    text ("COMPRESS  /  DISTORT  /  KEEP THE WORDS", { 348, 330, 402, 26 }, 10.0f, false,
          juce::Justification::centredLeft);

    theme.drawPanel (g, { 10.0f, 389.0f, 900.0f, 143.0f });
    g.setColour (theme.outlineColour.withAlpha (0.5f));

    // Each divider lies midway between two knob columns: the first column ends at 28 + 160 = 188,
    // the next starts at 204, and 196 is halfway.
    for (const auto x : { 196, 372, 548, 724 })
        g.drawVerticalLine (x, 405.0f, 515.0f);

    g.setColour (theme.secondaryTextColour);
    text (juce::String ("KORVANE ZARN ") + JucePlugin_VersionString + "  /  4x OS", { 24, 535, 223, 20 }, 9.0f,
          false, juce::Justification::centredLeft);
}

// The leading :: is needed, since the member's own name hides the free function.
void MorthZarnEditor::drawLevelHistory (juce::Graphics& g, juce::Rectangle<float> area)
{
    ::drawLevelHistory (g, area, editorTheme, inHistory, outHistory, historyWriteIndex);
}

void MorthZarnEditor::drawMeter (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> readoutArea,
                                 float level, bool isOutput)
{
    ::drawMeter (g, area, readoutArea, level, isOutput, editorTheme);
}
