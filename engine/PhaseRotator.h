#pragma once

// Three fixed second-order allpass sections in cascade at the host rate: the magnitude of every
// frequency is kept, its phase turned.
class PhaseRotator
{
public:
    void reset() noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    struct AllpassSection
    {
        double x1 = 0.0;
        double x2 = 0.0;
        double y1 = 0.0;
        double y2 = 0.0;
    };

    AllpassSection sections[2][3] {};
};
