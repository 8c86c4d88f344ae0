#include "engine/SaturationCore.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 192000.0; // four times 48 kHz

double decibels (double dB) { return std::pow (10.0, dB / 20.0); }

SaturationCore makeCore (CoreTargets targets, double oversampledRate = rate)
{
    SaturationCore core;
    core.prepare (oversampledRate, targets);
    return core;
}

void processMono (SaturationCore& core, std::vector<float>& signal)
{
    float* channels[] { signal.data() };
    core.process (channels, 1, (int) signal.size());
}

// A mono signal through a core prepared with those targets.
std::vector<float> processed (CoreTargets targets, std::vector<float> signal, double oversampledRate = rate)
{
    auto core = makeCore (targets, oversampledRate);
    processMono (core, signal);
    return signal;
}

// What entered the 20 Hz DC blocker, recovered from the core's output: the blocker's one-pole and
// the 0.78 scale undone, in double precision.
std::vector<double> beforeTheDcBlocker (const std::vector<float>& output)
{
    const auto k = 1.0 - std::exp (-2.0 * 3.141592653589793 * 20.0 / rate);
    double state = 0.0;
    std::vector<double> input;

    for (const auto out : output)
    {
        const auto step = out / (0.78 * (1.0 - k));
        input.push_back (step + state);
        state += k * step;
    }

    return input;
}

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;

    for (auto i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / (double) (x.size() - from));
}

// The core's chain for one channel in double precision with the crusher off, written from the
// formulas with the coefficients as numbers at 192 kHz.
std::vector<double> referenceWithoutCrusher (const std::vector<float>& input, double z, double b, double y)
{
    const double hp = 0.002777753379229142, lp260 = 0.008472385429452056, lp3600 = 0.1111348342196351,
                 lp6200 = 0.18363565753055877, dc20 = 0.0006542843320946901;
    const double attack = 0.9965337989703691, release = 0.9999305579667652;
    const auto midDrive = decibels (30 * z + 6), threshold = decibels (-12 * z - 12), preGain = decibels (5 * z + 3);
    const auto exponent = 0.25 * z + 0.65, bias = 0.14 * z, lowDrive = 3 * z + 1.5, highDrive = 8 * z + 1.5;
    const auto lowGain = 0.7 * y + 0.45, midGain = 0.3 * b + 0.6, highGain = 0.32 * b + 0.08, presence = 0.45 * b + 0.12;

    double hpState = 0, lowState = 0, lowMidState = 0, tiltState = 0, dcState = 0, envelope = 0;
    std::vector<double> out;

    for (const auto x : input)
    {
        hpState += (x - hpState) * hp;
        const auto h = x - hpState;
        const auto k = std::abs (h) > envelope ? attack : release;
        envelope = k * envelope + (1 - k) * std::abs (h);
        const auto gain = envelope > threshold ? std::pow (threshold / envelope, exponent) : 1.0;
        const auto s = h * gain * preGain;
        lowState += (s - lowState) * lp260;
        lowMidState += (s - lowMidState) * lp3600;
        const auto sum = std::tanh ((s - lowMidState) * highDrive) * highGain
                       + (std::tanh ((lowMidState - lowState) * midDrive + bias) - std::tanh (bias)) * midGain
                       + std::tanh (lowState * lowDrive) * lowGain;
        tiltState += (sum - tiltState) * lp6200;
        const auto v = (sum - tiltState) * presence + tiltState;
        dcState += (v - dcState) * dc20;
        out.push_back ((v - dcState) * 0.78);
    }

    return out;
}
} // namespace

TEST (SaturationCore, FollowsItsChainWithTheCrusherOff)
{
    struct Case { float zarn, bite, body; double amplitude; };

    // Quiet (gain 1) and loud (compressing, saturating) material.
    for (const auto& c : { Case { 0.0f, 1.0f, 1.0f, 0.05 }, Case { 0.5f, 0.55f, 0.5f, 0.8 }, Case { 1.0f, 0.0f, 0.0f, 0.3 } })
    {
        SCOPED_TRACE (c.zarn);
        auto signal = dsptest::sine (4000, 700.0, rate, c.amplitude);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += (float) (0.3 * c.amplitude * std::sin (0.05 * (double) i));

        const auto expected = referenceWithoutCrusher (signal, c.zarn, c.bite, c.body);
        auto core = makeCore ({ c.zarn, c.bite, 0.0f, c.body });
        processMono (core, signal);

        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_NEAR (signal[i], expected[i], 2.0e-4) << "sample " << i;
    }
}

