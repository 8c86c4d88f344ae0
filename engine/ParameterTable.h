#pragma once

#include <array>
#include <cstddef>

// One of the plug-in's parameters: its ID, the name a host shows, its range and unit, and its
// default, all as plain values in the parameter's own unit.
struct ParameterInfo
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    const char* unit;
    float defaultValue;
};

// The six parameters in the host's order. The processor builds its parameters from this table, the
// audio code's parameter rules take their fallbacks from it, and the headless host its options.
inline constexpr std::array<ParameterInfo, 6> parameterTable {{
    { "zarn",   "Zarn",     0.0f, 100.0f, "%",  62.0f },
    { "bite",   "Bite",     0.0f, 100.0f, "%",  55.0f },
    { "crush",  "Crush",    0.0f, 100.0f, "%",   8.0f },
    { "body",   "Body",     0.0f, 100.0f, "%",  50.0f },
    { "mix",    "Mix",      0.0f, 100.0f, "%",  78.0f },
    { "output", "Output", -24.0f,   6.0f, "dB", -3.0f },
}};

// Positions in the table, which the processor's raw values share.
inline constexpr std::size_t zarnIndex = 0;
inline constexpr std::size_t biteIndex = 1;
inline constexpr std::size_t crushIndex = 2;
inline constexpr std::size_t bodyIndex = 3;
inline constexpr std::size_t mixIndex = 4;
inline constexpr std::size_t outputIndex = 5;
