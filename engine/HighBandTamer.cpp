#include "engine/HighBandTamer.h"

#include "engine/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPiTimesSplitHz = 40840.704496667313; // 2 pi x 6500 Hz
constexpr float powerThreshold = 0.0144f;                // 0.12 squared
constexpr float gainNumerator = 0.0288f;                 // twice the threshold: gain 1 at the threshold
constexpr float gainFloor = 0.5f;
constexpr double snapBound = 0.99999999;
} // namespace

void HighBandTamer::prepare (double oversampledRate) noexcept
{
    lowpassCoeff = (float) (1.0 - std::exp (-twoPiTimesSplitHz / oversampledRate));
    envelopeCoeff = (float) (1.0 - std::exp (-1.0 / (0.0006 * oversampledRate)));
    attackCoeff = (float) std::exp (-1.0 / (0.00015 * oversampledRate));
    releaseCoeff = (float) std::exp (-1.0 / (0.025 * oversampledRate));

    reset();
}

void HighBandTamer::reset() noexcept
{
    lowpassState[0] = 0.0f;
    lowpassState[1] = 0.0f;
    envelope = 0.0f;
    gain = 1.0;
}

template <int numChannels>
void HighBandTamer::processChannels (float* const* channels, int numSamples) noexcept
{
    // The state and coefficients live in locals for the loop: the output stores could otherwise
    // alias them and force them through memory on every sample.
    float lowpass[2] { lowpassState[0], lowpassState[1] };
    auto level = envelope;
    auto smoothed = gain;
    const auto lowpassK = lowpassCoeff;
    const auto envelopeK = envelopeCoeff;
    const auto attackK = (double) attackCoeff;
    const auto releaseK = (double) releaseCoeff;

    for (int i = 0; i < numSamples; ++i)
    {
        float input[2] { 0.0f, 0.0f };
        float highBand[2] { 0.0f, 0.0f };
        auto power = 0.0f;

        for (int j = 0; j < numChannels; ++j)
        {
            input[j] = sanitiseSample (channels[j][i]);
            lowpass[j] += (input[j] - lowpass[j]) * lowpassK;
            highBand[j] = input[j] - lowpass[j];
            power = j == 0 ? highBand[j] * highBand[j] : std::max (power, highBand[j] * highBand[j]);
        }

        level += (power - level) * envelopeK;

        auto staticGain = 1.0f;

        if (level > powerThreshold)
            staticGain = std::max (gainNumerator / (level + powerThreshold), gainFloor);

        const auto target = (double) staticGain;
        const auto k = smoothed > target ? attackK : releaseK;
        smoothed = (smoothed - target) * k + target;

        if (staticGain == 1.0f && smoothed > snapBound)
            smoothed = 1.0;

        // While the gain is exactly 1 the output is the sanitised input, bit for bit.
        for (int j = 0; j < numChannels; ++j)
            channels[j][i] = smoothed == 1.0 ? input[j] : input[j] + (float) (smoothed - 1.0) * highBand[j];
    }

    lowpassState[0] = lowpass[0];
    lowpassState[1] = lowpass[1];
    envelope = level;
    gain = smoothed;
}

void HighBandTamer::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Only the first two channels are tamed; without any the gain still follows silence.
    switch (std::min (std::max (numChannels, 0), 2))
    {
        case 0:  processChannels<0> (channels, numSamples); break;
        case 1:  processChannels<1> (channels, numSamples); break;
        default: processChannels<2> (channels, numSamples); break;
    }
}
