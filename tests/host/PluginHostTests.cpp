/*
 * Checks what a host sees and hears of the built plug-in when it is loaded through JUCE's VST3
 * hosting: its identity, parameters, programs, channel layouts, latency, tail, saved state and
 * bypass. Each test loads its own instances, so none depends on what another left behind. Expected
 * parameter and program values come from two tables that share one parameter order, and expected
 * latencies from the support code. The audio tests prepare their instances first, then push
 * repeatable noise through them in blocks and compare the outputs sample by sample.
 */
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zarnhosttest;

namespace
{
    // Ranges and defaults are in plain units such as % and dB, while the hosted parameters hold
    // 0..1, so the tests convert between the two.
    struct ParameterRow
    {
        const char* name;
        const char* label;
        float minimum, maximum, defaultValue;
    };

    // The row order is the order in which the plug-in must list its parameters, and it also gives
    // the meaning of each position in PresetRow::values. The defaults equal the values of the
    // first preset, so a change to one table needs the same change in the other.
    const ParameterRow parameterRows[] {
        { "Zarn",   "%",    0.0f, 100.0f, 62.0f },
        { "Bite",   "%",    0.0f, 100.0f, 55.0f },
        { "Crush",  "%",    0.0f, 100.0f,  8.0f },
        { "Body",   "%",    0.0f, 100.0f, 50.0f },
        { "Mix",    "%",    0.0f, 100.0f, 78.0f },
        { "Output", "dB", -24.0f,   6.0f, -3.0f },
    };

    struct PresetRow
    {
        const char* name;
        // One plain value for each row of parameterRows, at the same index.
        float values[6];
    };

    // The index is the program number the host uses: setCurrentProgram (1) must give "Broken
    // Speaker". The state test repeats some values of the last row as literals.
    const PresetRow presetRows[] {
        { "Viral Heat",     { 62.0f, 55.0f,  8.0f, 50.0f,  78.0f, -3.0f } },
        { "Broken Speaker", { 48.0f, 78.0f, 62.0f, 24.0f,  88.0f, -5.0f } },
        { "Full Zarn",      { 90.0f, 66.0f, 20.0f, 68.0f, 100.0f, -6.0f } },
    };

    /** Deterministic noise, loud enough to drive the limiter. */
    juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        // The fixed seed makes calls with the same arguments return identical samples. Channels
        // are filled one after the other from the same generator, so left and right differ and
        // swapped channels would show up in a comparison.
        juce::Random random (1234);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return buffer;
    }

    /** Processes the signal block by block; the result has the same length. */
    juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                              int blockSize)
    {
        // Copying the input only gives the output its size; the loop overwrites every sample.
        juce::AudioBuffer<float> output (input);
        juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            // The last block takes what is left: 9600 samples in blocks of 512 make 18 full blocks
            // and one of 384.
            const auto n = std::min (blockSize, input.getNumSamples() - start);
            // The block must shrink to n, or the plug-in would also process stale samples from the
            // previous block. The last argument keeps the existing allocation.
            block.setSize (input.getNumChannels(), n, false, false, true);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, input, ch, start, n);

            // Processing is in place, so the block holds the result afterwards and the caller's
            // input stays untouched for later comparisons.
            instance.processBlock (block, midi);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                output.copyFrom (ch, start, block, ch, 0, n);
        }

        return output;
    }
}

TEST (HostedPlugin, ShowsItsIdentityAndCategory)
{
    const auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);

    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.name, "KORVANE ZARN");
    EXPECT_EQ (description.manufacturerName, "KORVANE ZIDUZUV");
    EXPECT_EQ (description.version, "1.0.8");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.category, "Fx|Distortion");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (instance->getName(), "KORVANE ZARN");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->supportsDoublePrecisionProcessing());
}

TEST (HostedPlugin, ListsTheSixParametersThenBypassAndProgram)
{
    const auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);

    juce::StringArray names;

    for (auto* parameter : instance->getParameters())
        names.add (parameter->getName (1024));

    // Comparing the joined string checks order and count as well as names, so an extra or moved
    // parameter fails too.
    EXPECT_EQ (names.joinIntoString (","), "Zarn,Bite,Crush,Body,Mix,Output,Bypass,Program");

    for (const auto& row : parameterRows)
    {
        SCOPED_TRACE (row.name);
        auto* parameter = findParameter (*instance, row.name);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_TRUE (parameter->isAutomatable());
        // The default is expected as its place in the range: for Output, (-3 + 24) / 30 = 0.7.
        EXPECT_NEAR (parameter->getDefaultValue(), (row.defaultValue - row.minimum) / (row.maximum - row.minimum), 1.0e-6);
        EXPECT_NEAR (plainValue (*parameter, row.minimum, row.maximum), row.defaultValue, 1.0e-4);
        EXPECT_NEAR (parameter->getValueForText (juce::String (row.maximum)), 1.0f, 1.0e-6);
        EXPECT_NEAR (parameter->getValueForText (juce::String (row.minimum)), 0.0f, 1.0e-6);
    }

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

