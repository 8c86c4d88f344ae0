/*
 * Runs the plug-in's audio path and exchanges parameters, factory programs and saved state with
 * the host. prepareToPlay sizes everything first; each host block is then cut into slices of at
 * most maxBlockSize. A slice goes through the phase rotator, the oversampled saturation and
 * high-band stages, the dry/wet mix with gain, the limiter and the bypass crossfade, while two
 * delayed dry copies keep in step with it. Bypassed blocks take the same route, so filters, delays
 * and ramps keep running and the fade has both signals at hand.
 */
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
// Part of the saved format: under another name, states that are already saved would load with
// program 0.
const juce::Identifier presetProperty { "preset" };

// JUCE's XML reader can run past the end of text that is not valid UTF-8, and JUCE decodes overlong
// forms as the characters they spell, so the text of a binary-XML blob must be strict UTF-8 before
// it is parsed. Our own states always are.
bool xmlTextIsValidUtf8 (const void* data, int sizeInBytes)
{
    // JUCE's copyXmlToBinary writes this number in bytes 0 to 3 and the text length in bytes 4 to
    // 7, both little-endian, with the text from byte 8 on.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    // Data that is too short or lacks the number passes here, because getXmlFromBinary gives null
    // for it and setStateInformation then ignores it.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return true;

    const auto* bytes = static_cast<const char*> (data);
    const auto textLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    // The stored length can claim more than there is, so the smaller size counts: a 108-byte blob
    // claiming 500 bytes of text has 100 checked. With a length of zero or less there is no text
    // to parse.
    return textLength <= 0 || korvanetext::isStrictUtf8 (bytes + 8, (std::size_t) std::min (sizeInBytes - 8, textLength));
}
} // namespace

MorthZarnProcessor::MorthZarnProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "MorthZarnState", createParameterLayout())
{
    // The value pointers are looked up once, in table order, so the audio code reads parameters by
    // index without searching for IDs. They belong to valueTreeState and live as long as it does.
    for (std::size_t i = 0; i < rawParameters.size(); ++i)
        rawParameters[i] = valueTreeState.getRawParameterValue (parameterTable[i].id);
}

juce::AudioProcessorValueTreeState::ParameterLayout MorthZarnProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Each range is linear, with steps of 0.1 in the parameter's own unit. The 1 beside the ID is
    // JUCE's version hint.
    for (const auto& parameter : parameterTable)
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { parameter.id, 1 },
            parameter.name,
            juce::NormalisableRange<float> (parameter.minimum, parameter.maximum, 0.1f, 1.0f),
            parameter.defaultValue,
            juce::AudioParameterFloatAttributes().withLabel (parameter.unit)));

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

    // One channel count serves input and output throughout processChunk, so mono to stereo is
    // refused. The limit of two channels also matches the state that the limiter and the dry
    // delays keep.
    return layouts.getMainInputChannelSet() == output;
}

CoreTargets MorthZarnProcessor::readCoreTargets() const noexcept
{
    const auto read = [this] (std::size_t index) { return readUnitParameter (*rawParameters[index], parameterTable[index]); };
    // The order must follow the fields of CoreTargets, since the values are assigned by position.
    return { read (zarnIndex), read (biteIndex), read (crushIndex), read (bodyIndex) };
}

