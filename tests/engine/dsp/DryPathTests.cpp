/*
 * Checks the two parts that carry the dry signal beside the processed one: a delay by a whole
 * number of samples and a linear blend of the two signals. Both work in place on arrays of channel
 * pointers, so the tests compare with an untouched copy of the input or feed constants whose
 * result is known. Both also carry state from call to call, which is why signals are cut into
 * slices and a reset has to bring back the starting state.
 */
#include "engine/BypassCrossfade.h"
#include "engine/DryDelay.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Reference for the delay: {a, b, c, d} with a delay of 2 becomes {0, 0, a, b}. With a delay of
// x.size() or more the loop never runs and the result is all zeros.
std::vector<float> delayed (const std::vector<float>& x, int delay)
{
    std::vector<float> out (x.size(), 0.0f);

    for (auto i = (std::size_t) delay; i < x.size(); ++i)
        out[i] = x[i - (std::size_t) delay];

    return out;
}
} // namespace

TEST (DryDelay, DelaysBothChannelsByExactlyItsLength)
{
    for (const auto length : { 1, 7, 62, 110 })
    {
        SCOPED_TRACE (length);
        DryDelay delay;
        delay.prepare (length);
        EXPECT_EQ (delay.getLength(), length);

        const dsptest::StereoBuffer input (dsptest::noise (3000, 1.0, 2), dsptest::sine (3000, 440.0, 48000.0, 0.5));
        auto buffer = input;
        int start = 0;

        // Slices shorter and longer than the delay, one of them empty.
        for (const auto slice : { 1, length, 0, 500, 3, 1000 })
        {
            delay.process (buffer.pointers (start).data(), 2, slice);
            start += slice;
        }

        // The slices above add up to 1504 + length samples, so with length 110 this last call
        // takes the remaining 1386 of 3000.
        delay.process (buffer.pointers (start).data(), 2, buffer.length() - start);

        EXPECT_EQ (buffer.channel[0], delayed (input.channel[0], length));
        EXPECT_EQ (buffer.channel[1], delayed (input.channel[1], length));
    }
}

TEST (DryDelay, LengthZeroPassesTheSignalOn)
{
    DryDelay delay;
    delay.prepare (0);
    const dsptest::StereoBuffer input (dsptest::noise (100, 1.0, 3), dsptest::noise (100, 1.0, 4));
    auto buffer = input;
    delay.process (buffer.pointers().data(), 2, buffer.length());
    EXPECT_EQ (buffer.channel[0], input.channel[0]);
    EXPECT_EQ (buffer.channel[1], input.channel[1]);
}

TEST (DryDelay, MonoLeavesTheSecondChannelAndItsLineAlone)
{
    DryDelay delay;
    delay.prepare (5);
    const auto first = dsptest::noise (100, 1.0, 5);
    dsptest::StereoBuffer mono (first, std::vector<float> (100, 0.25f));
    delay.process (mono.pointers().data(), 1, mono.length());
    EXPECT_EQ (mono.channel[1], std::vector<float> (100, 0.25f));

    // In stereo afterwards, the second line gives back silence before the second channel's own input.
    const dsptest::StereoBuffer input (dsptest::noise (50, 1.0, 6), dsptest::noise (50, 1.0, 7));
    auto stereo = input;
    delay.process (stereo.pointers().data(), 2, stereo.length());
    EXPECT_EQ (stereo.channel[1], delayed (input.channel[1], 5));
    // Of the 100 mono samples 95 have come out, so the last five still wait in the first line and
    // lead the stereo output.
    EXPECT_EQ (std::vector<float> (stereo.channel[0].begin(), stereo.channel[0].begin() + 5),
               std::vector<float> (first.end() - 5, first.end()));
}

TEST (DryDelay, ResetEmptiesBothLines)
{
    DryDelay delay;
    delay.prepare (9);
    dsptest::StereoBuffer loud (dsptest::noise (40, 1.0, 8), dsptest::noise (40, 1.0, 9));
    // Thirteen samples fill the nine-sample lines and run four past, so the reset comes while both
    // still hold loud samples.
    delay.process (loud.pointers().data(), 2, 13);
    delay.reset();

    const dsptest::StereoBuffer input (dsptest::noise (60, 1.0, 10), dsptest::noise (60, 1.0, 11));
    auto buffer = input;
    delay.process (buffer.pointers().data(), 2, buffer.length());
    EXPECT_EQ (buffer.channel[0], delayed (input.channel[0], 9));
    EXPECT_EQ (buffer.channel[1], delayed (input.channel[1], 9));
}

