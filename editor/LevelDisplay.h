#pragma once

#include "theme/Theme.h"

#include <array>

// The live layer of the editor: the level-history plot and the two peak meters.
inline constexpr int historyLength = 120;
using LevelHistory = std::array<float, historyLength>;

// Where the live layer lies in the window. The readouts share one row under the meters, each
// centred on its meter; bounds, the rectangle the timer repaints, holds all of them and the
// plot's label column.
namespace liveArea
{
inline const juce::Rectangle<float> historyPlot { 348.0f, 132.0f, 408.0f, 172.0f };
inline const juce::Rectangle<float> inputMeter { 791.0f, 132.0f, 17.0f, 172.0f };
inline const juce::Rectangle<float> outputMeter { 850.0f, 132.0f, 17.0f, 172.0f };
inline const juce::Rectangle<int> inputReadout { 775, 309, 49, 19 };
inline const juce::Rectangle<int> outputReadout { 834, 309, 49, 19 };
inline const juce::Rectangle<int> bounds { 315, 121, 574, 209 };
} // namespace liveArea

// n(p): 0 for a peak that is not above 0, else (max (20 log10 p, -60) + 60) / 60 within 0..1.
float normalisedLevel (float peak) noexcept;

// D(m): max (20 log10 m, -60) for m above 0, else -60.
float displayedDecibels (float meterValue) noexcept;

// The meter's readout: D(m) with one decimal place above -60 dB, else "-inf".
juce::String meterReadout (float meterValue);

// The meter after one tick: the decayed value, or the new peak when that is larger.
float decayedMeter (float meterValue, float peak) noexcept;

// True when every point of the history equals value exactly.
bool historyIsUniform (const LevelHistory& history, float value) noexcept;

// The plot's background, dB grid with labels and both traces into area, oldest point at
// writeIndex. Draws nothing when the plot and its label column miss the painted area.
void drawLevelHistory (juce::Graphics& g, juce::Rectangle<float> area, const korvaneui::Theme& theme,
                       const LevelHistory& inHistory, const LevelHistory& outHistory, int writeIndex);

// One trace of 120 points across area, filled with a fading gradient below it when filled.
void drawHistoryTrace (juce::Graphics& g, juce::Rectangle<float> area, const LevelHistory& history,
                       int writeIndex, juce::Colour colour, bool filled);

// One meter in area with its bar for meterValue, and its readout in readoutArea.
void drawMeter (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> readoutArea, float meterValue,
                bool isOutput, const korvaneui::Theme& theme);
