/*
 * Blends the processed and dry signals along one ramp shared by all channels, which setBypassed
 * aims before process consumes it.
 */
#include "engine/BypassCrossfade.h"

#include <algorithm>

void BypassCrossfade::prepare (double sampleRate) noexcept
{
    // 48000 Hz gives 960 steps; the minimum of 1 keeps the ramp's step from dividing by zero.
    bypassRamp.rampLength = std::max (1, (int) (sampleRate * 0.02));
    reset();
}

void BypassCrossfade::reset() noexcept
{
    bypassRamp.snapTo (1.0f);
    snapBypass = true;
}

void BypassCrossfade::setBypassed (bool bypassed) noexcept
{
    const auto target = bypassed ? 0.0f : 1.0f;

    if (snapBypass)
    {
        bypassRamp.snapTo (target);
        snapBypass = false;
    }
    else
    {
        bypassRamp.setTarget (target);
    }
}

void BypassCrossfade::process (float* const* processed, const float* const* dry, int numChannels,
                               int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto c = bypassRamp.next();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto wet = processed[ch][i];
            const auto original = dry[ch][i];
            // At either end the sample is copied exactly, without rounding from the blend.
            processed[ch][i] = c <= 0.0f ? original : (c >= 1.0f ? wet : (wet - original) * c + original);
        }
    }
}