// A ramp that has run its 20 ms lands exactly on the target: the core then sounds exactly like one
// that stood on the target from its reset (with crush at most 0.2 the crusher samples every sample,
// so its instants cannot drift apart either).
TEST (SaturationCore, GlidesLandExactlyOnTheirTargets)
{
    struct Case { float zarn, crush; };

    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 1.0f, 0.08f }, Case { 0.0f, 0.08f }, Case { 1.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "zarn " << c.zarn << " crush " << c.crush);
        const CoreTargets target { c.zarn, 0.3f, c.crush, 0.8f };

        auto glided = makeCore ({ 1.0f - c.zarn, 0.9f, 0.2f - c.crush, 0.1f });
        glided.setTargets (target);
        std::vector<float> silence (3840, 0.0f);
        processMono (glided, silence);

        auto signal = dsptest::noise (3000, 0.9, 12);
        const auto expected = processed (target, signal);
        processMono (glided, signal);
        EXPECT_EQ (signal, expected);
    }
}

// Two cores gliding from different amounts to the same targets sound the same from the sample on
// which their ramps land: after exactly one ramp length of silence, not a sample earlier. The
// ramps last 20 ms at the oversampled rate, truncated, and never less than one sample.
TEST (SaturationCore, GlidesTakeTwentyMillisecondsAtTheOversampledRate)
{
    struct Case { double rate; int rampLength; };

    for (const auto& c : { Case { 176400.0, 3528 }, Case { 192000.0, 3840 }, Case { 384000.0, 7680 }, Case { 40.0, 1 } })
    {
        SCOPED_TRACE (c.rate);

        // Crush stays below 0.2, so the crusher samples every sample throughout.
        const auto afterSilence = [&c] (CoreTargets from, int silentSamples)
        {
            auto core = makeCore (from, c.rate);
            core.setTargets ({ 0.9f, 0.5f, 0.1f, 0.4f });
            std::vector<float> signal ((std::size_t) silentSamples, 0.0f);
            const auto tail = dsptest::noise (500, 0.9, 13);
            signal.insert (signal.end(), tail.begin(), tail.end());
            processMono (core, signal);
            return std::vector<float> (signal.end() - 500, signal.end());
        };

        const CoreTargets one { 0.2f, 0.3f, 0.05f, 0.7f }, other { 0.6f, 0.9f, 0.15f, 0.1f };
        EXPECT_EQ (afterSilence (one, c.rampLength - 1), afterSilence (other, c.rampLength - 1));

        if (c.rampLength > 1)
        {
            EXPECT_NE (afterSilence (one, c.rampLength - 2), afterSilence (other, c.rampLength - 2));
        }
    }
}

TEST (SaturationCore, TargetsAreClampedToTheUnitRange)
{
    const auto glideTo = [] (CoreTargets targets)
    {
        auto core = makeCore ({ 0.5f, 0.5f, 0.5f, 0.5f });
        core.setTargets (targets);
        auto signal = dsptest::noise (6000, 0.8, 14);
        processMono (core, signal);
        return signal;
    };

    EXPECT_EQ (glideTo ({ 2.0f, -1.0f, 1.5f, -0.01f }), glideTo ({ 1.0f, 0.0f, 1.0f, 0.0f }));
}

TEST (SaturationCore, SilenceInGivesExactlyZeroOut)
{
    for (const auto& targets : { CoreTargets { 0.0f, 0.0f, 0.0f, 0.0f }, CoreTargets { 1.0f, 1.0f, 1.0f, 1.0f },
                                 CoreTargets { 0.62f, 0.55f, 0.08f, 0.5f }, CoreTargets { 1.0f, 0.0f, 0.5f, 1.0f } })
    {
        SCOPED_TRACE (targets.zarn);
        auto core = makeCore (targets);
        dsptest::StereoBuffer buffer (6000, 0.0f);

        // Also while every control ramps.
        core.process (buffer.pointers().data(), 2, 2000);
        core.setTargets ({ 1.0f - targets.zarn, 1.0f - targets.bite, 1.0f - targets.crush, 1.0f - targets.body });
        core.process (buffer.pointers (2000).data(), 2, 4000);

        for (const auto& channel : buffer.channel)
            for (const auto x : channel)
                ASSERT_EQ (x, 0.0f);
    }
}