TEST (HostedPlugin, OffersTheThreeFactoryPrograms)
{
    const auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);

    ASSERT_EQ (instance->getNumPrograms(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (instance->getProgramName (i), presetRows[i].name);

    EXPECT_EQ (instance->getCurrentProgram(), 0);
}

TEST (HostedPlugin, AcceptsMonoAndStereoWithEqualInputAndOutputOnly)
{
    const auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;
    // The 5.1 case has equal input and output, so it shows that matching channel sets alone are
    // not enough.
    const struct { Set input, output; bool accepted; } cases[] {
        { Set::mono(),       Set::mono(),       true },
        { Set::stereo(),     Set::stereo(),     true },
        { Set::mono(),       Set::stereo(),     false },
        { Set::stereo(),     Set::mono(),       false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.input.getDescription() + " to " + c.output.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        // The layout is asked about, not applied, and the instance is not prepared, so one
        // instance serves all the cases.
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (HostedPlugin, ReportsLatencyAndTailAtEachRate)
{
    const auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);

    // The lookahead is one millisecond rounded up to whole samples.
    const struct { double sampleRate; int lookahead; } cases[] {
        { 44100.0, 45 }, { 48000.0, 48 }, { 88200.0, 89 }, { 96000.0, 96 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        const auto expected = expectedLatency (c.sampleRate);
        // What remains above the lookahead and the fixed 8 samples is the oversampler's share,
        // which must be at least one sample.
        ASSERT_GT (expected, c.lookahead + 8);
        // This holds only if the computed lookahead equals the table's: 44100 Hz gives 44.1,
        // rounded up to 45.
        ASSERT_EQ (expected - std::max (1, (int) std::ceil (0.001 * c.sampleRate)), expected - c.lookahead);

        prepare (*instance, c.sampleRate, 512);
        // prepare() returns without complaint if its wait times out, so this check is the one that
        // reports a latency that did not arrive.
        EXPECT_EQ (instance->getLatencySamples(), expected);
        EXPECT_NEAR (instance->getTailLengthSeconds(), 0.15, 1.0e-9);
        std::printf ("latency at %.1f kHz: %d samples\n", c.sampleRate / 1000.0, instance->getLatencySamples());
        instance->releaseResources();
    }
}

TEST (HostedPlugin, ProgramChangeFromTheHostLoadsThePresetValues)
{
    // The same noise through three active instances: one switched to "Broken Speaker" through the
    // host's program parameter, one given that preset's six values one by one, one left on its
    // default program.
    const auto viaProgram = loadPlugin();
    const auto viaParameters = loadPlugin();
    const auto untouched = loadPlugin();
    ASSERT_TRUE (viaProgram != nullptr && viaParameters != nullptr && untouched != nullptr);

    for (auto* instance : { viaProgram.get(), viaParameters.get(), untouched.get() })
        prepare (*instance, 48000.0, 512);

    viaProgram->setCurrentProgram (1);
    EXPECT_EQ (viaProgram->getCurrentProgram(), 1);
    EXPECT_EQ (untouched->getCurrentProgram(), 0);

    for (size_t i = 0; i < std::size (parameterRows); ++i)
    {
        auto* parameter = findParameter (*viaParameters, parameterRows[i].name);
        ASSERT_NE (parameter, nullptr);
        // The text conversion turns the plain value into the 0..1 value that setValue takes: -5 dB
        // for Output becomes 19 / 30, about 0.633.
        parameter->setValue (parameter->getValueForText (juce::String (presetRows[1].values[i])));
    }

    const auto input = makeNoise (2, 9600, 0.5f);
    const auto a = processInBlocks (*viaProgram, input, 512);
    const auto b = processInBlocks (*viaParameters, input, 512);
    const auto c = processInBlocks (*untouched, input, 512);

    float differenceFromPreset = 0.0f, differenceFromDefault = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            differenceFromPreset = std::max (differenceFromPreset, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
            differenceFromDefault = std::max (differenceFromDefault, std::abs (a.getSample (ch, i) - c.getSample (ch, i)));
        }

    // The match must be exact, so both routes have to take effect at the same sample. The next
    // check shows that the preset changes the sound at all; without it, a program change that did
    // nothing could go unnoticed if the edits did nothing either.
    EXPECT_EQ (differenceFromPreset, 0.0f);
    EXPECT_GT (differenceFromDefault, 0.05f);
}

TEST (HostedPlugin, StateRestoredIntoASecondInstanceSoundsTheSame)
{
    const auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    prepare (*first, 48000.0, 512);

    // A program change, delivered with a processing call, then an edit of one value.
    first->setCurrentProgram (2);
    const auto input = makeNoise (2, 9600, 0.5f);
    // This pass delivers the program change before the edit. The preset sets Zarn to 90, so if
    // both arrived together the edit to 33.3 could be lost.
    processInBlocks (*first, input, 512);
    auto* zarn = findParameter (*first, "Zarn");
    ASSERT_NE (zarn, nullptr);
    zarn->setValue (zarn->getValueForText ("33.3"));
    // Carries the edit to the module before its state is read.
    processInBlocks (*first, input, 512);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    const auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    // The host's view of the restored program is waited for with the message loop running, before
    // the values are read.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return second->getCurrentProgram() == 2; }));
    // 33.3 can only come from the edit, while 66 and -6 belong to the preset and differ from the
    // defaults 55 and -3, so both sources must have survived.
    EXPECT_NEAR (plainValue (*findParameter (*second, "Zarn"), 0.0f, 100.0f), 33.3f, 1.0e-3f);
    EXPECT_NEAR (plainValue (*findParameter (*second, "Bite"), 0.0f, 100.0f), 66.0f, 1.0e-3f);
    EXPECT_NEAR (plainValue (*findParameter (*second, "Output"), -24.0f, 6.0f), -6.0f, 1.0e-3f);

    // Same parameters, same signal, same output from a fresh start: nothing was lost on the way.
    first->releaseResources();
    // The first instance has already processed two passes; releasing and preparing it again puts
    // it on the same footing as the second, which has processed nothing.
    prepare (*first, 48000.0, 512);
    prepare (*second, 48000.0, 512);
    const auto a = processInBlocks (*first, input, 512);
    const auto b = processInBlocks (*second, input, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (HostedPlugin, BypassFromTheHostCrossfadesToTheLatencyAlignedInput)
{
    const auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 48000.0, 512);
    const auto latency = instance->getLatencySamples();
    ASSERT_EQ (latency, expectedLatency (48000.0));

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    constexpr int phaseLength = 48000 / 2;
    constexpr int fadeLength = 960;     // 20 ms
    const auto input = makeNoise (2, 3 * phaseLength, 0.9f);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    AudioThread audioThread;

    // Phases must run in order, since the instance carries its delayed signal from one into the
    // next. run() returns only when the job is done, so the captured references stay valid and the
    // bypass changes between phases do not overlap processing.
    const auto runPhase = [&] (int phase)
    {
        juce::AudioBuffer<float> slice (2, phaseLength);

        for (int ch = 0; ch < 2; ++ch)
            slice.copyFrom (ch, 0, input, ch, phase * phaseLength, phaseLength);

        audioThread.run ([&]
        {
            const auto processed = processInBlocks (*instance, slice, 512);

            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, phase * phaseLength, processed, ch, 0, phaseLength);
        });
    };

    // Set before any audio has been processed, so the first block already runs bypassed.
    bypass->setValue (1.0f);
    runPhase (0);
    bypass->setValue (0.0f);
    runPhase (1);
    bypass->setValue (1.0f);
    runPhase (2);

    // Indexes the whole input rather than one phase, so the first samples of a phase are compared
    // with the end of the previous one. Before the first delayed sample arrives, silence is
    // expected.
    const auto delayedInput = [&] (int ch, int i) { return i < latency ? 0.0f : input.getSample (ch, i - latency); };
    // -0.5 dB is a gain of about 0.944. The noise peaks at 0.9, below that, so staying under the
    // ceiling does not prove processing; the difference from the dry signal has to show it.
    const auto ceiling = std::pow (10.0f, -0.5f / 20.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Bypassed from the first block on, with no fade: the input, delayed by the latency.
        for (int i = 0; i < phaseLength; ++i)
            ASSERT_EQ (output.getSample (ch, i), delayedInput (ch, i)) << "channel " << ch << ", sample " << i;

        // Processed once the fade is over: under the limiter's ceiling, and not the dry signal.
        float largestDifference = 0.0f;

        // Covers samples 24960 to 47999, leaving out the 960 in which dry and processed signals
        // are mixed.
        for (int i = phaseLength + fadeLength; i < 2 * phaseLength; ++i)
        {
            ASSERT_LE (std::abs (output.getSample (ch, i)), ceiling + 1.0e-4f) << "sample " << i;
            largestDifference = std::max (largestDifference, std::abs (output.getSample (ch, i) - delayedInput (ch, i)));
        }

        EXPECT_GT (largestDifference, 0.05f);

        // Bypassed again: the fade takes 20 ms, then the output is the delayed input exactly.
        EXPECT_NE (output.getSample (ch, 2 * phaseLength + fadeLength / 2), delayedInput (ch, 2 * phaseLength + fadeLength / 2));

        // Covers samples 48960 to 71999 without tolerance, so any processed signal left in the mix
        // after the fade fails.
        for (int i = 2 * phaseLength + fadeLength; i < 3 * phaseLength; ++i)
            ASSERT_EQ (output.getSample (ch, i), delayedInput (ch, i)) << "channel " << ch << ", sample " << i;
    }
}
