#include "engine/HighBandTamer.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 192000.0; // four times 48 kHz

HighBandTamer makeTamer()
{
    HighBandTamer tamer;
    tamer.prepare (rate);
    return tamer;
}

void processMono (HighBandTamer& tamer, std::vector<float>& signal)
{
    float* channels[] { signal.data() };
    tamer.process (channels, 1, (int) signal.size());
}

// Alternating +a, -a: almost all of it lies above the split.
std::vector<float> nyquist (int length, float amplitude)
{
    std::vector<float> out ((size_t) length);

    for (int i = 0; i < length; ++i)
        out[(size_t) i] = (i % 2 == 0) ? amplitude : -amplitude;

    return out;
}
} // namespace

TEST (HighBandTamer, CoefficientsAtFourTimes48k)
{
    const auto tamer = makeTamer();
    EXPECT_NEAR (tamer.lowpassCoeff, 0.1916, 1.0e-4);
    EXPECT_NEAR (tamer.lowpassCoeff, 0.1916110823880719, 1.0e-8);
    EXPECT_NEAR (tamer.envelopeCoeff, 0.008642988313277145, 1.0e-9);
    EXPECT_NEAR (tamer.attackCoeff, 0.9658736772410497, 1.0e-7);
    EXPECT_NEAR (tamer.releaseCoeff, 0.9997916883665486, 1.0e-7);
}

TEST (HighBandTamer, PassesQuietOrLowMaterialBitForBit)
{
    auto low = dsptest::sine (40000, 100.0, rate, 0.9);
    auto quietHigh = dsptest::sine (40000, 15000.0, rate, 0.05);
    std::vector<float> silence (4000, 0.0f);

    for (auto* signal : { &low, &quietHigh, &silence })
    {
        auto tamer = makeTamer();
        auto processed = *signal;
        processMono (tamer, processed);
        EXPECT_EQ (processed, *signal);
        EXPECT_EQ (tamer.gain, 1.0);
    }

    // Non-finite samples leave as 0, also while the gain is 1.
    auto tamer = makeTamer();
    std::vector<float> guarded { 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, std::numeric_limits<float>::infinity(), 0.0f };
    processMono (tamer, guarded);
    EXPECT_EQ (guarded, std::vector<float> (5, 0.0f));
}

TEST (HighBandTamer, UnpreparedPassesTheSanitisedSignal)
{
    HighBandTamer tamer;
    std::vector<float> signal { 0.5f, 40.0f, -40.0f, std::numeric_limits<float>::quiet_NaN(), -0.25f };
    processMono (tamer, signal);
    EXPECT_EQ (signal, (std::vector<float> { 0.5f, 32.0f, -32.0f, 0.0f, -0.25f }));
}

TEST (HighBandTamer, LoudHighBandIsHalvedWithinAMillisecond)
{
    auto tamer = makeTamer();
    const float amplitude = 0.8f;
    auto signal = nyquist (19200, amplitude);
    processMono (tamer, signal);

    // After 1 ms the gain has nearly reached its floor; at the end it sits on it.
    auto early = makeTamer();
    auto firstMillisecond = nyquist (192, amplitude);
    processMono (early, firstMillisecond);
    EXPECT_LT (early.gain, 0.51);
    EXPECT_NEAR (tamer.gain, 0.5, 1.0e-9);

    // Steady state of the split for an alternating input: low-pass part +-a c / (2 - c), high
    // band +-a (2 - 2c) / (2 - c); with the high band halved the output is +-a / (2 - c).
    const auto c = 0.1916110823880719;
    const auto expected = amplitude / (2.0 - c);
    EXPECT_NEAR (std::abs (signal[19198]), expected, 1.0e-5);
    EXPECT_NEAR (std::abs (signal[19199]), expected, 1.0e-5);
}

