#include "engine/LookaheadLimiter.h"

#include "engine/SampleGuard.h"

#include <algorithm>
#include <cmath>

void LookaheadLimiter::prepare (double sampleRate)
{
    lookahead = std::max (1, (int) std::ceil (0.001 * sampleRate));
    releaseCoeff = std::exp (-1.0 / (sampleRate * 0.06));

    for (auto& line : delayLines)
        line.resize ((size_t) lookahead);

    gainRing.resize ((size_t) lookahead + 1);
    minQueue.resize ((size_t) lookahead + 1);

    reset();
}

void LookaheadLimiter::reset() noexcept
{
    smoothedGain = 1.0;
    ringSum = (double) gainRing.size();
    sampleCounter = 0;
    ringIndex = 0;
    delayIndex = 0;
    queueHead = 0;
    queueCount = 0;

    std::fill (gainRing.begin(), gainRing.end(), 1.0);

    for (auto& line : delayLines)
        std::fill (line.begin(), line.end(), 0.0f);
}

void LookaheadLimiter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (gainRing.empty() || numSamples <= 0)
        return;

    // State exists for two channels only.
    const auto numProcessed = std::min (numChannels, 2);
    const auto length = lookahead;

    for (int i = 0; i < numSamples; ++i)
    {
        float input[2] { 0.0f, 0.0f };
        float peak = 0.0f;

        for (int j = 0; j < numProcessed; ++j)
        {
            input[j] = sanitiseSample (channels[j][i]);
            peak = std::max (peak, std::abs (input[j]));
        }

        const auto peakLevel = (double) peak;
        const auto target = peakLevel > ceiling ? ceiling / peakLevel : 1.0;

        // The queue covers the window of samples sampleCounter - L .. sampleCounter.
        while (queueCount > 0 && sampleCounter - minQueue[(size_t) queueHead].index > length)
        {
            queueHead = queueHead == length ? 0 : queueHead + 1;
            --queueCount;
        }

        // Gains rise strictly from head to tail; an older equal target goes so only the newest stays.
        while (queueCount > 0)
        {
            auto tail = queueHead + queueCount - 1;

            if (tail > length)
                tail -= length + 1;

            if (minQueue[(size_t) tail].gain < target)
                break;

            --queueCount;
        }

        auto slot = queueHead + queueCount;

        if (slot > length)
            slot -= length + 1;

        minQueue[(size_t) slot] = { sampleCounter, target };
        ++queueCount;
        ++sampleCounter;

        const auto windowMinimum = minQueue[(size_t) queueHead].gain;

        if (smoothedGain > windowMinimum)
            smoothedGain = windowMinimum;
        else
            smoothedGain = windowMinimum * (1.0 - releaseCoeff) + smoothedGain * releaseCoeff;

        ringSum = (smoothedGain - gainRing[(size_t) ringIndex]) + ringSum;
        gainRing[(size_t) ringIndex] = smoothedGain;
        ringIndex = ringIndex == length ? 0 : ringIndex + 1;

        if (numProcessed > 0)
        {
            // The clamp bounds the gain against drift of the running sum.
            const auto mean = ringSum / (double) (length + 1);
            const auto gain = (float) std::clamp (mean, 0.0, 1.0);

            for (int j = 0; j < numProcessed; ++j)
            {
                auto& line = delayLines[j];
                const auto delayed = line[(size_t) delayIndex];
                line[(size_t) delayIndex] = input[j];
                channels[j][i] = delayed * gain;
            }
        }

        delayIndex = delayIndex + 1 == length ? 0 : delayIndex + 1;
    }
}
