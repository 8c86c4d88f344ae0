#pragma once

#include "engine/CoreTargets.h"
#include "engine/LinearRamp.h"

// The oversampled saturation section: 85 Hz high-pass, linked level detector and gain law, three
// saturated bands, presence tilt, sample-and-hold crusher and DC blocker.
class SaturationCore
{
public:
    void prepare (double oversampledRate, CoreTargets initial) noexcept;
    void reset (CoreTargets values) noexcept;
    void setTargets (CoreTargets targets) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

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
};
