#pragma once

#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace zarnrender
{

/** Peak and RMS over every sample of every channel added so far. */
class SignalLevels
{
public:
    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    /** Both in dBFS; -inf for silence or no samples. */
    double getPeakDecibels() const noexcept;
    double getRmsDecibels() const noexcept;

private:
    double peak = 0.0;
    double sumOfSquares = 0.0;
    juce::int64 count = 0;
};

struct RenderReport
{
    juce::String pluginName, vendor, version;
    juce::String presetName;              // empty when no preset was asked for
    int latencySamples = 0;
    juce::int64 tailSamples = 0;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 inputLength = 0;
    juce::int64 outputLength = 0;
    SignalLevels inputLevels, outputLevels;
};

struct RenderResult
{
    bool succeeded = false;
    RenderReport report;
    juce::String error;                   // one line, when it failed
    int exitCode = 0;
};

/** Called after each block with the fraction done and the length of the whole render in seconds,
    on the thread that renders. */
using ProgressCallback = std::function<void (double fraction, double totalSeconds)>;

/** Loads the bundle, renders the input file through it and writes the output file. Needs the JUCE
    message manager of the calling thread (a ScopedJuceInitialiser_GUI). */
RenderResult render (const RenderOptions& options, const ProgressCallback& progress);

} // namespace zarnrender
