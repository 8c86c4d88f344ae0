#include "engine/HighBandTamer.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 192000.0; // four times 48 kHz

// The split's one-pole coefficient at this rate: 1 - exp (-2 pi 6500 / 192000).
constexpr double split = 0.1916110823880719;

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

// Once the split has settled on an alternating input of amplitude a, its low-pass part is
// +-a c / (2 - c) and its high band +-a (2 - 2c) / (2 - c); the output is the low-pass part plus the
// gain times the high band, so an output sample shows the gain.
double gainShownBy (float output, double amplitude)
{
    return (std::abs (output) * (2.0 - split) / amplitude - split) / (2.0 - 2.0 * split);
}

// The gain, shown by 200 samples of a quiet alternating probe whose high band stays below the threshold.
double probeGain (HighBandTamer& tamer)
{
    auto probe = nyquist (200, 0.05f);
    processMono (tamer, probe);
    return gainShownBy (probe.back(), 0.05);
}
} // namespace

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
    const float amplitude = 0.8f;

    // After 1 ms the gain has nearly reached its floor.
    auto early = makeTamer();
    auto firstMillisecond = nyquist (192, amplitude);
    processMono (early, firstMillisecond);
    EXPECT_LT (gainShownBy (firstMillisecond.back(), amplitude), 0.51);

    // At the end it sits on the floor: with the high band halved the output is +-a / (2 - c), with
    // c the split's coefficient for 6.5 kHz.
    auto tamer = makeTamer();
    auto signal = nyquist (19200, amplitude);
    processMono (tamer, signal);
    const auto expected = amplitude / (2.0 - split);
    EXPECT_NEAR (std::abs (signal[19198]), expected, 1.0e-5);
    EXPECT_NEAR (std::abs (signal[19199]), expected, 1.0e-5);
}

TEST (HighBandTamer, StaticGainBetweenThresholdAndFloor)
{
    // The envelope holds the power h^2 of the settled high band, and the gain settles on
    // 0.0288 / (h^2 + 0.0144).
    struct Case { double power, gain; };

    for (const auto& k : { Case { 0.0216, 0.8 }, Case { 0.0288, 2.0 / 3.0 }, Case { 0.02, 0.0288 / 0.0344 } })
    {
        SCOPED_TRACE (k.power);
        const auto highBand = std::sqrt (k.power);
        const auto amplitude = highBand * (2.0 - split) / (2.0 - 2.0 * split);
        auto tamer = makeTamer();
        auto signal = nyquist (19200, (float) amplitude);
        processMono (tamer, signal);

        EXPECT_NEAR (gainShownBy (signal[19199], amplitude), k.gain, 1.0e-4);
        EXPECT_NEAR (std::abs (signal[19199]), amplitude - (1.0 - k.gain) * highBand, 1.0e-5);
    }
}

TEST (HighBandTamer, GainReturnsWithItsReleaseAndSnapsToExactlyOne)
{
    auto tamer = makeTamer();
    auto burst = nyquist (19200, 0.8f);
    processMono (tamer, burst);

    // Once the envelope has fallen under the threshold, the lost gain shrinks by 1/e every 25 ms.
    std::vector<float> silence ((size_t) (0.005 * rate) - 200, 0.0f);
    processMono (tamer, silence);
    const auto deficit = 1.0 - probeGain (tamer);
    ASSERT_GT (deficit, 0.3);

    std::vector<float> timeConstant ((size_t) (0.025 * rate) - 200, 0.0f);
    processMono (tamer, timeConstant);
    EXPECT_NEAR ((1.0 - probeGain (tamer)) / deficit, std::exp (-1.0), 1.0e-3);

    // A tiny sample right after a loud one has a high band far larger than itself, so any gain
    // short of exactly 1 shows in it. The deficit falls below 1e-8 after about 25 ms x ln (0.5 / 1e-8),
    // some 440 ms; then the gain snaps to 1 and the output is the input, bit for bit.
    const auto tinyAfterLoud = [&tamer]
    {
        std::vector<float> pair { 0.5f, 1.0e-6f };
        processMono (tamer, pair);
        return pair[1];
    };

    std::vector<float> more ((size_t) (0.3 * rate), 0.0f);
    processMono (tamer, more);
    EXPECT_NE (tinyAfterLoud(), 1.0e-6f);

    std::vector<float> rest ((size_t) (0.2 * rate), 0.0f);
    processMono (tamer, rest);
    EXPECT_EQ (tinyAfterLoud(), 1.0e-6f);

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

    // Channel 0's own high band would pass untouched (see above); here it is turned down with
    // channel 1's, which settles at a / (2 - c).
    double channelZeroPeak = 0.0;

    for (size_t i = 9000; i < 9600; ++i)
        channelZeroPeak = std::max (channelZeroPeak, std::abs ((double) buffer.channel[0][i]));

    EXPECT_LT (channelZeroPeak, 0.05 * 0.75);
    EXPECT_NEAR (std::abs (buffer.channel[1][9599]), amplitude / (2.0 - split), 1.0e-5);
}

// In mono the second channel is neither read nor written and its split stays at rest: afterwards in
// stereo the tamer sounds exactly like one whose second channel had silence all along.
TEST (HighBandTamer, MonoReadsAndWritesOnlyChannelZero)
{
    auto mono = makeTamer();
    dsptest::StereoBuffer monoBuffer (nyquist (4000, 0.8f), nyquist (4000, 0.3f));
    mono.process (monoBuffer.pointers().data(), 1, monoBuffer.length());
    EXPECT_EQ (monoBuffer.channel[1], nyquist (4000, 0.3f));
    EXPECT_LT (gainShownBy (monoBuffer.channel[0].back(), 0.8), 0.51);

    auto stereo = makeTamer();
    dsptest::StereoBuffer stereoBuffer (nyquist (4000, 0.8f), std::vector<float> (4000, 0.0f));
    stereo.process (stereoBuffer.pointers().data(), 2, stereoBuffer.length());

    const dsptest::StereoBuffer then (dsptest::noise (2000, 0.8, 31), dsptest::sine (2000, 12000.0, rate, 0.6));
    auto afterMono = then, afterStereo = then;
    mono.process (afterMono.pointers().data(), 2, afterMono.length());
    stereo.process (afterStereo.pointers().data(), 2, afterStereo.length());
    EXPECT_EQ (afterMono.channel[0], afterStereo.channel[0]);
    EXPECT_EQ (afterMono.channel[1], afterStereo.channel[1]);
}
