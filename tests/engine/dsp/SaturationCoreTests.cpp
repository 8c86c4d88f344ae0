#include "engine/SaturationCore.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

TEST (SaturationCore, DerivedValuesAtTheEndsOfTheirRanges)
{
    struct Case
    {
        float z, c;
        double midDrive, threshold, preGain, exponent, bias, tanhBias, lowDrive, highDrive;
        int holdLength;
        double levels;
    };

    const Case cases[] {
        { 0.0f, 0.0f, decibels (6), decibels (-12), decibels (3), 0.65, 0.0, 0.0, 1.5, 1.5, 1, 32768.0 },
        { 1.0f, 1.0f, decibels (36), decibels (-24), decibels (8), 0.9, 0.14, 0.13909244787845804, 4.5, 9.5, 24, 32.0 },
        { 0.0f, 0.5f, decibels (6), decibels (-12), decibels (3), 0.65, 0.0, 0.0, 1.5, 1.5, 6, 1024.0 },
        { 0.0f, 0.08f, decibels (6), decibels (-12), decibels (3), 0.65, 0.0, 0.0, 1.5, 1.5, 1, 18820.273848271412 },
    };

    for (const auto& c : cases)
    {
        // Reached at rest after a reset, and at the end of a ramp from the other end of the range.
        for (const auto ramped : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "zarn " << c.z << " crush " << c.c << (ramped ? " ramped" : ""));
            auto core = makeCore (ramped ? CoreTargets { 1.0f - c.z, 0.5f, 1.0f - c.c, 0.5f } : CoreTargets { c.z, 0.5f, c.c, 0.5f });
            std::vector<float> silence (ramped ? 3840 : 1, 0.0f);

            if (ramped)
                core.setTargets ({ c.z, 0.5f, c.c, 0.5f });

            processMono (core, silence);

            const auto near = [] (double actual, double expected) { return std::abs (actual - expected) <= 2.0e-6 * std::max (1.0, expected); };
            EXPECT_PRED2 (near, core.midDrive, c.midDrive);
            EXPECT_PRED2 (near, core.threshold, c.threshold);
            EXPECT_PRED2 (near, core.preGain, c.preGain);
            EXPECT_PRED2 (near, core.exponent, c.exponent);
            EXPECT_PRED2 (near, core.bias, c.bias);
            EXPECT_PRED2 (near, core.tanhBias, c.tanhBias);
            EXPECT_PRED2 (near, core.lowDrive, c.lowDrive);
            EXPECT_PRED2 (near, core.highDrive, c.highDrive);
            EXPECT_EQ (core.holdLength, c.holdLength);
            EXPECT_PRED2 (near, core.levels, c.levels);
        }
    }
}

TEST (SaturationCore, PreparesCoefficientsAndTwentyMillisecondRamps)
{
    struct Case { double rate; int rampLength; };

    for (const auto& c : { Case { 176400.0, 3528 }, Case { 192000.0, 3840 }, Case { 384000.0, 7680 }, Case { 40.0, 1 } })
    {
        const auto core = makeCore ({}, c.rate);
        EXPECT_EQ (core.zarnRamp.rampLength, c.rampLength);
        EXPECT_EQ (core.biteRamp.rampLength, c.rampLength);
        EXPECT_EQ (core.crushRamp.rampLength, c.rampLength);
        EXPECT_EQ (core.bodyRamp.rampLength, c.rampLength);
    }

    const auto core = makeCore ({});

    for (const auto& channel : core.channelState)
    {
        EXPECT_NEAR (channel.hp85Coeff, 0.002777753379229142, 1.0e-9);
        EXPECT_NEAR (channel.lp260Coeff, 0.008472385429452056, 1.0e-9);
        EXPECT_NEAR (channel.lp3600Coeff, 0.1111348342196351, 1.0e-8);
        EXPECT_NEAR (channel.lp6200Coeff, 0.18363565753055877, 1.0e-8);
        EXPECT_NEAR (channel.dc20Coeff, 0.0006542843320946901, 1.0e-10);
    }

    EXPECT_NEAR (core.attackCoeff, 0.9965337989703691, 1.0e-7);
    EXPECT_NEAR (core.releaseCoeff, 0.9999305579667652, 1.0e-7);
}