//==============================================================================
void MorthZarnProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    // At least 1, because processHostBlock steps by this value and 0 marks the released state.
    maxBlockSize = std::max (samplesPerBlock, 1);
    const auto numChannels = getTotalNumInputChannels();

    // The 2 is an exponent: two doubling stages give 4 times the rate, hence the 4.0 * sampleRate
    // below. The last argument asks for a whole-sample latency, which a plain sample delay can
    // match.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (std::size_t) numChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing ((std::size_t) maxBlockSize);

    // The dry signal meets the wet one before the limiter and the limiter's output after it.
    const auto mixDelayLength = (int) std::round (oversampler->getLatencyInSamples()) + 8;
    limiter.prepare (sampleRate);
    // The limiter has to be prepared first, as that sets its lookahead. If the oversampler
    // reported 5 samples, at 48000 Hz the mix delay would be 5 + 8 = 13 and the total 48 + 13 =
    // 61.
    setLatencySamples (limiter.getLookahead() + mixDelayLength);
    mixDryDelay.prepare (mixDelayLength);
    bypassDryDelay.prepare (getLatencySamples());

    workBuffer.setSize (numChannels, maxBlockSize);
    mixDryBuffer.setSize (numChannels, maxBlockSize);
    bypassDryBuffer.setSize (numChannels, maxBlockSize);

    saturationCore.prepare (4.0 * sampleRate, readCoreTargets());
    highBandTamer.prepare (4.0 * sampleRate);

    const auto rampLength = std::max (1, (int) (sampleRate * 0.02));
    mixRamp.rampLength = rampLength;
    gainRamp.rampLength = rampLength;
    bypassCrossfade.prepare (sampleRate);

    reset();
}

void MorthZarnProcessor::reset()
{
    // A reset can come before prepareToPlay or after releaseResources, when there is no
    // oversampler.
    if (oversampler != nullptr)
        oversampler->reset();

    saturationCore.reset (readCoreTargets());
    highBandTamer.reset();
    phaseRotator.reset();
    limiter.reset();
    mixDryDelay.reset();
    bypassDryDelay.reset();

    // Both ramps stand on the present parameter values, so the first block after a reset does not
    // glide in from old settings.
    mixRamp.snapTo (readUnitParameter (*rawParameters[mixIndex], parameterTable[mixIndex]));
    gainRamp.snapTo (readOutputGain (*rawParameters[outputIndex]));
    bypassCrossfade.reset();

    inputPeak.exchange (0.0f);
    outputPeak.exchange (0.0f);
}

void MorthZarnProcessor::releaseResources()
{
    // This destroys the oversampler rather than clearing its filters. The null pointer and the
    // zero block size are what both process calls test before touching the emptied buffers.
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
        // Without preparation the output is silence, whereas processBlockBypassed leaves the
        // host's audio as it came.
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
    mixRamp.setTarget (readUnitParameter (*rawParameters[mixIndex], parameterTable[mixIndex]));
    gainRamp.setTarget (readOutputGain (*rawParameters[outputIndex]));

    const auto total = buffer.getNumSamples();

    // A host block may be longer than announced: 1000 samples with a maxBlockSize of 512 run as
    // slices of 512 and 488.
    for (int start = 0; start < total; start += maxBlockSize)
        processChunk (buffer, start, std::min (total - start, maxBlockSize), bypassed);
}

void MorthZarnProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                       bool bypassed) noexcept
{
    const auto numChannels = getTotalNumInputChannels();
    auto* const* work = workBuffer.getArrayOfWritePointers();

    // Every host sample of the slice is taken here before any is given back below, so in-place is safe.
    bypassCrossfade.setBypassed (bypassed);
    const auto inputMax = takeInput (buffer, startSample, numChannels, numSamples);
    // Both delays run on every slice, bypassed or not, so their history has no gaps when the mix
    // or the bypass changes.
    mixDryDelay.process (mixDryBuffer.getArrayOfWritePointers(), numChannels, numSamples);
    bypassDryDelay.process (bypassDryBuffer.getArrayOfWritePointers(), numChannels, numSamples);
    processWet (numChannels, numSamples);
    mixAndGain (numChannels, numSamples);
    limiter.process (work, numChannels, numSamples);
    // Placed after the limiter, so a full bypass gives the guarded input delayed by the whole
    // latency, with neither gain nor limiting applied.
    bypassCrossfade.process (work, bypassDryBuffer.getArrayOfReadPointers(), numChannels, numSamples);
    const auto outputMax = giveOutput (buffer, startSample, numChannels, numSamples);

    raisePeak (inputPeak, inputMax);
    raisePeak (outputPeak, outputMax);
}

