// The processor's block processing beside the bare 4x oversampler it is built around, at three
// host rates. Each figure is reported as ns per sample (per channel pair) and as a multiple of
// real time on one core.

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace
{
    constexpr int blockSize = 512;
    constexpr int numChannels = 2;

    // The fixed seed gives each run the same data. Samples lie from -0.5 up to 0.5: a random 0.75
    // becomes 0.25.
    void fillWithNoise (juce::AudioBuffer<float>& buffer)
    {
        juce::Random random (42);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    }

    // Call it after the timing loop, when the iteration count is final. Example: 1000 iterations
    // are 512000 samples; if they took 0.0512 s, the inverted rate gives 0.0512 / 0.000512 = 100
    // ns per sample, and 10.67 s of audio at 48 kHz comes to about 208 times real time.
    void reportRates (benchmark::State& state, double sampleRate)
    {
        const auto samples = (double) state.iterations() * blockSize;
        state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["x_realtime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
    }

    void processorBlocks (benchmark::State& state)
    {
        const auto sampleRate = (double) state.range (0);
        juce::ScopedJuceInitialiser_GUI juceInitialiser;   // the parameter tree wants a message manager

        // Declared after the initialiser, so it is destroyed while JUCE is still up.
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        processor->setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> source (numChannels, blockSize), buffer (numChannels, blockSize);
        fillWithNoise (source);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            // processBlock works in place, so without a fresh copy each pass would feed on the
            // last one's output. The copy is timed, here and in bareOversampler alike.
            buffer.makeCopyOf (source, true);
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        processor->releaseResources();
        reportRates (state, sampleRate);
    }

    void bareOversampler (benchmark::State& state)
    {
        const auto sampleRate = (double) state.range (0);
        // The 2 is an exponent: two doubling stages, 2^2 = 4 times the rate.
        juce::dsp::Oversampling<float> oversampler (numChannels, 2,
                                                    juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                    true, true);
        oversampler.initProcessing (blockSize);

        juce::AudioBuffer<float> source (numChannels, blockSize), buffer (numChannels, blockSize);
        fillWithNoise (source);

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            // The block refers to the buffer's memory, so processSamplesDown writes its result
            // there. It reads the samples that processSamplesUp left in the oversampler, 2048 per
            // channel, so up has to come first.
            juce::dsp::AudioBlock<float> block (buffer);
            benchmark::DoNotOptimize (oversampler.processSamplesUp (block).getChannelPointer (0));
            oversampler.processSamplesDown (block);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportRates (state, sampleRate);
    }
}

BENCHMARK (processorBlocks)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
// The rate only reaches reportRates here: the work per block stays the same, and x_realtime falls
// as the rate rises.
BENCHMARK (bareOversampler)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
