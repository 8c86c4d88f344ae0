#include "engine/PhaseRotator.h"

#include "engine/SampleGuard.h"

#include <algorithm>

namespace
{
// The sections' coefficients do not depend on the sample rate: the phase turns move with it.
constexpr double a1Coefficients[3] { -1.1706382631027978, -0.70813016225670578, 0.29187100352795348 };
constexpr double a2Coefficients[3] { 0.37871524049397653, 0.44914806853550554, 0.51163409495747192 };
} // namespace

void PhaseRotator::reset() noexcept
{
    for (auto& channel : sections)
        for (auto& section : channel)
            section = {};
}

void PhaseRotator::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // State exists for two channels only.
    const auto numProcessed = std::min (numChannels, 2);

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < numProcessed; ++c)
        {
            auto x = (double) sanitiseSample (channels[c][i]);

            for (int k = 0; k < 3; ++k)
            {
                // Allpass (a2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2), direct form I.
                auto& s = sections[c][k];
                const auto a1 = a1Coefficients[k];
                const auto a2 = a2Coefficients[k];
                const auto y = (((a2 * x + a1 * s.x1) + s.x2) + (-a1) * s.y1) + (-a2) * s.y2;

                s.x2 = s.x1;
                s.x1 = x;
                s.y2 = s.y1;
                s.y1 = y;
                x = y;
            }

            channels[c][i] = (float) x;
        }
    }
}