TEST (SaturationCore, TargetsAreClampedToTheUnitRange)
{
    auto core = makeCore ({ 0.5f, 0.5f, 0.5f, 0.5f });
    core.setTargets ({ 2.0f, -1.0f, 1.5f, -0.01f });
    EXPECT_EQ (core.zarnRamp.target, 1.0f);
    EXPECT_EQ (core.biteRamp.target, 0.0f);
    EXPECT_EQ (core.crushRamp.target, 1.0f);
    EXPECT_EQ (core.bodyRamp.target, 0.0f);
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

TEST (SaturationCore, CrusherSamplesOnItsInstantsWithItsLevels)
{
    struct Case { float crush; int holdLength; double levels; };

    for (const auto& c : { Case { 1.0f, 24, 32.0 }, Case { 0.5f, 6, 1024.0 }, Case { 0.08f, 1, 18820.273848271412 } })
    {
        SCOPED_TRACE (c.crush);
        auto core = makeCore ({ 0.62f, 0.55f, c.crush, 0.5f });
        auto signal = dsptest::sine (2400, 1000.0, rate, 0.7);
        auto previous = core.channelState[0].heldSample;
        int changes = 0;

        for (int i = 0; i < (int) signal.size(); ++i)
        {
            float* channels[] { &signal[(size_t) i] };
            core.process (channels, 1, 1);
            const auto held = core.channelState[0].heldSample;

            if (held != previous)
            {
                // The first sample after a reset is an instant.
                ASSERT_EQ (i % c.holdLength, 0) << "held sample changed off an instant at " << i;
                ++changes;
            }

            const auto steps = (double) held * c.levels;
            ASSERT_NEAR (steps, std::round (steps), 1.0e-6 * std::abs (steps) + 1.0e-4) << "at " << i;
            previous = held;
        }

        EXPECT_GT (changes, (int) signal.size() / c.holdLength / 2);
    }

    auto core = makeCore ({ 0.62f, 0.55f, 0.0f, 0.5f });
    auto loud = dsptest::sine (2400, 1000.0, rate, 0.7);
    processMono (core, loud);
    EXPECT_EQ (core.channelState[0].heldSample, 0.0f);
}

TEST (SaturationCore, QuantisationRoundsHalvesAwayFromZero)
{
    // A bite amount whose presence weight 0.45 b + 0.12 is exactly one half.
    auto bite = 0.84f;
    while (0.45f * bite + 0.12f != 0.5f && bite < 0.85f)
        bite = std::nextafter (bite, 1.0f);
    ASSERT_EQ (0.45f * bite + 0.12f, 0.5f);

    struct Case { float tiltState; float held; };

    // At crush 1 there are 32 levels; with silence in and a frozen presence filter holding S, the
    // quantiser sees S / 2.
    for (const auto& c : { Case { 5.0f / 32.0f, 3.0f / 32.0f }, Case { -5.0f / 32.0f, -3.0f / 32.0f },
                           Case { 3.0f / 32.0f, 2.0f / 32.0f }, Case { 7.0f / 32.0f, 4.0f / 32.0f } })
    {
        SCOPED_TRACE (c.tiltState * 32.0f);
        auto core = makeCore ({ 0.0f, bite, 1.0f, 0.5f });
        core.channelState[0].lp6200Coeff = 0.0f;
        core.channelState[0].lp6200State = c.tiltState;
        std::vector<float> silence (1, 0.0f);
        processMono (core, silence);
        EXPECT_EQ (core.channelState[0].heldSample, c.held);

        // The output mixes 0.65 of the step into v, then the 20 Hz blocker and the 0.78 scale follow.
        const auto v = c.tiltState / 2.0, u = (c.held - v) * 0.65 + v;
        EXPECT_NEAR (silence[0], (u - u * 0.0006542843320946901) * 0.78, 1.0e-7);
    }
}

TEST (SaturationCore, GainLawFollowsTheEnvelopeAboveTheThreshold)
{
    // zarn 0: threshold 10^(-12/20), exponent 0.65. The gain shows in the low band's first state,
    // which is linear in the gained sample; a tiny input leaves the envelope where it was set.
    const auto lowStateWithEnvelope = [] (float envelope)
    {
        auto core = makeCore ({ 0.0f, 0.5f, 0.0f, 0.5f });
        core.envelope = envelope;
        std::vector<float> sample { 1.0e-4f };
        processMono (core, sample);
        return (double) core.channelState[0].lp260State;
    };

    const auto unity = lowStateWithEnvelope (0.0f);
    const auto release = 0.9999305579667652;

    struct Case { float envelope; double gain; };

    for (const auto& c : { Case { 0.5f, std::pow (decibels (-12) / (0.5 * release), 0.65) },
                           Case { 1.0f, std::pow (decibels (-12) / release, 0.65) },
                           Case { 0.2f, 1.0 } })
    {
        SCOPED_TRACE (c.envelope);
        EXPECT_NEAR (lowStateWithEnvelope (c.envelope) / unity, c.gain, 1.0e-5);
    }

    EXPECT_NEAR (std::pow (decibels (-12) / 0.5, 0.65), 0.639, 1.0e-3);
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

TEST (SaturationCore, MonoReadsAndWritesOnlyChannelZero)
{
    auto core = makeCore ({ 0.62f, 0.55f, 0.5f, 0.5f });
    dsptest::StereoBuffer buffer (dsptest::noise (5000, 0.8, 3), std::vector<float> (5000, 0.75f));
    core.process (buffer.pointers().data(), 1, buffer.length());

    for (const auto x : buffer.channel[1])
        ASSERT_EQ (x, 0.75f);

    const auto& second = core.channelState[1];
    for (const auto state : { second.hp85State, second.lp260State, second.lp3600State, second.lp6200State,
                              second.dc20State, second.heldSample })
        EXPECT_EQ (state, 0.0f);

    EXPECT_NE (core.channelState[0].lp3600State, 0.0f);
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
