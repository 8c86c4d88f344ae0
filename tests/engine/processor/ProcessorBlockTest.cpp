/*
 * Checks how the processor treats host blocks, bypass, mix, gain, bad input, channel layouts and
 * meters, largely by comparing whole output streams exactly with a second processor or a computed
 * expectation. A test sets parameters, prepares the processor and then pushes vectors through it
 * in host-sized blocks. State carries over between runs on the same processor, so successive runs
 * form one continuous stream. Parameters set before preparation apply from the first sample, while
 * a mix or output change made afterwards glides. The peak meters are public state that the tests
 * preset and read directly.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace zarntest;

namespace
{
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A test signal with non-finite and over-range samples planted through it.
std::vector<float> hostileSignal (int length, int channel, bool withOverRange)
{
    auto x = signal (length, channel);
    const float planted[] { quietNaN, infinity, -infinity, 40.0f, -40.0f, 1.0e30f };

    // The seven-sample shift puts the channels' planted values at different indices: 100, 273, 446
    // in channel 0 and 107, 280, 453 in channel 1. Six values at a spacing of 173 repeat every
    // 1038 samples, so inputs of 4000 samples and more contain each value several times.
    for (int i = 100 + channel * 7, k = 0; i < length; i += 173, ++k)
    {
        const auto value = planted[k % 6];
        // With the flag off, 40, -40 and 1e30 become 0, while NaN and both infinities stay: they
        // fail the comparison with 32 but pass the isfinite test.
        x[(std::size_t) i] = (withOverRange || std::abs (value) < 32.0f || ! std::isfinite (value)) ? value : 0.0f;
    }

    return x;
}

// Samples are sanitised before the maximum is taken, so a NaN or infinity in the raw data cannot
// decide the expected peak.
float peakOf (const std::vector<std::vector<float>>& channels)
{
    float peak = 0.0f;

    for (const auto& ch : channels)
        for (const auto x : ch)
            peak = std::max (peak, std::abs (sanitiseSample (x)));

    return peak;
}
} // namespace

TEST (ProcessorBlocks, HostBlockLongerThanPreparedSizeIsSlicedWithoutLoss)
{
    // 1000 samples at a prepared size of 512 run as 512 + 488: the same as two host blocks of those sizes.
    MorthZarnProcessor sliced, split;
    prepare (sliced, 48000.0, 512);
    prepare (split, 48000.0, 512);

    const auto input = stereoSignal (1000);
    const auto a = run (sliced, input, 1000);

    auto b = run (split, part (input, 0, 512), 512);
    append (b, run (split, part (input, 512, 1000), 488));
    EXPECT_EQ (a, b);

    // Sample 999 is the last one of the 488-sample remainder. Equality alone would also hold if
    // both processors left their tails silent.
    for (const auto& channel : a)
        EXPECT_NE (channel[999], 0.0f);
}

TEST (ProcessorBlocks, ZeroSampleBlockChangesNothingAudible)
{
    MorthZarnProcessor p, reference;
    prepare (p, 48000.0, 256);
    prepare (reference, 48000.0, 256);

    // Non-zero presets make both a cleared and a raised meter visible.
    p.inputPeak = 0.25f;
    p.outputPeak = 0.125f;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    p.processBlockBypassed (empty, midi);

    EXPECT_EQ (p.inputPeak.load(), 0.25f);
    EXPECT_EQ (p.outputPeak.load(), 0.125f);

    const auto input = stereoSignal (600);
    // The empty bypassed call must not start a bypass fade or advance any state, or the two
    // streams would part here.
    EXPECT_EQ (run (p, input, 256), run (reference, input, 256));
}

TEST (ProcessorBlocks, UnpreparedProcessBlockSilencesAndBypassPassesThrough)
{
    // One processor was never prepared, the other was prepared, used and released; both must
    // behave the same.
    MorthZarnProcessor never, released;
    prepare (released, 48000.0, 128);
    run (released, stereoSignal (256), 128);
    released.releaseResources();

    for (auto* p : { &never, &released })
    {
        juce::AudioBuffer<float> buffer (3, 64);
        juce::MidiBuffer midi;

        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, 0.1f * (float) (ch + 1));

        // A deep copy, needed because the calls below work on the buffer in place.
        const juce::AudioBuffer<float> original (buffer);
        // Bypass has to run first: it leaves the samples as they were, so processBlock still gets
        // non-zero input and its silence means something.
        p->processBlockBypassed (buffer, midi);

        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

        p->processBlock (buffer, midi);

        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
    }
}

TEST (ProcessorBlocks, MidiIsDiscardedByBothEntryPoints)
{
    MorthZarnProcessor p;
    prepare (p, 48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();

    for (const auto bypassed : { false, true })
    {
        // Built anew on each pass, because the call before has emptied the previous one.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        EXPECT_TRUE (midi.isEmpty());
    }
}

// With the host's bypass held on, the output is the sanitised input delayed by exactly the latency,
// and after a reset the very first bypassed sample is already dry.
TEST (ProcessorBypass, BypassedOutputIsSanitisedInputDelayedByLatency)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        MorthZarnProcessor p;
        prepare (p, rate, 512);
        const auto latency = p.getLatencySamples();

        const std::vector<std::vector<float>> input { hostileSignal (5000, 0, true), hostileSignal (5000, 1, true) };
        // Bypass is on from the first block after preparation, so no fade is involved and the
        // comparison can begin at sample 0. Blocks of 333 do not divide 5000 evenly, so the last
        // one is a short block of 5.
        const auto out = run (p, input, 333, true);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (out[(std::size_t) ch], delayedSanitised (input[(std::size_t) ch], latency)) << rate;
    }
}

TEST (ProcessorBypass, BypassAfterProcessingLandsOnDelayedInputAfterTwentyMilliseconds)
{
    MorthZarnProcessor p;
    prepare (p, 48000.0, 512);
    const auto latency = p.getLatencySamples();

    const std::vector<std::vector<float>> input { hostileSignal (6000, 0, true), hostileSignal (6000, 1, true) };
    // Gets the processor running on the processed path, so the bypass below has to fade in instead
    // of starting dry.
    run (p, part (input, 0, 2000), 512);
    const auto out = run (p, part (input, 2000, 6000), 512, true);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto dry = delayedSanitised (input[(std::size_t) ch], latency);

        // The fade takes 960 samples, 20 ms at 48 kHz, and from there on equality must be exact.
        // Output index i belongs to stream position i + 2000, because out holds only the second
        // part.
        for (int i = 960; i < 4000; ++i)
            ASSERT_EQ (out[(std::size_t) ch][(std::size_t) i], dry[(std::size_t) (i + 2000)]) << i;
    }
}

TEST (ProcessorMix, MixZeroIsTheDryInputDelayedByLatencyTimesGain)
{
    MorthZarnProcessor p;
    // Set before preparation so that the stream starts on these values; a change made later would
    // glide and spoil the exact comparison.
    setPlain (p, "mix", 0.0f);
    setPlain (p, "output", -6.0f);
    prepare (p, 48000.0, 512);
    const auto latency = p.getLatencySamples();
    // Uses the value the parameter really holds, read back instead of assumed. For -6 dB the
    // factor is about 0.501, kept in single precision because the samples are compared exactly.
    const auto gain = std::pow (10.0f, plainValue (p, "output") * 0.05f);

    // Non-finite samples only: the dry path must see them as 0, and nothing reaches the limiter's ceiling.
    const std::vector<std::vector<float>> input { hostileSignal (4000, 0, false), hostileSignal (4000, 1, false) };
    const auto out = run (p, input, 512);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto dry = delayedSanitised (input[(std::size_t) ch], latency);

        for (std::size_t i = 0; i < dry.size(); ++i)
            ASSERT_EQ (out[(std::size_t) ch][i], dry[i] * gain) << i;
    }
}

TEST (ProcessorMix, MixBlendsWetAndAlignedDryLinearly)
{
    auto render = [] (float mix)
    {
        MorthZarnProcessor p;
        setPlain (p, "mix", mix);
        // Leaves headroom below the limiter, whose gain reduction would break the linear relation
        // between the three renders.
        setPlain (p, "output", -12.0f);
        prepare (p, 48000.0, 512);
        return run (p, stereoSignal (4000), 512);
    };

    const auto dry = render (0.0f);
    const auto half = render (50.0f);
    const auto wet = render (100.0f);

    double difference = 0.0;

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        for (std::size_t i = 0; i < dry[ch].size(); ++i)
        {
            // At mix 50 each sample must be the mean of the other two: 0.3 wet and 0.1 dry give
            // 0.2. A dry signal out of step with the wet one would fail here.
            ASSERT_NEAR (half[ch][i], 0.5f * (wet[ch][i] + dry[ch][i]), 1.0e-6f) << i;
            ASSERT_LT (std::abs (wet[ch][i]), limiterCeiling);
            difference += std::abs (wet[ch][i] - dry[ch][i]);
        }
    }

    // Without a real difference between wet and dry, the blend check above would pass whatever the
    // mix did.
    EXPECT_GT (difference, 1.0);
}

// A mix or output change between host blocks glides over one 20 ms ramp of the mixing point: up to
// the change the output equals a run at the old value, from the ramp's last step on it equals a run
// at the new value exactly, and in between it follows the straight line from one to the other. The
// limiter, which stays transparent at these levels, delays everything by its lookahead.
TEST (ProcessorMix, ParameterChangesBetweenBlocksGlideOverTwentyMilliseconds)
{
    // The fields mix and output are the base settings; the parameter named by id then runs from
    // one value to the other.
    struct Case { const char* id; float from, to, mix, output; };

    for (const auto& c : { Case { "output", 0.0f, -6.0f, 0.0f, 0.0f }, Case { "mix", 0.0f, 100.0f, 0.0f, -12.0f },
                           Case { "mix", 90.0f, 20.0f, 0.0f, -12.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.id << " " << c.from << " -> " << c.to);
        // Two whole blocks of 512, so the change falls exactly on a block boundary.
        const auto changeAt = 1024;
        const auto input = stereoSignal (4000);

        const auto render = [&] (float value, bool change)
        {
            MorthZarnProcessor p;
            setPlain (p, "mix", c.mix);
            setPlain (p, "output", c.output);
            // Must follow the two base settings, because id names one of them and this value has
            // to win.
            setPlain (p, c.id, value);
            prepare (p, 48000.0, 512);
            auto out = run (p, part (input, 0, changeAt), 512);

            if (change)
                setPlain (p, c.id, c.to);

            append (out, run (p, part (input, changeAt, 4000), 512));
            return out;
        };

        // Two steady runs frame the gliding one: the same input at the old value throughout and at
        // the new value throughout.
        const auto before = render (c.from, false);
        const auto after = render (c.to, false);
        const auto glided = render (c.from, true);
        const auto lookahead = 48, rampLength = 960;
        // Works out to 1024 + 48 + 960 - 1 = 2031. The ramp's first step leaves the limiter at
        // sample 1072 and its 960th at 2031, which already carries the full new value.
        const auto landed = changeAt + lookahead + rampLength - 1;

        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            // Guards against a case whose parameter has no effect, for which every check below
            // would hold trivially.
            ASSERT_NE (before[ch], after[ch]);

            for (int i = 0; i < (int) input[0].size(); ++i)
            {
                const auto n = (std::size_t) i;

                if (i < changeAt + lookahead)
                    ASSERT_EQ (glided[ch][n], before[ch][n]) << i;
                else if (i >= landed)
                    ASSERT_EQ (glided[ch][n], after[ch][n]) << i;
                else
                {
                    // Both the mix and the gain enter the output linearly.
                    const auto t = (double) (i - changeAt - lookahead + 1) / rampLength;
                    // At sample 1072 t is 1/960 and at 1551 it is 480/960, so the output must lie
                    // halfway there. The tolerance covers rounding, which the exact checks before
                    // and after the ramp do not need.
                    ASSERT_NEAR (glided[ch][n], before[ch][n] + (after[ch][n] - before[ch][n]) * t, 2.0e-5) << i;
                }
            }
        }
    }
}

TEST (ProcessorMix, OutputGainScalesTheResult)
{
    auto render = [] (float decibels)
    {
        MorthZarnProcessor p;
        setPlain (p, "output", decibels);
        prepare (p, 48000.0, 256);
        return run (p, stereoSignal (3000), 256);
    };

    const auto loud = render (-6.0f);
    const auto quiet = render (-18.0f);
    // The two settings lie 12 dB apart, a factor of about 0.251. The comparison relies on the gain
    // acting after the rest of the processing and on the limiter staying idle in both renders.
    const auto ratio = std::pow (10.0f, -12.0f * 0.05f);

    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t i = 0; i < loud[ch].size(); ++i)
            ASSERT_NEAR (quiet[ch][i], loud[ch][i] * ratio, 1.0e-6f);
}

TEST (ProcessorRobustness, HostileInputGivesFiniteOutputBelowCeilingOnEveryPath)
{
    MorthZarnProcessor p;
    setPlain (p, "zarn", 100.0f);
    setPlain (p, "crush", 100.0f);
    setPlain (p, "output", 6.0f);
    prepare (p, 44100.0, 256);

    const std::vector<std::vector<float>> input { hostileSignal (8000, 0, true), hostileSignal (8000, 1, true) };

    // Processed, then crossfading into bypass and back, so every branch of the crossfade runs. Only
    // the processed path is limited; the dry one carries the clamped input.
    for (const auto bypassed : { false, true, false })
    {
        // Must be read before the run, which raises outputPeak. It is true only in the first pass:
        // the second is bypassed, and by the third the peak is no longer 0. That last pass fades
        // out of the dry signal, so its samples may reach 32.
        const auto limited = ! bypassed && p.outputPeak.load() == 0.0f;
        p.inputPeak = 0.0f;
        // Blocks of 300 exceed the prepared 256, so each full one is also sliced, as 256 + 44.
        const auto out = run (p, input, 300, bypassed);

        for (const auto& ch : out)
            for (const auto x : ch)
                ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= (limited ? limiterCeiling * 1.0001f : 32.0f)) << x;

        // The planted 40 and 1e30 are metered after clamping to 32. Since the peak is zeroed
        // before each pass, this also shows that the bypassed path feeds the input meter.
        EXPECT_EQ (p.inputPeak.load(), 32.0f);
    }
}

TEST (ProcessorRobustness, NonFiniteOrOutOfRangeRawParametersReadAsDefaultsOrLimits)
{
    // Applies the configuration before preparation and again mid-stream, so the raw values are
    // read both when the processor starts and while it runs.
    auto render = [] (auto&& configure)
    {
        MorthZarnProcessor p;
        configure (p);
        prepare (p, 48000.0, 256);
        auto out = run (p, stereoSignal (1500), 256);

        // A second part with the raw values written again while running, as a host would.
        configure (p);
        append (out, run (p, stereoSignal (1500), 256));
        return out;
    };

    // Stores straight into the parameter's atomic, past the range handling of a normal parameter
    // change, so it can hold NaN or 150.
    const auto raw = [] (MorthZarnProcessor& p, const char* id, float v) { p.valueTreeState.getRawParameterValue (id)->store (v); };
    const auto defaults = render ([] (MorthZarnProcessor&) {});

    const auto allNaN = render ([&] (MorthZarnProcessor& p)
    {
        for (const auto* id : { "zarn", "bite", "crush", "body", "mix", "output" })
            raw (p, id, std::numeric_limits<float>::quiet_NaN());
    });
    // NaN never compares equal to anything, so this also proves that none reached the output.
    EXPECT_EQ (allNaN, defaults);

    // Expected to read as mix 100, output 6 and crush 0, the limits that the next render sets
    // outright.
    const auto beyond = render ([&] (MorthZarnProcessor& p) { raw (p, "mix", 150.0f); raw (p, "output", 12.0f); raw (p, "crush", -5.0f); });
    const auto limits = render ([&] (MorthZarnProcessor& p) { raw (p, "mix", 100.0f); raw (p, "output", 6.0f); raw (p, "crush", 0.0f); });
    EXPECT_EQ (beyond, limits);
}

TEST (ProcessorChannels, MonoProcessesChannelZeroOnly)
{
    MorthZarnProcessor p;
    setPlain (p, "mix", 0.0f);
    setPlain (p, "output", 0.0f);
    prepare (p, 48000.0, 256, 1);
    // Stops the test if the mono layout was not accepted, since the expectations below depend on
    // it.
    ASSERT_EQ (p.getTotalNumInputChannels(), 1);
    const auto latency = p.getLatencySamples();

    // The host may hand over more channels than the layout has.
    const std::vector<std::vector<float>> input { signal (2000, 0), signal (2000, 1) };
    const auto out = run (p, input, 256);
    // Continues on the same processor, so channel 0 is still fading at the start; only the extra
    // channel of this run is checked.
    const auto bypassedOut = run (p, input, 256, true);

    const auto gain = std::pow (10.0f, plainValue (p, "output") * 0.05f);
    auto expected = delayedSanitised (input[0], latency);

    for (auto& x : expected)
        x *= gain;

    EXPECT_EQ (out[0], expected);
    // The extra channel is silenced when processing but passes through bypass untouched, without
    // even the latency delay.
    EXPECT_EQ (out[1], std::vector<float> (2000, 0.0f));
    EXPECT_EQ (bypassedOut[1], input[1]);
}

TEST (ProcessorMeters, PeaksAreRaisedToTheLargestMagnitudeAndNeverLowered)
{
    MorthZarnProcessor p;
    prepare (p, 48000.0, 128);

    const auto silence = std::vector<std::vector<float>> (2, std::vector<float> (256, 0.0f));
    p.inputPeak = 0.3f;
    p.outputPeak = 0.2f;
    // Silence must leave the presets standing, which a meter that stored each block's own peak
    // would fail.
    run (p, silence, 128);
    EXPECT_EQ (p.inputPeak.load(), 0.3f);
    EXPECT_EQ (p.outputPeak.load(), 0.2f);

    // As the editor does: take the values, then let the next slices raise them from 0.
    p.inputPeak.exchange (0.0f);
    p.outputPeak.exchange (0.0f);
    auto loud = stereoSignal (2048);
    // A negative value as the largest one shows that the meter takes magnitudes, and the NaN in
    // the other channel has to count as 0.
    loud[1][700] = -0.5f;
    loud[0][900] = quietNaN;
    const auto out = run (p, loud, 128);
    EXPECT_EQ (p.inputPeak.load(), peakOf (loud));
    EXPECT_EQ (p.outputPeak.load(), peakOf (out));
    // Pins the number itself, so the check against peakOf cannot pass on a mistake shared by both
    // sides.
    EXPECT_EQ (p.inputPeak.load(), 0.5f);

    const auto quieter = std::vector<std::vector<float>> (2, std::vector<float> (256, 0.1f));
    run (p, quieter, 128);
    EXPECT_EQ (p.inputPeak.load(), 0.5f);

    // Reset is the one call here that lowers the meters besides the direct exchange.
    p.reset();
    EXPECT_EQ (p.inputPeak.load(), 0.0f);
    EXPECT_EQ (p.outputPeak.load(), 0.0f);
}
