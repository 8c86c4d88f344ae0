#pragma once

#include "engine/LinearRamp.h"

// The host's bypass as a linear 20 ms crossfade from the processed signal to the dry one (aligned
// with it by the whole latency) and back. After a reset the first target is taken at once.
class BypassCrossfade
{
public:
    void prepare (double sampleRate) noexcept;

    // Stands on the processed signal, with the next target taken without a fade.
    void reset() noexcept;

    // Aims the fade at the dry signal (true) or the processed one; called once per slice.
    void setBypassed (bool bypassed) noexcept;

    // Replaces each processed sample in place with its blend with the dry sample.
    void process (float* const* processed, const float* const* dry, int numChannels, int numSamples) noexcept;

private:
    LinearRamp bypassRamp; // 1 processed, 0 dry
    bool snapBypass = true;
};
