/*
 * Builds repeatable float test input: a sine that starts at phase zero and noise fixed by its
 * seed, both returned as plain vectors. Two such vectors can be moved into the stereo buffer,
 * which owns them and hands out raw pointers to their samples.
 */
#pragma once

#include <array>
#include <cmath>
#include <random>
#include <vector>

// Small signal generators and a two-channel buffer for the block tests.
namespace dsptest
{
inline std::vector<float> sine (int length, double frequency, double sampleRate, double amplitude)
{
    std::vector<float> out ((size_t) length);

    for (int i = 0; i < length; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (6.283185307179586 * frequency * i / sampleRate));

    return out;
}

inline std::vector<float> noise (int length, double amplitude, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> distribution (-amplitude, amplitude);
    std::vector<float> out ((size_t) length);

    for (auto& x : out)
        x = (float) distribution (generator);

    return out;
}

struct StereoBuffer
{
    std::vector<float> channel[2];

    // Both sides must have the same length, because length() looks at channel 0 alone.
    StereoBuffer (std::vector<float> left, std::vector<float> right)
        : channel { std::move (left), std::move (right) } {}

    explicit StereoBuffer (int length, float value = 0.0f)
        : channel { std::vector<float> ((size_t) length, value), std::vector<float> ((size_t) length, value) } {}

    int length() const { return (int) channel[0].size(); }

    // The pointers become invalid once the buffer goes or a channel reallocates; offset is not
    // checked against length().
    std::array<float*, 2> pointers (int offset = 0)
    {
        return { channel[0].data() + offset, channel[1].data() + offset };
    }
};
} // namespace dsptest
