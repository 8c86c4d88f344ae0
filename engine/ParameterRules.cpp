/*
 * Loads each atomic once, so the check and the clamp see the same value even if another thread
 * writes meanwhile.
 */
#include "engine/ParameterRules.h"

#include <algorithm>
#include <cmath>

float readUnitParameter (const std::atomic<float>& raw, const ParameterInfo& parameter) noexcept
{
    auto value = raw.load();

    // Without this test the clamp would turn NaN into the minimum.
    if (! std::isfinite (value))
        value = parameter.defaultValue;

    return std::max (parameter.minimum, std::min (value, parameter.maximum)) * 0.01f;
}

float readOutputGain (const std::atomic<float>& raw) noexcept
{
    const auto& parameter = parameterTable[outputIndex];
    auto value = raw.load();

    if (! std::isfinite (value))
        value = parameter.defaultValue;

    // Decibels over 20: -3 dB gives -0.15, a gain of about 0.708.
    const auto exponent = std::max (parameter.minimum, std::min (value, parameter.maximum)) * 0.05f;
    return std::pow (10.0f, exponent);
}