float MorthZarnProcessor::takeInput (const juce::AudioBuffer<float>& buffer, int startSample, int numChannels,
                                     int numSamples) noexcept
{
    // The guarded input starts the wet path and both dry paths; its largest magnitude feeds the meter.
    auto inputMax = 0.0f;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* in = buffer.getReadPointer (ch, startSample);
        auto* wet = workBuffer.getWritePointer (ch);
        auto* mixDry = mixDryBuffer.getWritePointer (ch);
        auto* bypassDry = bypassDryBuffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto s = sanitiseSample (in[i]);
            wet[i] = s;
            mixDry[i] = s;
            bypassDry[i] = s;
            inputMax = std::max (inputMax, std::abs (s));
        }
    }

    return inputMax;
}

void MorthZarnProcessor::processWet (int numChannels, int numSamples) noexcept
{
    auto* const* work = workBuffer.getArrayOfWritePointers();
    phaseRotator.process (work, numChannels, numSamples);

    // The block refers to workBuffer's memory without copying it. Its length is the slice's, which
    // may be shorter than the buffer: 488 samples become 1952 after upsampling.
    juce::dsp::AudioBlock<float> block (work, (std::size_t) workBuffer.getNumChannels(), (std::size_t) numSamples);
    auto up = oversampler->processSamplesUp (block);

    // Two slots are enough because isBusesLayoutSupported admits only mono and stereo.
    float* upChannels[2] {};

    for (int ch = 0; ch < numChannels; ++ch)
        upChannels[ch] = up.getChannelPointer ((std::size_t) ch);

    const auto upSamples = (int) up.getNumSamples();
    saturationCore.process (upChannels, numChannels, upSamples);
    highBandTamer.process (upChannels, numChannels, upSamples);

    // Reads the oversampler's own upsampled samples, which the two stages above changed in place,
    // and writes the result through block into workBuffer.
    oversampler->processSamplesDown (block);
}

void MorthZarnProcessor::mixAndGain (int numChannels, int numSamples) noexcept
{
    auto* const* work = workBuffer.getArrayOfWritePointers();
    const auto* const* dry = mixDryBuffer.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i)
    {
        // The ramps advance once per sample, outside the channel loop; inside it, stereo would run
        // them at double speed and give the channels different gains.
        const auto m = mixRamp.next();
        const auto g = gainRamp.next();

        // Wet 0.5 and dry 0.1 with m at 0.25 and g at 0.5 give (0.4 * 0.25 + 0.1) * 0.5 = 0.1.
        for (int ch = 0; ch < numChannels; ++ch)
            work[ch][i] = ((work[ch][i] - dry[ch][i]) * m + dry[ch][i]) * g;
    }
}

float MorthZarnProcessor::giveOutput (juce::AudioBuffer<float>& buffer, int startSample, int numChannels,
                                      int numSamples) const noexcept
{
    auto outputMax = 0.0f;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* result = workBuffer.getReadPointer (ch);
        auto* out = buffer.getWritePointer (ch, startSample);

        for (int i = 0; i < numSamples; ++i)
        {
            out[i] = result[i];
            // Measured after the crossfade, so the output peak follows what the host receives,
            // bypassed or not.
            outputMax = std::max (outputMax, std::abs (result[i]));
        }
    }

    return outputMax;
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

    // Stored before the edits below, so a listener that reacts to one of them already reads the
    // new program.
    currentProgram.exchange (index);
    const auto& preset = factoryPresets[(std::size_t) index];

    // One gesture per parameter, so the host records six separate edits.
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
    {
        if (auto* parameter = valueTreeState.getParameter (parameterTable[i].id))
        {
            parameter->beginChangeGesture();
            // The host side works in 0 to 1, so the preset's value is converted first: 62 on a
            // range of 0 to 100 becomes 0.62.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[i]));
            parameter->endChangeGesture();
        }
    }
}

void MorthZarnProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The program index is added to a copy, which leaves the live parameter tree untouched.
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
    // A missing index reads as 0 and one out of range is clamped: 7 becomes 2 with three presets.
    // It only selects the program shown; the parameter values come from the tree, so edits made on
    // top of a preset survive.
    currentProgram.exchange (std::clamp (preset, 0, getNumPrograms() - 1));
    valueTreeState.replaceState (tree);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new MorthZarnProcessor();
}