TEST (HighBandTamer, StaticGainBetweenThresholdAndFloor)
{
    // An alternating input of amplitude a settles to a high band of +-a (2 - 2c) / (2 - c), whose
    // power h^2 the envelope then holds: the gain settles on 0.0288 / (h^2 + 0.0144), and the output
    // is the input minus (1 - gain) times the high band.
    const auto c = 0.1916110823880719;

    struct Case { double power, gain; };

    for (const auto& k : { Case { 0.0216, 0.8 }, Case { 0.0288, 2.0 / 3.0 }, Case { 0.02, 0.0288 / 0.0344 } })
    {
        SCOPED_TRACE (k.power);
        const auto highBand = std::sqrt (k.power);
        const auto amplitude = highBand * (2.0 - c) / (2.0 - 2.0 * c);
        auto tamer = makeTamer();
        auto signal = nyquist (19200, (float) amplitude);
        processMono (tamer, signal);

        EXPECT_NEAR (tamer.envelope, k.power, 1.0e-6);
        EXPECT_NEAR (tamer.gain, k.gain, 1.0e-4);
        EXPECT_NEAR (std::abs (signal[19199]), amplitude - (1.0 - k.gain) * highBand, 1.0e-5);
    }
}

TEST (HighBandTamer, GainReturnsWithItsReleaseAndSnapsToExactlyOne)
{
    auto tamer = makeTamer();
    auto burst = nyquist (19200, 0.8f);
    processMono (tamer, burst);

    // Once the envelope has fallen under the threshold, the lost gain shrinks by 1/e every 25 ms.
    std::vector<float> silence ((size_t) (0.005 * rate), 0.0f);
    processMono (tamer, silence);
    const auto deficit = 1.0 - tamer.gain;
    ASSERT_GT (deficit, 0.3);

    std::vector<float> timeConstant ((size_t) (0.025 * rate), 0.0f);
    processMono (tamer, timeConstant);
    EXPECT_NEAR ((1.0 - tamer.gain) / deficit, std::exp (-1.0), 1.0e-3);

    // The deficit falls below 1e-8 after about 25 ms x ln (0.5 / 1e-8), some 440 ms.
    std::vector<float> more ((size_t) (0.3 * rate), 0.0f);
    processMono (tamer, more);
    EXPECT_LT (tamer.gain, 1.0);

    std::vector<float> rest ((size_t) (0.2 * rate), 0.0f);
    processMono (tamer, rest);
    EXPECT_EQ (tamer.gain, 1.0);

    auto high = dsptest::sine (1000, 15000.0, rate, 0.05);
    auto processed = high;
    processMono (tamer, processed);
    EXPECT_EQ (processed, high);
}

TEST (HighBandTamer, LouderChannelSetsOneGainForBoth)
{
    auto tamer = makeTamer();
    const float amplitude = 0.8f;
    dsptest::StereoBuffer buffer (dsptest::sine (9600, 15000.0, rate, 0.05), nyquist (9600, amplitude));
    tamer.process (buffer.pointers().data(), 2, buffer.length());
    EXPECT_NEAR (tamer.gain, 0.5, 1.0e-6);

    // Channel 0's own high band would pass untouched (see above); here it is turned down with
    // channel 1's, which settles at a / (2 - c).
    double channelZeroPeak = 0.0;

    for (size_t i = 9000; i < 9600; ++i)
        channelZeroPeak = std::max (channelZeroPeak, std::abs ((double) buffer.channel[0][i]));

    EXPECT_LT (channelZeroPeak, 0.05 * 0.75);
    EXPECT_NEAR (std::abs (buffer.channel[1][9599]), amplitude / (2.0 - 0.1916110823880719), 1.0e-5);
}

TEST (HighBandTamer, MonoReadsAndWritesOnlyChannelZero)
{
    auto tamer = makeTamer();
    dsptest::StereoBuffer buffer (nyquist (4000, 0.8f), nyquist (4000, 0.3f));
    tamer.process (buffer.pointers().data(), 1, buffer.length());

    EXPECT_EQ (buffer.channel[1], nyquist (4000, 0.3f));
    EXPECT_EQ (tamer.lowpassState[1], 0.0f);
    EXPECT_LT (tamer.gain, 0.51);
}
