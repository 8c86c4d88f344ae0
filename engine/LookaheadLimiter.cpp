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

    // The state lives in locals for the loop: the stores into the ring and the queue could otherwise
    // alias it and force it through memory on every sample.
    auto* const ring = gainRing.data();
    auto* const queue = minQueue.data();
    float* const lines[2] { delayLines[0].data(), delayLines[1].data() };
    const auto release = releaseCoeff;
    auto smoothed = smoothedGain;
    auto sum = ringSum;
    auto counter = sampleCounter;
    auto ringAt = ringIndex;
    auto delayAt = delayIndex;
    auto head = queueHead;
    auto count = queueCount;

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

        // The queue covers the window of samples counter - L .. counter.
        while (count > 0 && counter - queue[head].index > length)
        {
            head = head == length ? 0 : head + 1;
            --count;
        }

        // Gains rise strictly from head to tail; an older equal target goes so only the newest stays.
        while (count > 0)
        {
            auto tail = head + count - 1;

            if (tail > length)
                tail -= length + 1;

            if (queue[tail].gain < target)
                break;

            --count;
        }

        auto slot = head + count;

        if (slot > length)
            slot -= length + 1;

        queue[slot] = { counter, target };
        ++count;
        ++counter;

        const auto windowMinimum = queue[head].gain;

        if (smoothed > windowMinimum)
            smoothed = windowMinimum;
        else
            smoothed = windowMinimum * (1.0 - release) + smoothed * release;

        sum = (smoothed - ring[ringAt]) + sum;
        ring[ringAt] = smoothed;
        ringAt = ringAt == length ? 0 : ringAt + 1;

        if (numProcessed > 0)
        {
            // The clamp bounds the gain against drift of the running sum.
            const auto mean = sum / (double) (length + 1);
            const auto gain = (float) std::clamp (mean, 0.0, 1.0);

            for (int j = 0; j < numProcessed; ++j)
            {
                const auto delayed = lines[j][delayAt];
                lines[j][delayAt] = input[j];
                channels[j][i] = delayed * gain;
            }
        }

        delayAt = delayAt + 1 == length ? 0 : delayAt + 1;
    }

    smoothedGain = smoothed;
    ringSum = sum;
    sampleCounter = counter;
    ringIndex = ringAt;
    delayIndex = delayAt;
    queueHead = head;
    queueCount = count;
}
