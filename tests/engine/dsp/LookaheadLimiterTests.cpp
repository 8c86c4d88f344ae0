/*
 * Tests a peak limiter that delays the audio by a short lookahead and multiplies it by a gain
 * worked out from the samples ahead. A slow, direct model of the same computation supplies the
 * expected output for signals that go over the ceiling; for signals that stay below it the gain is
 * exactly 1, so the output has to equal the delayed input. Once the limiter is prepared, output
 * sample i belongs to input sample i - lookahead. Gain and delay line persist between calls, so
 * some tests process one signal in two pieces.
 */
#include "engine/LookaheadLimiter.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double ceilingLevel = 0.944060876;

// The product of the delayed sample and the float gain may round one float step above the ceiling.
const float ceilingBound = std::nextafter (0.944060876f, 2.0f);

LookaheadLimiter makeLimiter (double sampleRate)
{
    LookaheadLimiter limiter;
    limiter.prepare (sampleRate);
    return limiter;
}

// Non-finite samples become 0 and the rest are held within +-32, so 1000 turns into 32 but
// infinity into 0. Clamping alone would let NaN through and turn infinity into 32.
float guard (float x)
{
    return std::isfinite (x) ? std::clamp (x, -32.0f, 32.0f) : 0.0f;
}

// The limiter written the direct way: the minimum and the mean are taken over the whole window at
// every sample, without the queue and the running sum.
std::vector<std::vector<double>> bruteForce (const std::vector<std::vector<float>>& input, double sampleRate)
{
    const auto length = std::max (1, (int) std::ceil (0.001 * sampleRate));
    // The distance to the target shrinks to 1/e in 60 ms, which is 2880 samples at 48 kHz.
    const auto release = std::exp (-1.0 / (sampleRate * 0.06));
    const auto numSamples = (int) input[0].size();
    std::vector<double> targets, smoothed;
    std::vector<std::vector<double>> out (input.size(), std::vector<double> ((size_t) numSamples, 0.0));
    double smoothedGain = 1.0;

    for (int n = 0; n < numSamples; ++n)
    {
        double peak = 0.0;
        for (const auto& channel : input)
            peak = std::max (peak, (double) std::abs (guard (channel[(size_t) n])));

        targets.push_back (peak > ceilingLevel ? ceilingLevel / peak : 1.0);
        // The window holds length + 1 targets, from the sample about to leave up to the newest.
        // Early on it is cut off at index 0; targets are at most 1, so the absent ones would not
        // change the minimum.
        const auto minimum = *std::min_element (targets.begin() + std::max (0, n - length), targets.end());
        // A lower minimum is taken at once, a higher one is approached through the release. Either
        // way the smoothed gain stays at or below the minimum.
        smoothedGain = smoothedGain > minimum ? minimum : minimum * (1.0 - release) + smoothedGain * release;
        smoothed.push_back (smoothedGain);

        double sum = 0.0;
        // Each smoothed gain averaged here came from a window that still held the target of sample
        // n - length, so none lies above that target and neither does the mean. This keeps the
        // leaving sample under the ceiling: a peak of 2 has the target 0.472 and leaves at 0.944
        // or less. Positions before the start count as 1 and occur only while the output is still
        // 0.
        for (int k = n - length; k <= n; ++k)
            sum += k < 0 ? 1.0 : smoothed[(size_t) k];

        const auto gain = std::clamp (sum / (length + 1), 0.0, 1.0);

        for (size_t j = 0; j < input.size(); ++j)
            out[j][(size_t) n] = n >= length ? guard (input[j][(size_t) (n - length)]) * gain : 0.0;
    }

    return out;
}

std::vector<float> withSpikes (std::vector<float> signal, std::initializer_list<std::pair<int, float>> spikes)
{
    for (const auto& [index, value] : spikes)
        signal[(size_t) index] = value;

    return signal;
}
} // namespace

