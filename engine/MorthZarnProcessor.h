/*
 * Holds the state that joins a JUCE host to the effect: the parameter tree, the peak meters, the
 * program index, the processing stages and their buffers. The host calls prepareToPlay before it
 * streams audio, then one of the two block callbacks. The private methods narrow the work from a
 * host block to a chunk with a start and a length, and carry the bypass state along as a flag.
 * Parameters are held as pointers to atomics, so reading one needs no lock.
 */
#pragma once

#include "engine/BypassCrossfade.h"
#include "engine/DryDelay.h"
#include "engine/HighBandTamer.h"
#include "engine/LinearRamp.h"
#include "engine/LookaheadLimiter.h"
#include "engine/PhaseRotator.h"
#include "engine/SaturationCore.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

// The plug-in's audio processor: parameters, presets, saved state and the whole signal chain.
class MorthZarnProcessor : public juce::AudioProcessor
{
public:
    MorthZarnProcessor();
    ~MorthZarnProcessor() override = default;

    // Static because the parameter tree needs its layout while the constructor is still building
    // the members.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // The double-precision forms keep JUCE's defaults: the processor handles 32-bit floats only.
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // PhaseRotator and SaturationCore process two channels at most, so a layout wider than stereo
    // would first need more state in both.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Declared ahead of the private members, so it is destroyed after them and pointers to its raw
    // values stay valid for their lifetime.
    juce::AudioProcessorValueTreeState valueTreeState;
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

private:
    void processHostBlock (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, bool bypassed) noexcept;
    float takeInput (const juce::AudioBuffer<float>& buffer, int startSample, int numChannels, int numSamples) noexcept;
    void processWet (int numChannels, int numSamples) noexcept;
    void mixAndGain (int numChannels, int numSamples) noexcept;
    float giveOutput (juce::AudioBuffer<float>& buffer, int startSample, int numChannels, int numSamples) const noexcept;
    CoreTargets readCoreTargets() const noexcept;

    // Null until built at run time, because JUCE fixes the channel count and the oversampling
    // factor in the constructor.
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    SaturationCore saturationCore;
    HighBandTamer highBandTamer;
    PhaseRotator phaseRotator;
    LookaheadLimiter limiter;
    LinearRamp mixRamp;
    LinearRamp gainRamp;
    BypassCrossfade bypassCrossfade;
    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> mixDryBuffer;
    juce::AudioBuffer<float> bypassDryBuffer;
    DryDelay mixDryDelay;    // aligns the dry signal with the wet one where they mix, before the limiter
    DryDelay bypassDryDelay; // aligns it with the limiter's output: the whole latency
    // The length must match parameterTable. The entries start as null and have to be filled before
    // anything dereferences them.
    std::array<std::atomic<float>*, 6> rawParameters {};

public:
    std::atomic<int> currentProgram { 0 };

private:
    int maxBlockSize = 0;
    double sampleRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorthZarnProcessor)
};
