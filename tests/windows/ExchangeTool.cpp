// The Linux and the Windows bundle side by side: each platform's build of this program renders a
// fixed signal with fixed settings through its own bundle and saves that rendering and the plug-in's
// state into a folder ("write"); the other platform's build then renders the same itself, compares
// the two renderings, and restores the saved state into a new instance, which must show the same
// parameters and preset and sound exactly like its own instance with those settings ("check").
//
//   zarn-exchange write <bundle or module> <folder>
//   zarn-exchange check <bundle or module> <folder written on the other platform> <tolerance>
//
// Exits with 0 when everything holds; otherwise prints what did not and exits with 1.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int numSamples = 72000;   // 1.5 s

// The settings: the preset "Full Zarn" (program 2), then Zarn edited to 33.3 %.
constexpr int program = 2;
struct ExpectedValue
{
    const char* name;
    float minimum, maximum, value;
};
constexpr ExpectedValue expectedValues[] {
    { "Zarn", 0.0f, 100.0f, 33.3f }, { "Bite", 0.0f, 100.0f, 66.0f }, { "Crush", 0.0f, 100.0f, 20.0f },
    { "Body", 0.0f, 100.0f, 68.0f }, { "Mix", 0.0f, 100.0f, 100.0f }, { "Output", -24.0f, 6.0f, -6.0f },
};

struct Failure
{
    juce::String what;
};

void require (bool condition, const juce::String& what)
{
    if (! condition)
        throw Failure { what };
}

// Noise from JUCE's own generator (integer arithmetic, the same bits on every platform) under a
// piecewise-linear swell: quiet, then loud enough to drive the limiter, then fading.
juce::AudioBuffer<float> makeSignal()
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    juce::Random random (20240607);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (float) i / (float) numSamples;
        const auto envelope = t < 0.3f ? 0.05f + 3.0f * t : (t < 0.7f ? 0.95f : 0.95f - 2.0f * (t - 0.7f));

        for (int ch = 0; ch < numChannels; ++ch)
            signal.setSample (ch, i, envelope * (2.0f * random.nextFloat() - 1.0f));
    }

    return signal;
}

void pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& path)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    require (types.size() == 1, "expected one plug-in class in " + path + ", found " + juce::String (types.size()));

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    require (instance != nullptr, "cannot create the plug-in: " + error);
    return instance;
}

juce::AudioProcessorParameter& findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == name)
            return *parameter;

    throw Failure { "no parameter named " + name };
}

// From a fresh start: prepared again, the whole signal block by block.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance)
{
    instance.releaseResources();
    instance.prepareToPlay (sampleRate, blockSize);

    const auto signal = makeSignal();
    juce::AudioBuffer<float> output (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto n = std::min (blockSize, numSamples - start);
        block.setSize (numChannels, n, false, false, true);

        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, signal, ch, start, n);

        instance.processBlock (block, midi);

        for (int ch = 0; ch < numChannels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }

    return output;
}

// The settings, set as a host sets them: a program change delivered with processing, then an edit.
std::unique_ptr<juce::AudioPluginInstance> loadWithSettings (const juce::String& path)
{
    auto instance = loadPlugin (path);
    instance->prepareToPlay (sampleRate, blockSize);
    instance->setCurrentProgram (program);
    render (*instance);
    auto& zarn = findParameter (*instance, "Zarn");
    zarn.setValue (zarn.getValueForText ("33.3"));
    return instance;
}

juce::File renderFile (const juce::File& folder)  { return folder.getChildFile ("render.f32"); }
juce::File stateFile (const juce::File& folder)   { return folder.getChildFile ("state.bin"); }

void writeRender (const juce::AudioBuffer<float>& buffer, const juce::File& file)
{
    juce::MemoryOutputStream stream;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            stream.writeFloat (buffer.getSample (ch, i));

    require (file.replaceWithData (stream.getData(), stream.getDataSize()), "cannot write " + file.getFullPathName());
}

juce::AudioBuffer<float> readRender (const juce::File& file)
{
    juce::MemoryBlock data;
    require (file.loadFileAsData (data) && data.getSize() == sizeof (float) * numChannels * numSamples,
             "no rendering of the expected length in " + file.getFullPathName());

    juce::MemoryInputStream stream (data, false);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, stream.readFloat());

    return buffer;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return largest;
}

void write (const juce::String& plugin, const juce::File& folder)
{
    const auto instance = loadWithSettings (plugin);
    require (folder.createDirectory(), "cannot create " + folder.getFullPathName());

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    require (state.getSize() > 8, "the plug-in saved no state");
    require (stateFile (folder).replaceWithData (state.getData(), state.getSize()), "cannot write the state");

    const auto rendering = render (*instance);
    require (rendering.getMagnitude (0, numSamples) > 0.1f, "the rendering is silent");
    writeRender (rendering, renderFile (folder));
    std::printf ("wrote the rendering and a state of %d bytes into %s\n", (int) state.getSize(),
                 folder.getFullPathName().toRawUTF8());
}

void check (const juce::String& plugin, const juce::File& folder, float tolerance)
{
    const auto own = loadWithSettings (plugin);
    const auto ownRendering = render (*own);
    const auto otherRendering = readRender (renderFile (folder));
    const auto difference = largestDifference (ownRendering, otherRendering);
    std::printf ("largest difference from the other platform's rendering: %.3g (tolerance %.3g, peak %.3f)\n",
                 (double) difference, (double) tolerance, (double) ownRendering.getMagnitude (0, numSamples));
    require (difference <= tolerance, "the renderings differ by more than the tolerance");

    juce::MemoryBlock state;
    require (stateFile (folder).loadFileAsData (state), "no state in " + folder.getFullPathName());
    const auto restored = loadPlugin (plugin);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessagesUntil ([&] { return restored->getCurrentProgram() == program; }, 3000);

    require (restored->getCurrentProgram() == program, "the restored state shows program "
                                                           + juce::String (restored->getCurrentProgram()));
    require (restored->getProgramName (program) == "Full Zarn", "program 2 is not \"Full Zarn\"");

    for (const auto& expected : expectedValues)
    {
        const auto& parameter = findParameter (*restored, expected.name);
        const auto value = expected.minimum + parameter.getValue() * (expected.maximum - expected.minimum);
        require (std::abs (value - expected.value) < 1.0e-3f,
                 juce::String (expected.name) + " restored as " + juce::String (value) + ", saved as " + juce::String (expected.value));
    }

    const auto restoredDifference = largestDifference (render (*restored), ownRendering);
    std::printf ("restored state: program %d, parameters as saved, largest difference from this platform's own "
                 "instance: %.3g\n", restored->getCurrentProgram(), (double) restoredDifference);
    require (restoredDifference == 0.0f, "the restored instance does not sound like this platform's own");
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::StringArray args (argv + 1, argc - 1);

    try
    {
        if (args.size() == 3 && args[0] == "write")
            write (args[1], juce::File (args[2]));
        else if (args.size() == 4 && args[0] == "check")
            check (args[1], juce::File (args[2]), args[3].getFloatValue());
        else
            throw Failure { "usage: zarn-exchange write <plug-in> <folder> | check <plug-in> <folder> <tolerance>" };
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "zarn-exchange: %s\n", failure.what.toRawUTF8());
        return 1;
    }

    return 0;
}
