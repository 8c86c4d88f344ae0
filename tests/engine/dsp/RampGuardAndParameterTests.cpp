/*
 * Pins down the small helpers that carry control values and samples into the engine. A ramp gets
 * its length, is snapped to a start, is given a target and then advances once per call to next.
 * The guard and peak tests cover bad samples and concurrent writers. The parameter tests turn raw
 * control values, including non-finite ones, into the factors the engine uses.
 */
#include "engine/LinearRamp.h"
#include "engine/ParameterRules.h"
#include "engine/SampleGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The length is set before any target, since setTarget starts a ramp of that many calls. Snapping
// leaves the ramp at rest on the start value.
LinearRamp makeRamp (int rampLength, float start)
{
    LinearRamp ramp;
    ramp.rampLength = rampLength;
    ramp.snapTo (start);
    return ramp;
}
} // namespace

TEST (LinearRamp, TakesExactlyRampLengthCallsAndLandsOnTheTarget)
{
    struct Case { int length; float start, target; };

    // Lengths and values whose steps do not add up exactly in float.
    for (const auto& c : { Case { 1, 0.0f, 1.0f }, Case { 3, 0.0f, 1.0f }, Case { 960, 0.1f, 0.7f },
                           Case { 3840, 0.62f, 0.08f }, Case { 3528, 1.0f, 0.0f } })
    {
        SCOPED_TRACE (c.length);
        auto ramp = makeRamp (c.length, c.start);
        ramp.setTarget (c.target);

        // Stops one call short of the end. With length 3 from 0 to 1 it sees about 1/3 and 2/3,
        // and the next call must give exactly 1. With length 1 it is skipped and the first call
        // lands.
        for (int i = 1; i < c.length; ++i)
        {
            const auto value = ramp.next();
            ASSERT_NE (value, c.target) << "landed early at call " << i;
            const auto expected = c.start + (c.target - c.start) * (double) i / c.length;
            // The steps drift a little in float; only the last one must be exact.
            ASSERT_NEAR (value, expected, 1.0e-4);
        }

        EXPECT_EQ (ramp.next(), c.target);
        // A finished ramp stays on its target however often it is called.
        EXPECT_EQ (ramp.next(), c.target);
        EXPECT_EQ (ramp.countdown, 0);
    }
}

TEST (LinearRamp, NewTargetMidRampStartsAFullRampFromThePresentValue)
{
    auto ramp = makeRamp (4, 0.0f);
    ramp.setTarget (1.0f);
    ramp.next();
    EXPECT_EQ (ramp.next(), 0.5f);

    ramp.setTarget (0.0f);

    // The new ramp takes four full calls from 0.5, so its step is -0.125, not the remaining two
    // calls of the old one. All these values are exact in binary, which allows exact comparison.
    for (const auto expected : { 0.375f, 0.25f, 0.125f, 0.0f, 0.0f })
        EXPECT_EQ (ramp.next(), expected);
}

TEST (LinearRamp, IgnoresTinyAndNonFiniteTargetChanges)
{
    // In float the two near targets lie about 6e-8 from 0.5, so they are real changes that the
    // ramp must ignore, not values that round back to 0.5.
    for (const auto target : { 0.5f + 5.0e-8f, 0.5f - 5.0e-8f, notANumber })
    {
        auto ramp = makeRamp (8, 0.5f);
        ramp.setTarget (target);
        EXPECT_EQ (ramp.countdown, 0);
        EXPECT_EQ (ramp.next(), 0.5f);
    }

    auto ramp = makeRamp (8, 0.5f);
    // Rounds to a change of about 1.8e-7, which is enough to start a full ramp.
    ramp.setTarget (0.5f + 2.0e-7f);
    EXPECT_EQ (ramp.countdown, 8);
}

TEST (LinearRamp, SnapEndsARunningRamp)
{
    auto ramp = makeRamp (100, 0.0f);
    ramp.setTarget (1.0f);
    ramp.next();
    ramp.snapTo (0.25f);
    EXPECT_EQ (ramp.next(), 0.25f);
    EXPECT_EQ (ramp.target, 0.25f);
}

