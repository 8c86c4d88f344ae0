#include "engine/MorthZarnProcessor.h"

#include "engine/FactoryPresets.h"
#include "engine/ParameterRules.h"
#include "engine/SampleGuard.h"
#include "text/StrictUtf8.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
constexpr int zarnIndex = 0;
constexpr int biteIndex = 1;
constexpr int crushIndex = 2;
constexpr int bodyIndex = 3;
constexpr int mixIndex = 4;
constexpr int outputIndex = 5;

constexpr float mixFallback = 0.78f;

struct ParameterSpec
{
    const char* name;
    float start;
    float end;
    const char* label;
};

constexpr std::array<ParameterSpec, 6> parameterSpecs {{
    { "Zarn", 0.0f, 100.0f, "%" },
    { "Bite", 0.0f, 100.0f, "%" },
    { "Crush", 0.0f, 100.0f, "%" },
    { "Body", 0.0f, 100.0f, "%" },
    { "Mix", 0.0f, 100.0f, "%" },
    { "Output", -24.0f, 6.0f, "dB" },
}};

const juce::Identifier presetProperty { "preset" };

// JUCE's XML reader can run past the end of text that is not valid UTF-8, and JUCE decodes overlong
// forms as the characters they spell, so the text of a binary-XML blob must be strict UTF-8 before
// it is parsed. Our own states always are.
bool xmlTextIsValidUtf8 (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return true;

    const auto* bytes = static_cast<const char*> (data);
    const auto textLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    return textLength <= 0 || korvanetext::isStrictUtf8 (bytes + 8, (std::size_t) std::min (sizeInBytes - 8, textLength));
}
} // namespace

MorthZarnProcessor::MorthZarnProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "MorthZarnState", createParameterLayout())
{
    for (std::size_t i = 0; i < rawParameters.size(); ++i)
        rawParameters[i] = valueTreeState.getRawParameterValue (parameterIds[i]);
}

juce::AudioProcessorValueTreeState::ParameterLayout MorthZarnProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (std::size_t i = 0; i < parameterSpecs.size(); ++i)
    {
        const auto& spec = parameterSpecs[i];
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { parameterIds[i], 1 },
            spec.name,
            juce::NormalisableRange<float> (spec.start, spec.end, 0.1f, 1.0f),
            factoryPresets[0].values[i],
            juce::AudioParameterFloatAttributes().withLabel (spec.label)));
    }

    return layout;
}

const juce::String MorthZarnProcessor::getName() const { return "KORVANE ZARN"; }
double MorthZarnProcessor::getTailLengthSeconds() const { return 0.15; }
bool MorthZarnProcessor::acceptsMidi() const { return false; }
bool MorthZarnProcessor::producesMidi() const { return false; }
bool MorthZarnProcessor::hasEditor() const { return true; }

bool MorthZarnProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

CoreTargets MorthZarnProcessor::readCoreTargets() const noexcept
{
    return { readUnitParameter (*rawParameters[zarnIndex], 0.62f),
             readUnitParameter (*rawParameters[biteIndex], 0.55f),
             readUnitParameter (*rawParameters[crushIndex], 0.08f),
             readUnitParameter (*rawParameters[bodyIndex], 0.5f) };
}

//==============================================================================
void MorthZarnProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    maxBlockSize = std::max (samplesPerBlock, 1);
    const auto numChannels = getTotalNumInputChannels();

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (std::size_t) numChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing ((std::size_t) maxBlockSize);

    mixDelayLength = (int) std::round (oversampler->getLatencyInSamples()) + 8;
    limiter.prepare (sampleRate);
    setLatencySamples (limiter.lookahead + mixDelayLength);

    for (auto& line : mixDryDelay)
        line.assign ((std::size_t) mixDelayLength, 0.0f);

    for (auto& line : bypassDryDelay)
        line.assign ((std::size_t) getLatencySamples(), 0.0f);

    workBuffer.setSize (numChannels, maxBlockSize);
    mixDryBuffer.setSize (numChannels, maxBlockSize);
    bypassDryBuffer.setSize (numChannels, maxBlockSize);

    saturationCore.prepare (4.0 * sampleRate, readCoreTargets());
    highBandTamer.prepare (4.0 * sampleRate);

    const auto rampLength = std::max (1, (int) (sampleRate * 0.02));
    mixRamp.rampLength = rampLength;
    gainRamp.rampLength = rampLength;
    bypassRamp.rampLength = rampLength;

    reset();
}

void MorthZarnProcessor::reset()
{
    if (oversampler != nullptr)
        oversampler->reset();

    saturationCore.reset (readCoreTargets());
    highBandTamer.reset();
    phaseRotator.reset();
    limiter.reset();

    for (auto* lines : { &mixDryDelay, &bypassDryDelay })
        for (auto& line : *lines)
            std::fill (line.begin(), line.end(), 0.0f);

    mixDelayIndex = 0;
    bypassDelayIndex = 0;

    mixRamp.snapTo (readUnitParameter (*rawParameters[mixIndex], mixFallback));
    gainRamp.snapTo (readOutputGain (*rawParameters[outputIndex]));
    bypassRamp.snapTo (1.0f);
    snapBypass = true;

    inputPeak.exchange (0.0f);
    outputPeak.exchange (0.0f);
}

void MorthZarnProcessor::releaseResources()
{
    oversampler.reset();
    workBuffer.setSize (0, 0);
    mixDryBuffer.setSize (0, 0);
    bypassDryBuffer.setSize (0, 0);
    maxBlockSize = 0;
}

