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
    for (int i = 0; i < numSamples; ++i)
    {
        float input[2] { 0.0f, 0.0f };
        float highBand[2] { 0.0f, 0.0f };
        auto power = 0.0f;

        if (numChannels > 0)
        {
            input[0] = sanitiseSample (channels[0][i]);
            lowpassState[0] += (input[0] - lowpassState[0]) * lowpassCoeff;
            highBand[0] = input[0] - lowpassState[0];
            power = highBand[0] * highBand[0];

            if (numChannels != 1)
            {
                input[1] = sanitiseSample (channels[1][i]);
                lowpassState[1] += (input[1] - lowpassState[1]) * lowpassCoeff;
                highBand[1] = input[1] - lowpassState[1];
                power = std::max (power, highBand[1] * highBand[1]);
            }
        }

        envelope += (power - envelope) * envelopeCoeff;

        auto staticGain = 1.0f;

        if (envelope > powerThreshold)
            staticGain = std::max (gainNumerator / (envelope + powerThreshold), gainFloor);

        const auto target = (double) staticGain;
        const auto k = gain > target ? (double) attackCoeff : (double) releaseCoeff;
        gain = (gain - target) * k + target;

        if (staticGain == 1.0f && gain > snapBound)
            gain = 1.0;

        if (numChannels <= 0)
            continue;

        // While the gain is exactly 1 the output is the sanitised input, bit for bit.
        const auto numWritten = numChannels == 1 ? 1 : 2;

        for (int j = 0; j < numWritten; ++j)
            channels[j][i] = gain == 1.0 ? input[j] : input[j] + (float) (gain - 1.0) * highBand[j];
    }
}