TEST (LookaheadLimiter, LookaheadIsOneMillisecondRoundedUp)
{
    struct Case { double rate; int lookahead; };

    // At 44100 Hz 44.1 samples round up to 45, and 500 Hz gives half a sample, which rounds up to
    // 1.
    for (const auto& c : { Case { 44100.0, 45 }, Case { 48000.0, 48 }, Case { 96000.0, 96 }, Case { 22050.0, 23 },
                           Case { 192000.0, 192 }, Case { 500.0, 1 } })
    {
        SCOPED_TRACE (c.rate);
        auto limiter = makeLimiter (c.rate);
        EXPECT_EQ (limiter.getLookahead(), c.lookahead);

        // An impulse below the ceiling leaves both channels exactly one lookahead later.
        dsptest::StereoBuffer buffer (400);
        buffer.channel[0][0] = 0.5f;
        buffer.channel[1][0] = -0.25f;
        limiter.process (buffer.pointers().data(), 2, buffer.length());

        for (int i = 0; i < buffer.length(); ++i)
        {
            ASSERT_EQ (buffer.channel[0][(size_t) i], i == c.lookahead ? 0.5f : 0.0f) << i;
            ASSERT_EQ (buffer.channel[1][(size_t) i], i == c.lookahead ? -0.25f : 0.0f) << i;
        }
    }
}

TEST (LookaheadLimiter, BelowTheCeilingTheSignalIsDelayedExactly)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto limiter = makeLimiter (rate);
        const auto length = (size_t) limiter.getLookahead();
        const dsptest::StereoBuffer input (dsptest::noise (3000, 0.9, 1), dsptest::sine (3000, 440.0, rate, 0.94));
        auto buffer = input;
        limiter.process (buffer.pointers().data(), 2, 1000);
        limiter.process (buffer.pointers (1000).data(), 2, 2000);

        for (size_t j = 0; j < 2; ++j)
            for (size_t i = 0; i < buffer.channel[j].size(); ++i)
                ASSERT_EQ (buffer.channel[j][i], i < length ? 0.0f : input.channel[j][i - length]) << "channel " << j << " sample " << i;
    }
}

TEST (LookaheadLimiter, CeilingIsNeverExceeded)
{
    constexpr int n = 24000;
    std::vector<float> bursts (n, 0.1f);
    for (int i = 0; i < n; ++i)
        if ((i / 20) % 7 == 0)
            bursts[(size_t) i] = (i % 2 == 0 ? 4.0f : -3.0f);

    std::vector<float> square (n);
    // Half a period, 37 samples, is shorter than the lookahead at both rates (45 and 48), and 1000
    // lies beyond the range that guard keeps.
    for (int i = 0; i < n; ++i)
        square[(size_t) i] = (i / 37) % 2 == 0 ? 1000.0f : -32.0f;

    const std::vector<std::vector<float>> signals {
        withSpikes (std::vector<float> (n, 0.0f), { { 5000, 2.0f }, { 5001, -2.0f }, { 9000, 30.0f } }),
        bursts,
        dsptest::noise (n, 2.0, 11),
        dsptest::sine (n, 997.0, 48000.0, 2.0),
        dsptest::sine (n, 40.0, 48000.0, 1.9953),
        square,
    };

    for (size_t s = 0; s < signals.size(); ++s)
    {
        for (const auto rate : { 44100.0, 48000.0 })
        {
            SCOPED_TRACE (testing::Message() << "signal " << s << " at " << rate);
            auto limiter = makeLimiter (rate);
            // Channel 1 gets the next signal in the list, wrapping from the last to the first, so
            // each signal is run in both channels.
            dsptest::StereoBuffer buffer (signals[s], signals[(s + 1) % signals.size()]);
            limiter.process (buffer.pointers().data(), 2, n);

            for (const auto& channel : buffer.channel)
                for (const auto x : channel)
                    ASSERT_LE (std::abs (x), ceilingBound);
        }
    }
}

