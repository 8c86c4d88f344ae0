#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// Every stage of the chain takes its input through this guard: non-finite samples become 0 and the
// rest is clamped to [-32, 32].
inline float sanitiseSample (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));

    // Infinities and NaNs are the only floats whose magnitude bits lie above the largest finite one.
    if ((bits & 0x7fffffffu) > 0x7f7fffffu)
        return 0.0f;

    if (x > 32.0f)
        return 32.0f;

    if (x < -32.0f)
        return -32.0f;

    return x;
}

// Lock-free raise of a meter: the audio thread never lowers it, so a reader's exchange with 0 is
// never lost.
inline void raisePeak (std::atomic<float>& peak, float value) noexcept
{
    auto stored = peak.load();

    while (value > stored)
        if (peak.compare_exchange_weak (stored, value))
            break;
}