TEST (SampleGuard, ZeroesNonFiniteAndClampsToThirtyTwo)
{
    struct Case { float in, out; };
    // Subnormal values must pass unchanged: the guard does not flush them to zero.
    const auto denormal = std::numeric_limits<float>::denorm_min() * 12.0f;
    const auto negativeNan = -std::numeric_limits<float>::quiet_NaN();

    for (const auto& c : { Case { notANumber, 0.0f }, Case { negativeNan, 0.0f }, Case { infinity, 0.0f }, Case { -infinity, 0.0f },
                           Case { 40.0f, 32.0f }, Case { -40.0f, -32.0f },
                           Case { std::numeric_limits<float>::max(), 32.0f }, Case { -std::numeric_limits<float>::max(), -32.0f },
                           Case { 32.0f, 32.0f }, Case { std::nextafter (32.0f, 64.0f), 32.0f }, Case { -32.0f, -32.0f },
                           Case { 31.5f, 31.5f }, Case { -0.25f, -0.25f }, Case { denormal, denormal },
                           Case { -denormal, -denormal }, Case { 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.in);
        EXPECT_EQ (sanitiseSample (c.in), c.out);
    }

    // EXPECT_EQ treats -0 and 0 as equal, so the kept sign needs its own check.
    EXPECT_TRUE (std::signbit (sanitiseSample (-0.0f)));
}

TEST (RaisePeak, RaisesButNeverLowers)
{
    std::atomic<float> peak { 0.0f };

    raisePeak (peak, 0.5f);
    EXPECT_EQ (peak.load(), 0.5f);

    // Equal, negative and NaN candidates must leave the peak alone, as smaller ones do.
    for (const auto smaller : { 0.3f, 0.5f, 0.0f, -2.0f, notANumber })
    {
        raisePeak (peak, smaller);
        EXPECT_EQ (peak.load(), 0.5f);
    }

    raisePeak (peak, 0.75f);
    EXPECT_EQ (peak.load(), 0.75f);
}

TEST (RaisePeak, ConcurrentRaisesKeepTheLargest)
{
    std::atomic<float> peak { 0.0f };
    std::vector<std::thread> threads;

    // Thread t offers i * 4 + t, so the four rising sequences interleave without sharing a value.
    // A raise that compared and stored in separate steps could overwrite a larger value from
    // another thread. t is captured by value because the loop goes on changing it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&peak, t]
        {
            for (int i = 0; i < 20000; ++i)
                raisePeak (peak, (float) (i * 4 + t) * 1.0e-5f);
        });

    for (auto& thread : threads)
        thread.join();

    // The largest offer is 79999, from thread 3 on its last pass. The same float expression gives
    // the same rounding, so the match can be exact.
    EXPECT_EQ (peak.load(), (float) (19999 * 4 + 3) * 1.0e-5f);
}

TEST (ParameterRules, UnitParameterFallsBackToItsDefaultAndClamps)
{
    struct Case { float raw; std::size_t parameter; float expected; };

    // Raw values are percentages, clamped after division by 100: 150 gives 1 and -5 gives 0.
    // Non-finite values take the parameter's default instead of an end of the range, so infinity
    // for crush gives 0.08, not 1.
    for (const auto& c : { Case { notANumber, zarnIndex, 0.62f }, Case { notANumber, biteIndex, 0.55f },
                           Case { infinity, crushIndex, 0.08f }, Case { -infinity, bodyIndex, 0.5f },
                           Case { notANumber, mixIndex, 0.78f }, Case { 150.0f, mixIndex, 1.0f }, Case { 100.0f, zarnIndex, 1.0f },
                           Case { 1.0e30f, biteIndex, 1.0f }, Case { -5.0f, crushIndex, 0.0f }, Case { 0.0f, bodyIndex, 0.0f },
                           Case { 50.0f, mixIndex, 0.5f }, Case { 62.0f, bodyIndex, 0.62f }, Case { 8.0f, zarnIndex, 0.08f },
                           Case { 0.1f, biteIndex, 0.001f } })
    {
        SCOPED_TRACE (testing::Message() << c.raw << " for " << parameterTable[c.parameter].id);
        const std::atomic<float> raw { c.raw };
        EXPECT_NEAR (readUnitParameter (raw, parameterTable[c.parameter]), c.expected, 1.0e-7);
    }
}

TEST (ParameterRules, OutputGainIsTenToTheClampedExponent)
{
    struct Case { float raw; double exponent; };

    // The exponent is decibels / 20 with the decibels held to -24..6, so 12 gives 0.3 and -12.5
    // gives -0.625, a gain of about 0.237. Non-finite values fall back to -3 dB.
    for (const auto& c : { Case { notANumber, -0.15 }, Case { infinity, -0.15 }, Case { -infinity, -0.15 }, Case { 12.0f, 0.3 },
                           Case { 6.0f, 0.3 }, Case { 6.5f, 0.3 }, Case { -40.0f, -1.2 }, Case { -24.0f, -1.2 }, Case { -3.0f, -0.15 },
                           Case { 0.0f, 0.0 }, Case { -12.5f, -0.625 } })
    {
        SCOPED_TRACE (c.raw);
        const std::atomic<float> raw { c.raw };
        const auto expected = std::pow (10.0, c.exponent);
        // The tolerance scales with the gain, so quiet settings are checked as strictly as loud
        // ones.
        EXPECT_NEAR (readOutputGain (raw), expected, expected * 2.0e-7);
    }
}