TEST (LookaheadLimiter, MatchesTheDirectWindowComputation)
{
    constexpr int n = 12000;
    const auto quiet = dsptest::sine (n, 300.0, 48000.0, 0.5);

    const std::vector<std::vector<std::vector<float>>> cases {
        // One spike after a quiet stretch, then recovery.
        { withSpikes (quiet, { { 3000, 2.0f } }), quiet },
        // Two equal targets inside one window, and two further apart than the window.
        { withSpikes (quiet, { { 3000, 2.0f }, { 3010, -2.0f }, { 6000, 1.5f }, { 6100, 1.5f } }), quiet },
        // A smaller peak right after a larger one, then a larger one within the window.
        { withSpikes (quiet, { { 3000, 3.0f }, { 3005, 1.2f }, { 3030, 5.0f } }), dsptest::noise (n, 0.3, 5) },
        { dsptest::noise (n, 2.0, 17), dsptest::sine (n, 2500.0, 48000.0, 1.5) },
    };

    for (size_t c = 0; c < cases.size(); ++c)
    {
        for (const auto rate : { 44100.0, 48000.0 })
        {
            SCOPED_TRACE (testing::Message() << "case " << c << " at " << rate);
            const auto expected = bruteForce (cases[c], rate);
            auto limiter = makeLimiter (rate);
            dsptest::StereoBuffer buffer (cases[c][0], cases[c][1]);
            // In the spike cases the cut at 5000 falls about 2000 samples after the early spikes,
            // less than one 60 ms time constant, so the gain is still recovering when the second
            // call takes over.
            limiter.process (buffer.pointers().data(), 2, 5000);
            limiter.process (buffer.pointers (5000).data(), 2, n - 5000);

            for (size_t j = 0; j < 2; ++j)
                for (size_t i = 0; i < (size_t) n; ++i)
                    ASSERT_NEAR (buffer.channel[j][i], expected[j][i], 3.0e-7) << "channel " << j << " sample " << i;
        }
    }
}

TEST (LookaheadLimiter, SpikeLeavesAtTheCeilingWithTheSurroundingsAttenuated)
{
    auto limiter = makeLimiter (48000.0);
    const int length = limiter.getLookahead();
    const int spikeAt = 4000;
    dsptest::StereoBuffer buffer (withSpikes (std::vector<float> (12000, 0.5f), { { spikeAt, 2.0f } }),
                                  std::vector<float> (12000, 0.5f));
    limiter.process (buffer.pointers().data(), 2, buffer.length());
    const auto& out = buffer.channel[0];
    const auto at = [&] (int index) { return out[(size_t) index]; };

    // The input 2.0 has the target 0.944 / 2 = 0.472, and when it leaves, all 49 averaged gains
    // stand at that value.
    EXPECT_NEAR (at (spikeAt + length), ceilingLevel, 1.0e-7);
    EXPECT_EQ (at (spikeAt - 1), 0.5f);

    // The running mean falls over the L samples before the peak leaves and recovers after it.
    for (int k = 1; k < length; ++k)
        EXPECT_LT (at (spikeAt + k), at (spikeAt + k - 1));

    // Here 48 of the 49 averaged gains are 0.472 and one is still 1, which makes a mean of about
    // 0.483 and an output of about 0.241.
    EXPECT_LT (at (spikeAt + length - 1), 0.5f * 0.5f);

    // Starts two samples past the spike so that k - 1 does not land on the spike itself, whose
    // 0.944 is far above the 0.24 around it.
    for (int k = spikeAt + length + 2; k < 12000; ++k)
        ASSERT_GE (at (k), at (k - 1));

    // 60 ms after the spike has left the window the lost gain is down to about 1/e (the mean lags
    // the smoothed gain by about half a window).
    const auto t = ceilingLevel / 2.0;
    // Dividing by the input level 0.5 gives the gain. With t about 0.472 the expected loss is
    // 0.528 x 0.368, about 0.194.
    const auto lost = 1.0 - at (spikeAt + length + 2880) / 0.5;
    EXPECT_NEAR (lost, (1.0 - t) * std::exp (-1.0), 0.01);

    // One gain for both channels: channel 1 follows channel 0 everywhere but at the spike.
    for (int i = 0; i < buffer.length(); ++i)
    {
        if (i == spikeAt + length)
            continue;

        ASSERT_EQ (buffer.channel[1][(size_t) i], out[(size_t) i]) << "sample " << i;
    }
}

