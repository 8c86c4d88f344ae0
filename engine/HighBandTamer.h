#pragma once

// Turns the band above 6.5 kHz down, to half its level at most, when its power passes a threshold;
// one gain for both channels.
class HighBandTamer
{
public:
    void prepare (double oversampledRate) noexcept;
    void reset() noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    template <int numChannels>
    void processChannels (float* const* channels, int numSamples) noexcept;

    float lowpassState[2] { 0.0f, 0.0f };
    float lowpassCoeff = 0.0f;
    float envelopeCoeff = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float envelope = 0.0f;
    double gain = 1.0;
};
