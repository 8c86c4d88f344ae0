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

void HighBandTamer::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The state lives in locals for the loop: the output stores could otherwise alias it.
    float lowpass[2] { lowpassState[0], lowpassState[1] };
    auto level = envelope;
    auto smoothed = gain;

    for (int i = 0; i < numSamples; ++i)
    {
        float input[2] { 0.0f, 0.0f };
        float highBand[2] { 0.0f, 0.0f };
        auto power = 0.0f;

        if (numChannels > 0)
        {
            input[0] = sanitiseSample (channels[0][i]);
            lowpass[0] += (input[0] - lowpass[0]) * lowpassCoeff;
            highBand[0] = input[0] - lowpass[0];
            power = highBand[0] * highBand[0];

            if (numChannels != 1)
            {
                input[1] = sanitiseSample (channels[1][i]);
                lowpass[1] += (input[1] - lowpass[1]) * lowpassCoeff;
                highBand[1] = input[1] - lowpass[1];
                power = std::max (power, highBand[1] * highBand[1]);
            }
        }

        level += (power - level) * envelopeCoeff;

        auto staticGain = 1.0f;

        if (level > powerThreshold)
            staticGain = std::max (gainNumerator / (level + powerThreshold), gainFloor);

        const auto target = (double) staticGain;
        const auto k = smoothed > target ? (double) attackCoeff : (double) releaseCoeff;
        smoothed = (smoothed - target) * k + target;

        if (staticGain == 1.0f && smoothed > snapBound)
            smoothed = 1.0;

        if (numChannels <= 0)
            continue;

        // While the gain is exactly 1 the output is the sanitised input, bit for bit.
        const auto numWritten = numChannels == 1 ? 1 : 2;

        for (int j = 0; j < numWritten; ++j)
            channels[j][i] = smoothed == 1.0 ? input[j] : input[j] + (float) (smoothed - 1.0) * highBand[j];
    }

    lowpassState[0] = lowpass[0];
    lowpassState[1] = lowpass[1];
    envelope = level;
    gain = smoothed;
}
