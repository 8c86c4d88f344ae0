#pragma once

#include <cmath>

// The engine's linear smoother. A new target starts a full-length ramp from the present value, and
// the last step lands exactly on the target.
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int rampLength = 1;
    int countdown = 0;

    void snapTo (float x) noexcept
    {
        current = x;
        target = x;
        countdown = 0;
    }

    void setTarget (float x) noexcept
    {
        // A NaN difference compares false, so it changes nothing.
        if (! (std::abs (x - target) > 1.0e-7f))
            return;

        target = x;
        countdown = rampLength;
        step = (x - current) / (float) rampLength;
    }

    float next() noexcept
    {
        if (countdown > 0)
        {
            --countdown;
            current = countdown == 0 ? target : current + step;
        }

        return current;
    }
};
