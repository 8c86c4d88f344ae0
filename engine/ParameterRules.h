#pragma once

#include "engine/ParameterTable.h"

#include <atomic>

// How the audio code turns a raw parameter value into a working value. A value that is not finite
// reads as the parameter's default; values out of range are clamped.

// A percentage parameter as an amount from 0 to 1.
float readUnitParameter (const std::atomic<float>& raw, const ParameterInfo& parameter) noexcept;

// The output parameter (dB) as a linear gain.
float readOutputGain (const std::atomic<float>& raw) noexcept;
