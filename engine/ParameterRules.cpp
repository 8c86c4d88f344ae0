/*
 * Loads each raw atomic once and works on that copy, so the checks and the conversion see the same
 * value.
 */
#include "engine/ParameterRules.h"

#include <algorithm>
#include <cmath>

float readUnitParameter (const std::atomic<float>& raw, const ParameterInfo& parameter) noexcept
{
    auto value = raw.load();

    if (! std::isfinite (value))
        value = parameter.defaultValue;

    if (value > 100.0f)
        return 1.0f;

    return std::max (0.0f, value) * 0.01f;
}

float readOutputGain (const std::atomic<float>& raw) noexcept
{
    auto value = raw.load();

    if (! std::isfinite (value))
        value = parameterTable[outputIndex].defaultValue;

    // The exponent is dB / 20: 6 dB gives 0.3, a gain near 1.995, and -24 dB gives -1.2, near
    // 0.063.
    const auto exponent = value > 6.0f ? 0.3f : std::max (-24.0f, value) * 0.05f;
    return std::pow (10.0f, exponent);
}