TEST (LookaheadLimiter, MonoUsesOnlyTheFirstChannel)
{
    const auto signal = withSpikes (dsptest::noise (4000, 0.5, 9), { { 1000, 3.0f }, { 2000, -6.0f } });
    auto mono = makeLimiter (48000.0);
    dsptest::StereoBuffer buffer (signal, std::vector<float> (4000, 0.25f));
    mono.process (buffer.pointers().data(), 1, 4000);

    for (const auto x : buffer.channel[1])
        ASSERT_EQ (x, 0.25f);

    const auto expected = bruteForce ({ signal }, 48000.0);

    for (size_t i = 0; i < signal.size(); ++i)
        ASSERT_NEAR (buffer.channel[0][i], expected[0][i], 3.0e-7) << "sample " << i;

    // The second delay line was left alone: in stereo afterwards, channel 1 starts with its silence.
    const auto quiet = dsptest::noise (200, 0.5, 10);
    dsptest::StereoBuffer stereo (quiet, quiet);
    mono.process (stereo.pointers().data(), 2, stereo.length());

    // 48 is the lookahead at 48 kHz. The gain may still be recovering from the mono part, but zero
    // times any gain stays zero.
    for (size_t i = 0; i < 48; ++i)
        ASSERT_EQ (stereo.channel[1][i], 0.0f) << "sample " << i;
}

TEST (LookaheadLimiter, NonFiniteInputCountsAsSilence)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    auto limiter = makeLimiter (48000.0);
    const int length = limiter.getLookahead();
    std::vector<float> signal (1000, 0.5f);
    signal[100] = nan;
    signal[300] = inf;
    signal[500] = -inf;
    float* channels[] { signal.data() };
    limiter.process (channels, 1, 1000);

    // No target falls below 1, so the delayed samples leave unchanged with the bad ones as 0.
    for (int i = 0; i < 1000; ++i)
    {
        const auto source = i - length;
        // The source is the input index that leaves at i: the NaN from 100 shows as 0 at 148. The
        // first 48 outputs come from the empty delay line.
        const auto expected = source < 0 || source == 100 || source == 300 || source == 500 ? 0.0f : 0.5f;
        ASSERT_EQ (signal[(size_t) i], expected) << "sample " << i;
    }
}

TEST (LookaheadLimiter, ResetRestoresSilenceAndUnityGain)
{
    auto limiter = makeLimiter (48000.0);
    const auto length = (size_t) limiter.getLookahead();
    auto loud = dsptest::noise (2000, 8.0, 4);
    float* loudChannels[] { loud.data() };
    limiter.process (loudChannels, 1, 2000);

    limiter.reset();
    const auto quiet = dsptest::noise (500, 0.9, 6);
    auto signal = quiet;
    float* channels[] { signal.data() };
    limiter.process (channels, 1, 500);

    // Samples left in the delay line would show in the first 48 outputs, a gain left below 1 in
    // those after them.
    for (size_t i = 0; i < signal.size(); ++i)
        ASSERT_EQ (signal[i], i < length ? 0.0f : quiet[i - length]) << "sample " << i;
}

TEST (LookaheadLimiter, UnpreparedLeavesTheAudioUntouched)
{
    LookaheadLimiter limiter;
    std::vector<float> signal { 5.0f, std::numeric_limits<float>::quiet_NaN(), -7.0f };
    float* channels[] { signal.data() };
    limiter.process (channels, 1, 3);
    // Without prepare there is no delay, no gain and no clean-up of bad samples: 5.0 stays above
    // the ceiling and NaN stays NaN, which needs isnan because NaN compares unequal even to
    // itself.
    EXPECT_EQ (signal[0], 5.0f);
    EXPECT_TRUE (std::isnan (signal[1]));
    EXPECT_EQ (signal[2], -7.0f);
}
