#include "engine/DryDelay.h"

#include <algorithm>

void DryDelay::prepare (int delayLength)
{
    length = std::max (delayLength, 0);

    for (auto& line : lines)
        line.assign ((std::size_t) length, 0.0f);

    position = 0;
}

void DryDelay::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    position = 0;
}

void DryDelay::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (length == 0 || numSamples <= 0)
        return;

    // State exists for two channels only. Reading before writing at one position makes a line of
    // length L a delay of exactly L samples.
    const auto numProcessed = std::min (numChannels, 2);

    for (int j = 0; j < numProcessed; ++j)
    {
        auto* line = lines[(std::size_t) j].data();
        auto* samples = channels[j];
        auto at = position;

        for (int done = 0; done < numSamples;)
        {
            const auto run = std::min (numSamples - done, length - at);
            std::swap_ranges (samples + done, samples + done + run, line + at);
            done += run;
            at = at + run == length ? 0 : at + run;
        }
    }

    position = (int) (((long long) position + numSamples) % length);
}
