#pragma once

#include <array>

// One factory preset: a name and the six parameter values in parameter-ID order, each in the
// parameter's own unit (percent, or dB for output).
struct FactoryPreset
{
    const char* name;
    std::array<float, 6> values;
};

inline constexpr std::array<const char*, 6> parameterIds { "zarn", "bite", "crush", "body", "mix", "output" };

// Row 0 doubles as the parameters' defaults.
inline constexpr std::array<FactoryPreset, 3> factoryPresets {{
    { "Viral Heat",     { 62.0f, 55.0f,  8.0f, 50.0f,  78.0f, -3.0f } },
    { "Broken Speaker", { 48.0f, 78.0f, 62.0f, 24.0f,  88.0f, -5.0f } },
    { "Full Zarn",      { 90.0f, 66.0f, 20.0f, 68.0f, 100.0f, -6.0f } },
}};
