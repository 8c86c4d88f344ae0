#pragma once

#include <array>
#include <vector>

// The dry signal's alignment with the wet path: a delay of exactly getLength() samples for up to
// two channels, in place. Both lines share one position, which moves on with every sample whatever
// the channel count; a length of 0 passes the signal on unchanged.
class DryDelay
{
public:
    // Sizes both lines (the only allocation) and clears them.
    void prepare (int delayLength);
    void reset() noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    int getLength() const noexcept { return length; }

private:
    std::array<std::vector<float>, 2> lines;
    int length = 0;
    int position = 0;
};