namespace
{
// The crossfade over `length` samples of processed 1 and dry 0 reads back its own fade amount.
std::vector<float> fadeAmounts (BypassCrossfade& fade, int length)
{
    dsptest::StereoBuffer processed (length, 1.0f);
    dsptest::StereoBuffer dry (length, 0.0f);
    const float* dryChannels[] { dry.channel[0].data(), dry.channel[1].data() };
    fade.process (processed.pointers().data(), dryChannels, 2, length);
    EXPECT_EQ (processed.channel[0], processed.channel[1]);
    return processed.channel[0];
}
} // namespace

TEST (BypassCrossfade, AfterResetTheFirstTargetIsTakenWithoutAFade)
{
    BypassCrossfade fade;
    fade.prepare (48000.0);

    for (const auto bypassed : { true, false })
    {
        // Without this reset the second round would be a switch from bypassed to not bypassed, and
        // would fade.
        fade.reset();
        fade.setBypassed (bypassed);
        EXPECT_EQ (fadeAmounts (fade, 3000), std::vector<float> (3000, bypassed ? 0.0f : 1.0f));
    }
}

TEST (BypassCrossfade, SwitchingFadesLinearlyOverTwentyMillisecondsTruncated)
{
    struct Case { double rate; int length; };

    // The length is rate x 0.02 cut to an integer, but at least 1: 44100 Hz gives 882, while 30 Hz
    // gives 0.6, which is cut to 0 and raised to 1.
    for (const auto& c : { Case { 44100.0, 882 }, Case { 48000.0, 960 }, Case { 96000.0, 1920 }, Case { 30.0, 1 } })
    {
        SCOPED_TRACE (c.rate);
        BypassCrossfade fade;
        fade.prepare (c.rate);
        fade.setBypassed (false);
        EXPECT_EQ (fadeAmounts (fade, 100), std::vector<float> (100, 1.0f));

        for (const auto bypassed : { true, false })
        {
            // Set again before every slice, as the processor does, the target does not restart the fade.
            std::vector<float> amounts;

            for (int slice = 0; slice < 3 * c.length; slice += 100)
            {
                fade.setBypassed (bypassed);
                const auto more = fadeAmounts (fade, 100);
                amounts.insert (amounts.end(), more.begin(), more.end());
            }

            const auto target = bypassed ? 0.0f : 1.0f;

            for (int i = 0; i < c.length - 1; ++i)
            {
                // The first sample after the switch has already moved by one step: at 48 kHz
                // sample 0 stands 1/960 along, sample 958 stands 959/960 along and sample 959 is
                // on the target.
                const auto step = (double) (i + 1) / c.length;
                ASSERT_NEAR (amounts[(std::size_t) i], bypassed ? 1.0 - step : step, 1.0e-4) << i;
                ASSERT_NE (amounts[(std::size_t) i], target) << i;
            }

            for (auto i = (std::size_t) c.length - 1; i < amounts.size(); ++i)
                ASSERT_EQ (amounts[i], target) << i;
        }
    }
}

TEST (BypassCrossfade, BlendsProcessedAndDrySamplesLinearly)
{
    // At 100 Hz the fade takes two samples, so its first sample stands exactly half-way.
    BypassCrossfade fade;
    fade.prepare (100.0);
    // This first target is taken at once although no audio has run yet; only the second call
    // starts a fade.
    fade.setBypassed (false);
    fade.setBypassed (true);

    dsptest::StereoBuffer processed ({ 0.75f, 0.75f }, { -2.0f, -2.0f });
    dsptest::StereoBuffer dry ({ -0.25f, -0.25f }, { 3.0f, 3.0f });
    const float* dryChannels[] { dry.channel[0].data(), dry.channel[1].data() };
    fade.process (processed.pointers().data(), dryChannels, 2, 2);
    // Half-way, 0.5 x 0.75 + 0.5 x -0.25 gives 0.25, and the second sample is the dry -0.25.
    // Channel 1 goes through 0.5 x -2 + 0.5 x 3 = 0.5 to 3. These values are exact in binary, so
    // equality can be asked for.
    EXPECT_EQ (processed.channel[0], (std::vector<float> { 0.25f, -0.25f }));
    EXPECT_EQ (processed.channel[1], (std::vector<float> { 0.5f, 3.0f }));
}
