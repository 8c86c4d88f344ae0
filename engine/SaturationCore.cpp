#include "engine/SaturationCore.h"

#include "engine/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Coefficient of the one-pole y = (x - y) * coefficient + y for a corner at the oversampled rate.
float onePoleCoefficient (double cornerHz, double oversampledRate) noexcept
{
    return (float) (1.0 - std::exp (-(twoPi * cornerHz) / oversampledRate));
}

float decibelsToGain (float decibels) noexcept
{
    return powf (10.0f, decibels * 0.05f);
}

float onePole (float input, float& state, float coefficient) noexcept
{
    state = (input - state) * coefficient + state;
    return state;
}
} // namespace

void SaturationCore::prepare (double oversampledRate, CoreTargets initial) noexcept
{
    attackCoeff = (float) std::exp (-1.0 / (0.0015 * oversampledRate));
    releaseCoeff = (float) std::exp (-1.0 / (0.075 * oversampledRate));

    for (auto& channel : channelState)
    {
        channel.hp85Coeff = onePoleCoefficient (85.0, oversampledRate);
        channel.lp260Coeff = onePoleCoefficient (260.0, oversampledRate);
        channel.lp3600Coeff = onePoleCoefficient (3600.0, oversampledRate);
        channel.lp6200Coeff = onePoleCoefficient (6200.0, oversampledRate);
        channel.dc20Coeff = onePoleCoefficient (20.0, oversampledRate);
    }

    const auto rampLength = std::max (1, (int) (oversampledRate * 0.02));

    for (auto* ramp : { &zarnRamp, &biteRamp, &crushRamp, &bodyRamp })
        ramp->rampLength = rampLength;

    reset (initial);
}

void SaturationCore::reset (CoreTargets values) noexcept
{
    envelope = 0.0f;
    holdCounter = 0;

    for (auto& channel : channelState)
    {
        channel.hp85State = 0.0f;
        channel.lp260State = 0.0f;
        channel.lp3600State = 0.0f;
        channel.lp6200State = 0.0f;
        channel.dc20State = 0.0f;
        channel.heldSample = 0.0f;
    }

    zarnRamp.snapTo (values.zarn);
    biteRamp.snapTo (values.bite);
    crushRamp.snapTo (values.crush);
    bodyRamp.snapTo (values.body);
    derivedValid = false;
}

void SaturationCore::setTargets (CoreTargets targets) noexcept
{
    const auto clampUnit = [] (float x) { return x > 1.0f ? 1.0f : (x < 0.0f ? 0.0f : x); };

    zarnRamp.setTarget (clampUnit (targets.zarn));
    biteRamp.setTarget (clampUnit (targets.bite));
    crushRamp.setTarget (clampUnit (targets.crush));
    bodyRamp.setTarget (clampUnit (targets.body));
}

void SaturationCore::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const auto numProcessed = std::min (std::max (numChannels, 0), 2);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto z = zarnRamp.next();
        const auto b = biteRamp.next();
        const auto c = crushRamp.next();
        const auto y = bodyRamp.next();

        // A steady control costs nothing: the derived values follow only a moving amount.
        if (! derivedValid || z != lastZarn)
        {
            lastZarn = z;
            midDrive = decibelsToGain (30.0f * z + 6.0f);
            threshold = decibelsToGain (-12.0f * z - 12.0f);
            preGain = decibelsToGain (5.0f * z + 3.0f);
            exponent = 0.25f * z + 0.65f;
            bias = 0.14f * z;
            tanhBias = tanhf (bias);
            lowDrive = 3.0f * z + 1.5f;
            highDrive = 8.0f * z + 1.5f;
        }

        if (! derivedValid || c != lastCrush)
        {
            lastCrush = c;
            holdLength = (int) (23.0f * c * c) + 1;
            levels = exp2f (15.0f - 10.0f * c);
        }

        derivedValid = true;

        // The detector is linked: the louder high-passed channel drives one envelope and one gain.
        float highPassed[2] { 0.0f, 0.0f };
        float detected = 0.0f;

        for (int j = 0; j < numProcessed; ++j)
        {
            auto& channel = channelState[j];
            const auto x = sanitiseSample (channels[j][i]);
            highPassed[j] = x - onePole (x, channel.hp85State, channel.hp85Coeff);
            detected = std::max (detected, std::abs (highPassed[j]));
        }

        const auto k = detected > envelope ? attackCoeff : releaseCoeff;
        envelope = k * envelope + (1.0f - k) * detected;

        auto gain = 1.0f;

        if (envelope > threshold)
            gain = powf (threshold / std::max (1.0e-9f, envelope), exponent);

        const auto sampleNow = holdCounter <= 0;
        holdCounter = sampleNow ? holdLength - 1 : holdCounter - 1;

        if (numProcessed == 0)
            continue;

        const auto quantise = c != 0.0f && sampleNow;
        const auto lowGain = 0.7f * y + 0.45f;
        const auto midGain = 0.3f * b + 0.6f;
        const auto highGain = 0.32f * b + 0.08f;
        const auto presence = 0.45f * b + 0.12f;
        const auto crushMix = 0.65f * c;

        for (int j = 0; j < numProcessed; ++j)
        {
            auto& channel = channelState[j];
            const auto s = highPassed[j] * gain * preGain;

            onePole (s, channel.lp260State, channel.lp260Coeff);
            onePole (s, channel.lp3600State, channel.lp3600Coeff);

            const auto low = channel.lp260State;
            const auto mid = channel.lp3600State - channel.lp260State;
            const auto high = s - channel.lp3600State;

            // The bias makes the middle band asymmetric; subtracting its tanh keeps silence silent.
            auto sum = tanhf (low * lowDrive) * lowGain;
            sum = (tanhf (mid * midDrive + bias) - tanhBias) * midGain + sum;
            sum = tanhf (high * highDrive) * highGain + sum;

            onePole (sum, channel.lp6200State, channel.lp6200Coeff);
            const auto v = (sum - channel.lp6200State) * presence + channel.lp6200State;

            if (quantise)
                channel.heldSample = roundf (v * levels) / levels;

            const auto u = (channel.heldSample - v) * crushMix + v;

            onePole (u, channel.dc20State, channel.dc20Coeff);
            channels[j][i] = sanitiseSample ((u - channel.dc20State) * 0.78f);
        }
    }
}
