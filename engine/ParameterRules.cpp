#include "engine/ParameterRules.h"

#include <algorithm>
#include <cmath>

float readUnitParameter (const std::atomic<float>& raw, float fallback) noexcept
{
    const auto value = raw.load();

    if (! std::isfinite (value))
        return fallback;

    if (value > 100.0f)
        return 1.0f;

    return std::max (0.0f, value) * 0.01f;
}

float readOutputGain (const std::atomic<float>& raw) noexcept
{
    const auto value = raw.load();
    float exponent;

    if (! std::isfinite (value))
        exponent = -0.15f;
    else if (value > 6.0f)
        exponent = 0.3f;
    else
        exponent = std::max (-24.0f, value) * 0.05f;

    return std::pow (10.0f, exponent);
}
