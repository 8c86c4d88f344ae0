#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

using namespace zarntest;

namespace
{
struct RateCase
{
    double rate;
    int lookahead;
    int rampLength;
};

int oversamplerLatency (int channels, int blockSize)
{
    juce::dsp::Oversampling<float> reference ((size_t) channels, 2,
                                              juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    reference.initProcessing ((size_t) blockSize);
    return (int) std::lround (reference.getLatencyInSamples());
}

// The impulse, moved by exactly delay samples: what both dry paths must give back.
std::vector<std::vector<float>> impulseAfter (int delay, int channels, int length)
{
    auto out = std::vector<std::vector<float>> ((std::size_t) channels, std::vector<float> ((std::size_t) length, 0.0f));

    for (auto& channel : out)
        channel[(std::size_t) delay] = 0.5f;

    return out;
}

// An impulse through the mix's dry path (mix 0, output 0 dB, below the limiter's ceiling) and
// through the bypass path both leave exactly one latency later.
void expectBothDryPathsDelayByTheLatency (double rate, int blockSize, int channels)
{
    MorthZarnProcessor mixZero;
    setPlain (mixZero, "mix", 0.0f);
    setPlain (mixZero, "output", 0.0f);
    prepare (mixZero, rate, blockSize, channels);
    const auto expected = impulseAfter (mixZero.getLatencySamples(), channels, 2048);
    EXPECT_EQ (run (mixZero, impulse (channels, 2048), blockSize), expected) << "mix path";

    MorthZarnProcessor bypassed;
    prepare (bypassed, rate, blockSize, channels);
    EXPECT_EQ (run (bypassed, impulse (channels, 2048), blockSize, true), expected) << "bypass path";
}

// Index of the first output sample from which the output equals the dry reference to the end.
int firstDryIndex (const std::vector<float>& out, const std::vector<float>& dry, int from)
{
    auto index = (int) out.size();

    while (index > from && out[(std::size_t) index - 1] == dry[(std::size_t) index - 1])
        --index;

    return index - from;
}
} // namespace

class ProcessorRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (ProcessorRates, LatencyIsLookaheadPlusRoundedOversamplerLatencyPlusEight)
{
    const auto [rate, lookahead, rampLength] = GetParam();

    for (const auto channels : { 1, 2 })
    {
        MorthZarnProcessor p;
        prepare (p, rate, 512, channels);
        const auto mixDelay = oversamplerLatency (channels, 512) + 8;

        EXPECT_EQ (p.getLatencySamples(), lookahead + mixDelay) << channels << " channels";
        expectBothDryPathsDelayByTheLatency (rate, 512, channels);
    }
}

// The bypass crossfade, switched on in a running stream, lands on the dry signal after exactly one
// ramp length; the wet signal differs from the dry one at full mix, so the landing point is visible.
TEST_P (ProcessorRates, BypassFadeTakesTwentyMillisecondsTruncated)
{
    const auto [rate, lookahead, rampLength] = GetParam();
    const auto block = 4096;

    MorthZarnProcessor p;
    setPlain (p, "mix", 100.0f);
    prepare (p, rate, block);
    const auto latency = p.getLatencySamples();

    const auto input = signal (2 * block, 0);
    const std::vector<std::vector<float>> stereo { input, input };
    run (p, part (stereo, 0, block), block);
    const auto out = run (p, part (stereo, block, 2 * block), block, true);

    const auto dry = part ({ delayedSanitised (input, latency) }, block, 2 * block)[0];

    EXPECT_EQ (firstDryIndex (out[0], dry, 0), rampLength - 1);
    EXPECT_EQ (firstDryIndex (out[1], dry, 0), rampLength - 1);
}

INSTANTIATE_TEST_SUITE_P (CommonRates, ProcessorRates,
                          ::testing::Values (RateCase { 44100.0, 45, 882 }, RateCase { 48000.0, 48, 960 },
                                             RateCase { 88200.0, 89, 1764 }, RateCase { 96000.0, 96, 1920 }));

TEST (ProcessorPreparation, NewRateChangesLatencyAndBothDryPaths)
{
    MorthZarnProcessor p;
    prepare (p, 48000.0, 256);
    const auto latency48 = p.getLatencySamples();
    prepare (p, 96000.0, 256);

    EXPECT_EQ (p.getLatencySamples() - latency48, 96 - 48);

    // Both dry paths follow: bypassed, the same processor now delays by the new latency.
    const auto input = stereoSignal (2048);
    const auto out = run (p, input, 256, true);

    for (std::size_t ch = 0; ch < 2; ++ch)
        EXPECT_EQ (out[ch], delayedSanitised (input[ch], p.getLatencySamples()));

    MorthZarnProcessor mixZero;
    setPlain (mixZero, "mix", 0.0f);
    setPlain (mixZero, "output", 0.0f);
    prepare (mixZero, 48000.0, 256);
    prepare (mixZero, 96000.0, 256);
    EXPECT_EQ (run (mixZero, impulse (2, 2048), 256), impulseAfter (p.getLatencySamples(), 2, 2048));
}

TEST (ProcessorPreparation, BlockSizeZeroProcessesOneSampleSlices)
{
    MorthZarnProcessor p;
    prepare (p, 48000.0, 0);
    MorthZarnProcessor reference;
    prepare (reference, 48000.0, 64);

    const auto input = stereoSignal (300);
    const auto sliced = run (p, input, 100);
    const auto whole = run (reference, input, 100);

    // One-sample slices round a little differently inside the oversampler, nothing more.
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        ASSERT_NE (whole[ch][299], 0.0f);

        for (std::size_t i = 0; i < whole[ch].size(); ++i)
            ASSERT_NEAR (sliced[ch][i], whole[ch][i], 1.0e-6f) << i;
    }
}