//==============================================================================
void MorthZarnProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    midiMessages.clear();

    for (auto channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    if (oversampler == nullptr || maxBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    processHostBlock (buffer, false);
}

void MorthZarnProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    midiMessages.clear();

    if (oversampler == nullptr || maxBlockSize <= 0)
        return;

    processHostBlock (buffer, true);
}

void MorthZarnProcessor::processHostBlock (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    // Parameters are read once per host block, so every slice of it works towards the same targets.
    saturationCore.setTargets (readCoreTargets());
    mixRamp.setTarget (readUnitParameter (*rawParameters[mixIndex], mixFallback));
    gainRamp.setTarget (readOutputGain (*rawParameters[outputIndex]));

    const auto total = buffer.getNumSamples();

    for (int start = 0; start < total; start += maxBlockSize)
        processChunk (buffer, start, std::min (total - start, maxBlockSize), bypassed);
}

void MorthZarnProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                       bool bypassed) noexcept
{
    const auto numChannels = getTotalNumInputChannels();
    const auto latency = getLatencySamples();

    const auto bypassTarget = bypassed ? 0.0f : 1.0f;

    if (snapBypass)
    {
        bypassRamp.snapTo (bypassTarget);
        snapBypass = false;
    }
    else
    {
        bypassRamp.setTarget (bypassTarget);
    }

    auto* const* host = buffer.getArrayOfWritePointers();
    auto* const* work = workBuffer.getArrayOfWritePointers();
    auto* const* mixDry = mixDryBuffer.getArrayOfWritePointers();
    auto* const* bypassDry = bypassDryBuffer.getArrayOfWritePointers();

    // Every host sample of the slice is read here before any is written below, so in-place is safe.
    float inMax = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto s = sanitiseSample (host[ch][startSample + i]);
            work[ch][i] = s;

            auto& bypassLine = bypassDryDelay[(std::size_t) ch];
            bypassDry[ch][i] = bypassLine[(std::size_t) bypassDelayIndex];
            bypassLine[(std::size_t) bypassDelayIndex] = s;

            auto& mixLine = mixDryDelay[(std::size_t) ch];

            if (mixLine.empty())
            {
                mixDry[ch][i] = s;
            }
            else
            {
                mixDry[ch][i] = mixLine[(std::size_t) mixDelayIndex];
                mixLine[(std::size_t) mixDelayIndex] = s;
            }

            inMax = std::max (inMax, std::abs (s));
        }

        if (mixDelayLength > 0)
            mixDelayIndex = mixDelayIndex + 1 == mixDelayLength ? 0 : mixDelayIndex + 1;

        bypassDelayIndex = bypassDelayIndex + 1 == latency ? 0 : bypassDelayIndex + 1;
    }

    phaseRotator.process (work, numChannels, numSamples);

    juce::dsp::AudioBlock<float> block (work, (std::size_t) workBuffer.getNumChannels(), (std::size_t) numSamples);
    auto up = oversampler->processSamplesUp (block);

    float* upChannels[2] {};

    for (int ch = 0; ch < numChannels; ++ch)
        upChannels[ch] = up.getChannelPointer ((std::size_t) ch);

    const auto upSamples = (int) up.getNumSamples();
    saturationCore.process (upChannels, numChannels, upSamples);
    highBandTamer.process (upChannels, numChannels, upSamples);

    oversampler->processSamplesDown (block);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = mixRamp.next();
        const auto g = gainRamp.next();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto wet = work[ch][i];
            const auto dry = mixDry[ch][i];
            work[ch][i] = ((wet - dry) * m + dry) * g;
        }
    }

    limiter.process (work, numChannels, numSamples);

    float outMax = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto c = bypassRamp.next();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto wet = work[ch][i];
            const auto dry = bypassDry[ch][i];
            const auto out = c <= 0.0f ? dry : (c >= 1.0f ? wet : (wet - dry) * c + dry);
            host[ch][startSample + i] = out;
            outMax = std::max (outMax, std::abs (out));
        }
    }

    raisePeak (inputPeak, inMax);
    raisePeak (outputPeak, outMax);
}

//==============================================================================
int MorthZarnProcessor::getNumPrograms() { return (int) factoryPresets.size(); }
int MorthZarnProcessor::getCurrentProgram() { return currentProgram.load(); }
void MorthZarnProcessor::changeProgramName (int, const juce::String&) {}

const juce::String MorthZarnProcessor::getProgramName (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};

    return factoryPresets[(std::size_t) index].name;
}

void MorthZarnProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    currentProgram.exchange (index);
    const auto& preset = factoryPresets[(std::size_t) index];

    // One gesture per parameter, so the host records six separate edits.
    for (std::size_t i = 0; i < parameterIds.size(); ++i)
    {
        if (auto* parameter = valueTreeState.getParameter (parameterIds[i]))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[i]));
            parameter->endChangeGesture();
        }
    }
}

void MorthZarnProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = valueTreeState.copyState();
    state.setProperty (presetProperty, currentProgram.load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorthZarnProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! xmlTextIsValidUtf8 (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Anything that is not our own saved state is ignored.
    if (xml == nullptr || ! xml->hasTagName (valueTreeState.state.getType()))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    const auto preset = (int) tree.getProperty (presetProperty, 0);
    currentProgram.exchange (std::clamp (preset, 0, getNumPrograms() - 1));
    valueTreeState.replaceState (tree);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorthZarnProcessor();
}
