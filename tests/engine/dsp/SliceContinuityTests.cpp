/*
 * Runs each block twice over the same stereo input, once in a single call and once in uneven
 * slices, and demands identical samples. Both instances go through the same prepare function, so a
 * difference can come only from state lost or advanced wrongly between calls. A process function
 * hides the differing call signatures.
 */
#include "engine/BypassCrossfade.h"
#include "engine/DryDelay.h"
#include "engine/HighBandTamer.h"
#include "engine/LookaheadLimiter.h"
#include "engine/PhaseRotator.h"
#include "engine/SaturationCore.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
template <typename Block>
using SliceProcess = std::function<void (Block&, dsptest::StereoBuffer&, int start, int length)>;

// The default for blocks that need nothing but the buffer; a block with a second input supplies
// its own function.
template <typename Block>
void inPlace (Block& block, dsptest::StereoBuffer& buffer, int start, int length)
{
    block.process (buffer.pointers (start).data(), 2, length);
}

// Every block keeps its state from call to call: cutting a signal into slices of any length must
// give the same samples as one call.
template <typename Block>
void expectSliceIndependent (const std::function<void (Block&)>& prepare, const SliceProcess<Block>& process = inPlace<Block>)
{
    const dsptest::StereoBuffer input (dsptest::noise (6000, 3.0, 21), dsptest::sine (6000, 5000.0, 48000.0, 1.4));

    Block whole;
    prepare (whole);
    auto expected = input;
    process (whole, expected, 0, expected.length());

    Block sliced;
    prepare (sliced);
    auto actual = input;
    int start = 0;

    // The cuts fall at 1, 8, 72, 572, 573 and 2573, leaving 3427 samples for the last call. The
    // zero length must change nothing.
    for (const auto length : { 1, 7, 64, 0, 500, 1, 2000 })
    {
        process (sliced, actual, start, length);
        start += length;
    }

    process (sliced, actual, start, input.length() - start);

    EXPECT_EQ (actual.channel[0], expected.channel[0]);
    EXPECT_EQ (actual.channel[1], expected.channel[1]);
}
} // namespace

TEST (SliceContinuity, EveryBlockCarriesItsStateAcrossSlices)
{
    expectSliceIndependent<PhaseRotator> ([] (PhaseRotator&) {});

    expectSliceIndependent<SaturationCore> ([] (SaturationCore& core)
    {
        core.prepare (192000.0, { 0.2f, 0.9f, 0.4f, 0.1f });
        // Starts a glide of 3840 samples at this rate, so all the cuts land while the controls are
        // moving.
        core.setTargets ({ 0.9f, 0.3f, 0.9f, 0.8f });
    });

    expectSliceIndependent<HighBandTamer> ([] (HighBandTamer& tamer) { tamer.prepare (192000.0); });
    expectSliceIndependent<LookaheadLimiter> ([] (LookaheadLimiter& limiter) { limiter.prepare (48000.0); });
    expectSliceIndependent<DryDelay> ([] (DryDelay& delay) { delay.prepare (113); });

    // A fade into bypass runs over 960 samples of the signal, against a dry signal of its own.
    dsptest::StereoBuffer dry (dsptest::sine (6000, 300.0, 48000.0, 0.9), dsptest::noise (6000, 1.0, 22));

    expectSliceIndependent<BypassCrossfade> (
        [] (BypassCrossfade& fade)
        {
            fade.prepare (48000.0);
            fade.setBypassed (false);
            fade.setBypassed (true);
        },
        [&dry] (BypassCrossfade& fade, dsptest::StereoBuffer& buffer, int start, int length)
        {
            // The dry signal must advance with the slice; otherwise each slice would mix in the
            // dry signal's beginning.
            const float* dryChannels[] { dry.channel[0].data() + start, dry.channel[1].data() + start };
            fade.process (buffer.pointers (start).data(), dryChannels, 2, length);
        });
}
