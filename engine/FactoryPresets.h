#pragma once

#include "engine/ParameterTable.h"

#include <array>

// One factory preset: a name and the six parameter values in parameter-ID order, each in the
// parameter's own unit (percent, or dB for output).
struct FactoryPreset
{
    const char* name;
    std::array<float, parameterTable.size()> values;
};

inline constexpr std::array<FactoryPreset, 3> factoryPresets {{
    { "Viral Heat",     { 62.0f, 55.0f,  8.0f, 50.0f,  78.0f, -3.0f } },
    { "Broken Speaker", { 48.0f, 78.0f, 62.0f, 24.0f,  88.0f, -5.0f } },
    { "Full Zarn",      { 90.0f, 66.0f, 20.0f, 68.0f, 100.0f, -6.0f } },
}};

static_assert (
    []
    {
        for (std::size_t i = 0; i < parameterTable.size(); ++i)
            if (factoryPresets[0].values[i] != parameterTable[i].defaultValue)
                return false;

        return true;
    }(),
    "The first preset holds the parameters' defaults");