TEST (SaturationCore, ConstantInputDecaysToZero)
{
    for (const auto crush : { 0.0f, 0.08f, 1.0f })
    {
        SCOPED_TRACE (crush);
        auto core = makeCore ({ 0.62f, 0.55f, crush, 0.5f });
        std::vector<float> constant ((size_t) rate, 0.5f);
        processMono (core, constant);

        EXPECT_GT (*std::max_element (constant.begin(), constant.begin() + 2000), 0.01f);
        const auto tailPeak = std::abs (*std::max_element (constant.end() - 1000, constant.end(),
                                                           [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        EXPECT_LT (tailPeak, 1.0e-5f);
    }
}

// Crush changes nothing upstream of the crusher, so a core at crush 0 shows the band sum v that a
// crushing core quantises: from the two outputs the held samples follow, as held = (u - v) / mix + v.
TEST (SaturationCore, CrusherSamplesOnItsInstantsWithItsLevels)
{
    struct Case { float crush; int holdLength; double levels; };

    for (const auto& c : { Case { 1.0f, 24, 32.0 }, Case { 0.5f, 6, 1024.0 }, Case { 0.08f, 1, 18820.273848271412 } })
    {
        SCOPED_TRACE (c.crush);
        const auto signal = dsptest::sine (2400, 1000.0, rate, 0.7);
        const auto v = beforeTheDcBlocker (processed ({ 0.62f, 0.55f, 0.0f, 0.5f }, signal));
        const auto u = beforeTheDcBlocker (processed ({ 0.62f, 0.55f, c.crush, 0.5f }, signal));
        const auto mix = 0.65 * c.crush;
        int changes = 0;
        double previous = 0.0; // held after a reset

        for (std::size_t i = 0; i < signal.size(); ++i)
        {
            const auto steps = ((u[i] - v[i]) / mix + v[i]) * c.levels;
            ASSERT_NEAR (steps, std::round (steps), 0.2) << "not on a level at " << i;
            const auto held = std::round (steps);

            // The first sample after a reset is an instant.
            const auto instant = i % (std::size_t) c.holdLength == 0;

            if (held != previous)
            {
                ASSERT_TRUE (instant) << "changed off an instant at " << i;
                ++changes;
            }

            // On an instant it takes v to the nearest level; a v within reach of a half step is left out.
            const auto wanted = v[i] * c.levels;

            if (instant && std::abs (std::abs (wanted - std::trunc (wanted)) - 0.5) > 0.01)
            {
                ASSERT_EQ (held, std::round (wanted)) << "at " << i;
            }

            previous = held;
        }

        EXPECT_GT (changes, (int) signal.size() / c.holdLength / 2);
    }
}

TEST (SaturationCore, QuantiserRoundsHalvesAwayFromZeroAsRoundfDoes)
{
    struct Case { float in, out; };

    for (const auto& c : { Case { 2.5f, 3.0f }, Case { -2.5f, -3.0f }, Case { 0.5f, 1.0f }, Case { -0.5f, -1.0f },
                           Case { 1.4999999f, 1.0f }, Case { 0.49999997f, 0.0f }, Case { 3.5f, 4.0f },
                           Case { 8388607.5f, 8388608.0f }, Case { 16777216.0f, 16777216.0f }, Case { -1.0e30f, -1.0e30f } })
    {
        SCOPED_TRACE (c.in);
        EXPECT_EQ (roundHalfAwayFromZero (c.in), c.out);
    }

    EXPECT_TRUE (std::signbit (roundHalfAwayFromZero (-0.25f)));
    EXPECT_TRUE (std::signbit (roundHalfAwayFromZero (-0.0f)));
    EXPECT_EQ (roundHalfAwayFromZero (std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());

    // The same as the C library's roundf, bit for bit, over a spread of every sign and exponent.
    for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 65521)
    {
        const auto pattern = (std::uint32_t) bits;
        float x;
        std::memcpy (&x, &pattern, sizeof (x));

        if (std::isnan (x))
            continue;

        const auto expected = roundf (x), actual = roundHalfAwayFromZero (x);
        ASSERT_EQ (std::memcmp (&expected, &actual, sizeof (float)), 0) << x;
    }
}

// The detector is linked, so the second channel can hold the envelope where a test wants it while
// the first carries a tiny signal, which the chain passes linearly but for the gain.
TEST (SaturationCore, GainLawFollowsTheEnvelopeAboveTheThreshold)
{
    // An alternating input of amplitude a leaves the 85 Hz high-pass as a (2 - 2k) / (2 - k), which the
    // envelope then holds.
    const auto hp = 0.002777753379229142;
    const auto probe = dsptest::sine (40000, 1000.0, rate, 1.0e-4);

    const auto channelZeroWithEnvelope = [&] (double envelope)
    {
        auto core = makeCore ({ 0.0f, 0.5f, 0.0f, 0.5f });
        const auto amplitude = envelope * (2.0 - hp) / (2.0 - 2.0 * hp);
        std::vector<float> alternating (probe.size());

        for (std::size_t i = 0; i < alternating.size(); ++i)
            alternating[i] = (float) (i % 2 == 0 ? amplitude : -amplitude);

        dsptest::StereoBuffer buffer (probe, alternating);
        core.process (buffer.pointers().data(), 2, buffer.length());
        return buffer.channel[0];
    };

    const auto unity = channelZeroWithEnvelope (0.0);

    // zarn 0: threshold 10^(-12/20), exponent 0.65. The gain is the best-fitting scale between the
    // two probes, once the envelope and the DC blocker have settled.
    struct Case { double envelope, gain; };

    for (const auto& c : { Case { 0.5, 0.639 }, Case { 1.0, 0.4074 }, Case { 0.3, 0.8911 } })
    {
        SCOPED_TRACE (c.envelope);
        const auto out = channelZeroWithEnvelope (c.envelope);
        double product = 0.0, norm = 0.0;

        for (std::size_t i = 30000; i < out.size(); ++i)
        {
            product += (double) out[i] * unity[i];
            norm += (double) unity[i] * unity[i];
        }

        EXPECT_NEAR (product / norm, std::pow (decibels (-12) / c.envelope, 0.65), 1.0e-4);
        EXPECT_NEAR (product / norm, c.gain, 1.0e-3);
    }

    // Below the threshold the gain is exactly 1.
    EXPECT_EQ (channelZeroWithEnvelope (0.2), unity);
}

TEST (SaturationCore, DetectorIsLinkedAcrossChannels)
{
    const auto channelZeroLevel = [] (double channelOneAmplitude)
    {
        auto core = makeCore ({ 0.62f, 0.55f, 0.0f, 0.5f });
        dsptest::StereoBuffer buffer (dsptest::sine (20000, 440.0, rate, 0.01),
                                      dsptest::sine (20000, 3000.0, rate, channelOneAmplitude));
        core.process (buffer.pointers().data(), 2, buffer.length());
        return rms (buffer.channel[0], 10000);
    };

    EXPECT_LT (channelZeroLevel (0.9), 0.5 * channelZeroLevel (0.0));
}

// In mono the second channel is neither read nor written and its state stays at rest: afterwards in
// stereo the core sounds exactly like one whose second channel had silence all along.
TEST (SaturationCore, MonoReadsAndWritesOnlyChannelZero)
{
    const auto first = dsptest::noise (5000, 0.8, 3);
    const dsptest::StereoBuffer then (dsptest::noise (3000, 0.8, 15), dsptest::noise (3000, 0.8, 16));

    auto mono = makeCore ({ 0.62f, 0.55f, 0.5f, 0.5f });
    dsptest::StereoBuffer monoBuffer (first, std::vector<float> (5000, 0.75f));
    mono.process (monoBuffer.pointers().data(), 1, monoBuffer.length());
    EXPECT_EQ (monoBuffer.channel[1], std::vector<float> (5000, 0.75f));

    auto stereo = makeCore ({ 0.62f, 0.55f, 0.5f, 0.5f });
    dsptest::StereoBuffer stereoBuffer (first, std::vector<float> (5000, 0.0f));
    stereo.process (stereoBuffer.pointers().data(), 2, stereoBuffer.length());
    EXPECT_EQ (stereoBuffer.channel[0], monoBuffer.channel[0]);

    auto afterMono = then, afterStereo = then;
    mono.process (afterMono.pointers().data(), 2, afterMono.length());
    stereo.process (afterStereo.pointers().data(), 2, afterStereo.length());
    EXPECT_EQ (afterMono.channel[0], afterStereo.channel[0]);
    EXPECT_EQ (afterMono.channel[1], afterStereo.channel[1]);
}

TEST (SaturationCore, NonFiniteInputNeverLeavesTheStage)
{
    auto core = makeCore ({ 1.0f, 1.0f, 1.0f, 1.0f });
    std::vector<float> signal { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                1.0e30f, -1.0e30f, 0.5f, -std::numeric_limits<float>::infinity() };
    signal.resize (4000, 0.25f);
    processMono (core, signal);

    for (const auto x : signal)
        ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 32.0f);

    // Non-finite samples enter as silence: the first two samples stay exactly 0.
    EXPECT_EQ (signal[0], 0.0f);
    EXPECT_EQ (signal[1], 0.0f);
}
