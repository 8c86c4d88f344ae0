#pragma once

#include <cstdint>
#include <vector>

// One slot of the limiter's minimum queue.
struct QueueEntry
{
    std::int64_t index = 0;
    double gain = 1.0;
};

// Peak limiter with a ceiling of -0.5 dBFS. The limiter delays by its lookahead and applies the mean
// of the smoothed window-minimum gains, linked over both channels.
class LookaheadLimiter
{
public:
    static constexpr double ceiling = 0.944060876;

    void prepare (double sampleRate);
    void reset() noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // The delay in samples, which the processor reports as part of its latency.
    int getLookahead() const noexcept { return lookahead; }

private:
    std::vector<float> delayLines[2];
    std::vector<double> gainRing;
    std::vector<QueueEntry> minQueue;
    double smoothedGain = 1.0;
    double releaseCoeff = 0.0;
    double ringSum = 0.0;
    std::int64_t sampleCounter = 0;
    int lookahead = 0;
    int ringIndex = 0;
    int delayIndex = 0;
    int queueHead = 0;
    int queueCount = 0;
};
