// Feeds arbitrary bytes to setStateInformation of a prepared processor, then processes a block.
// A stored value is handed to the parameter as JUCE's tree state reads it, so a "nan" in the text
// may leave a raw value that is not finite; what the audio code reads from every parameter must
// still be finite and inside its range, every finite raw value inside its range, and the output
// finite. Each input is tried
// as it stands, as the XML text of a well-formed binary envelope, and as the rest of an element
// with the processor's own root tag, so the fuzzer reaches the parameter tree quickly.

#include "engine/MorthZarnProcessor.h"
#include "engine/ParameterRules.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
struct Harness
{
    Harness()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        processor.getStateInformation (defaultState);
    }

    MorthZarnProcessor processor;
    juce::MemoryBlock defaultState;
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;
};

Harness* harness = nullptr;

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    static Harness instance;
    harness = &instance;
    return 0;
}

namespace
{
void restoreAndCheck (const void* data, std::size_t size)
{
    auto& p = harness->processor;
    p.setStateInformation (harness->defaultState.getData(), (int) harness->defaultState.getSize());
    p.setStateInformation (data, (int) size);

    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        check (ranged != nullptr);
        const auto& range = ranged->getNormalisableRange();
        const auto plain = p.valueTreeState.getRawParameterValue (ranged->getParameterID())->load();
        const auto normalised = ranged->getValue();
        check (! std::isfinite (plain) || (plain >= range.start && plain <= range.end));
        check (! std::isfinite (normalised) || (normalised >= 0.0f && normalised <= 1.0f));
    }

    for (std::size_t index = 0; index < parameterTable.size(); ++index)
    {
        const auto& raw = *p.valueTreeState.getRawParameterValue (parameterTable[index].id);
        const auto read = index == outputIndex ? readOutputGain (raw) : readUnitParameter (raw, parameterTable[index]);
        // The output reads as the gain of its range in decibels, with a little room for rounding.
        const auto& output = parameterTable[outputIndex];
        const auto lowest = index == outputIndex ? std::pow (10.0f, output.minimum / 20.0f) * 0.999f : 0.0f;
        const auto highest = index == outputIndex ? std::pow (10.0f, output.maximum / 20.0f) * 1.001f : 1.0f;
        check (std::isfinite (read) && read >= lowest && read <= highest);
    }

    const auto program = p.getCurrentProgram();
    check (program >= 0 && program <= 2);

    auto& buffer = harness->buffer;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.5f * std::sin ((float) i * 0.05f * (float) (ch + 1)));

    p.processBlock (buffer, harness->midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            check (std::isfinite (buffer.getSample (ch, i)));
}

juce::MemoryBlock envelope (const juce::MemoryBlock& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getSize());
    out.write (text.getData(), text.getSize());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    size = std::min<std::size_t> (size, 1 << 16);
    restoreAndCheck (data, size);

    const juce::MemoryBlock text (data, size);
    const auto asText = envelope (text);
    restoreAndCheck (asText.getData(), asText.getSize());

    juce::MemoryBlock element ("<MorthZarnState ", 16);
    element.append (data, size);
    const auto asElement = envelope (element);
    restoreAndCheck (asElement.getData(), asElement.getSize());

    return 0;
}
