#pragma once

#include "engine/CoreTargets.h"
#include "engine/LinearRamp.h"

#include <array>
#include <cmath>
#include <cstdint>

// roundf without the library call: the nearest integer, halves away from zero. It gives roundf's
// result for every float but NaN, which the crusher never sees.
inline float roundHalfAwayFromZero (float x) noexcept
{
    const auto magnitude = std::abs (x);

    // From 2^23 on every float is an integer.
    if (! (magnitude < 8388608.0f))
        return x;

    auto whole = (float) (std::int32_t) magnitude;
    whole += magnitude - whole >= 0.5f ? 1.0f : 0.0f;
    return std::copysign (whole, x);
}

// The oversampled saturation section: 85 Hz high-pass, linked level detector and gain law, three
// saturated bands, presence tilt, sample-and-hold crusher and DC blocker.
class SaturationCore
{
public:
    void prepare (double oversampledRate, CoreTargets initial) noexcept;
    void reset (CoreTargets values) noexcept;
    void setTargets (CoreTargets targets) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    // Per-channel state; every filter is the one-pole y = (x - y) * coefficient + y.
    struct CoreChannel
    {
        float hp85Coeff = 0.0f;
        float hp85State = 0.0f;
        float lp260Coeff = 0.0f;
        float lp260State = 0.0f;
        float lp3600Coeff = 0.0f;
        float lp3600State = 0.0f;
        float lp6200Coeff = 0.0f;
        float lp6200State = 0.0f;
        float dc20Coeff = 0.0f;
        float dc20State = 0.0f;
        float heldSample = 0.0f;
    };

    CoreChannel channelState[2];
    LinearRamp zarnRamp, biteRamp, crushRamp, bodyRamp;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float envelope = 0.0f;
    int holdCounter = 0;
    bool derivedValid = false;
    float lastZarn = 0.0f;
    float lastCrush = 0.0f;
    float midDrive = 0.0f;
    float threshold = 0.0f;
    float preGain = 0.0f;
    float exponent = 0.0f;
    float bias = 0.0f;
    float tanhBias = 0.0f;
    float lowDrive = 0.0f;
    float highDrive = 0.0f;
    float levels = 1.0f;
    int holdLength = 1;

    // The core works through a slice in passes of at most this many samples, each stage over the
    // whole pass before the next: the math-library calls then run in tight loops that keep no
    // filter state live across them. The arrays of one pass stay in the first-level cache.
    static constexpr int passLength = 128;

    // The values one sample's arithmetic reads from the four smoothed amounts.
    struct SampleControls
    {
        float threshold, exponent, preGain, lowDrive, midDrive, bias, highDrive, tanhBias;
        float lowGain, midGain, highGain, presence, levels, crushMix;
    };

    bool controlsAreSteady() const noexcept;
    SampleControls currentControls (float bite, float crush, float body) const noexcept;
    void advanceControls (int numSamples) noexcept;
    void advanceHoldCounter (float crush, int numSamples) noexcept;

    // One pass; while steady, restingControls serve every sample, else each has its own.
    template <int numChannels, bool steady>
    void processPass (float* const* channels, int numSamples, SampleControls restingControls) noexcept;

    // Work arrays of one pass; what they hold is only valid inside process.
    std::array<SampleControls, passLength> sampleControls {};
    std::array<std::uint8_t, passLength> quantiseAt {};
    std::array<std::uint8_t, passLength> compressAt {};
    std::array<float, passLength> gains {};
    std::array<std::array<float, passLength>, 2> highPassed {};
    std::array<std::array<std::array<float, passLength>, 2>, 3> shaped {};
    std::array<std::array<float, passLength>, 2> tilted {};
    std::array<std::array<float, passLength>, 2> held {};
};