TEST (ProcessorPreparation, ResetClearsSignalStateAndStartsAgainFromSilence)
{
    MorthZarnProcessor p;
    prepare (p, 48000.0, 512);
    const auto input = stereoSignal (2048);
    const auto fresh = run (p, input, 512);

    p.inputPeak = 0.7f;
    p.outputPeak = 0.6f;
    p.reset();

    EXPECT_EQ (p.inputPeak.load(), 0.0f);
    EXPECT_EQ (p.outputPeak.load(), 0.0f);

    // Bypassed from the reset on, the output starts with the latency's worth of silence: the
    // bypass path holds nothing of the earlier input.
    const auto bypassed = run (p, input, 512, true);

    for (std::size_t ch = 0; ch < 2; ++ch)
        EXPECT_EQ (bypassed[ch], delayedSanitised (input[ch], p.getLatencySamples()));

    p.reset();
    EXPECT_EQ (run (p, input, 512), fresh);
}

// Reset reads the parameters afresh: after a change and a reset the stream starts on the new value
// without a glide, exactly as a processor prepared at that value.
TEST (ProcessorPreparation, ResetStandsTheSmoothersOnThePresentParameterValues)
{
    struct Case { const char* id; float value; };

    for (const auto& c : { Case { "mix", 100.0f }, Case { "output", -20.0f }, Case { "zarn", 5.0f }, Case { "crush", 90.0f } })
    {
        SCOPED_TRACE (c.id);
        const auto input = stereoSignal (3000);

        MorthZarnProcessor fresh;
        setPlain (fresh, c.id, c.value);
        prepare (fresh, 48000.0, 512);
        const auto expected = run (fresh, input, 512);

        MorthZarnProcessor p;
        prepare (p, 48000.0, 512);
        run (p, input, 512);
        setPlain (p, c.id, c.value);
        p.reset();

        EXPECT_EQ (run (p, input, 512), expected);
    }
}

TEST (ProcessorPreparation, ResetOnAnUnpreparedProcessorIsHarmless)
{
    MorthZarnProcessor p;
    p.inputPeak = 0.5f;
    p.reset();
    EXPECT_EQ (p.inputPeak.load(), 0.0f);

    prepare (p, 44100.0, 128);
    run (p, stereoSignal (500), 128);
    p.releaseResources();
    p.reset();

    // Prepared again, it sounds like a fresh processor.
    MorthZarnProcessor fresh;
    prepare (fresh, 44100.0, 128);
    prepare (p, 44100.0, 128);
    EXPECT_EQ (run (p, stereoSignal (1500), 128), run (fresh, stereoSignal (1500), 128));
}
