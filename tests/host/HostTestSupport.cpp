#include "HostTestSupport.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace zarnhosttest
{

void AudioThread::run (std::function<void()> job)
{
    juce::WaitableEvent done;
    pool.addJob (std::function<juce::ThreadPoolJob::JobStatus()> ([&]
    {
        job();
        done.signal();
        return juce::ThreadPoolJob::jobHasFinished;
    }));
    done.wait();
}

juce::File getBundle()
{
    return juce::File (ZARN_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
   #if JUCE_WINDOWS
    // Under Wine JUCE's host finds the plug-in only through the module file inside the bundle.
    format.findAllTypesForFile (types, juce::File (ZARN_VST3_BINARY_DIR).getChildFile (getBundle().getFileName()).getFullPathName());
   #else
    format.findAllTypesForFile (types, getBundle().getFullPathName());
   #endif

    if (types.size() != 1)
    {
        ADD_FAILURE() << "expected one plug-in class in " << getBundle().getFullPathName() << ", found " << types.size();
        return nullptr;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "cannot create the plug-in: " << error;

    return instance;
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    instance.prepareToPlay (sampleRate, blockSize);
    pumpMessagesUntil ([&] { return instance.getLatencySamples() == expectedLatency (sampleRate); });
}

int expectedLatency (double sampleRate)
{
    juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                true, true);
    oversampler.initProcessing (512);
    const auto lookahead = std::max (1, (int) std::ceil (0.001 * sampleRate));
    return lookahead + (int) std::lround (oversampler.getLatencyInSamples()) + 8;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    ADD_FAILURE() << "no parameter named " << name;
    return nullptr;
}

float plainValue (const juce::AudioProcessorParameter& parameter, float minimum, float maximum)
{
    return minimum + parameter.getValue() * (maximum - minimum);
}

} // namespace zarnhosttest
