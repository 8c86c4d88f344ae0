#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zarnhosttest;

// A saved state wins over a program change that the host makes just before restoring it, in the
// orders real hosts use; a program change on its own still loads its preset.

namespace
{
    const char* const parameterNames[] { "Zarn", "Bite", "Crush", "Body", "Mix", "Output", "Program" };
    const char* const parameterIds[] { "zarn", "bite", "crush", "body", "mix", "output" };

    /** What the plug-in itself would save: its parameters' plain values and its preset index, read
        from the component state inside the state that JUCE's hosting saves. */
    struct SavedValues
    {
        float values[6] {};
        int preset = -1;
    };

    SavedValues readPluginState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        SavedValues saved;

        const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        {
            ADD_FAILURE() << "the host's state holds no component state";
            return saved;
        }

        juce::MemoryBlock component;
        component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
        const auto magic = component.toString().indexOf ("VC2!");
        if (magic < 0)
        {
            ADD_FAILURE() << "the component state holds no saved parameters";
            return saved;
        }

        const auto xml = juce::AudioProcessor::getXmlFromBinary (static_cast<const char*> (component.getData()) + magic,
                                                                 (int) component.getSize() - magic);
        if (xml == nullptr)
        {
            ADD_FAILURE() << "the saved parameters do not read";
            return saved;
        }

        saved.preset = xml->getIntAttribute ("preset", -1);

        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            for (size_t i = 0; i < std::size (parameterIds); ++i)
                if (param->getStringAttribute ("id") == parameterIds[i])
                    saved.values[i] = (float) param->getDoubleAttribute ("value");

        return saved;
    }

    std::vector<juce::AudioProcessorParameter*> findParameters (juce::AudioPluginInstance& instance)
    {
        std::vector<juce::AudioProcessorParameter*> parameters;

        for (auto* name : parameterNames)
            parameters.push_back (findParameter (instance, name));

        return parameters;
    }

    /** Sets the values from a thread that is not the message thread, as a host's worker does: JUCE's
        hosting holds them for the edit controller until its next flush. */
    void setFromAnotherThread (const std::vector<juce::AudioProcessorParameter*>& parameters,
                               const std::vector<float>& values)
    {
        std::thread ([&] {
            for (size_t i = 0; i < parameters.size(); ++i)
                parameters[i]->setValue (values[i]);
        }).join();
    }

    /** A prepared instance of the built bundle and its parameters, "Program" last. */
    struct Hosted
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin = loadPlugin();
        std::vector<juce::AudioProcessorParameter*> parameters;

        Hosted()
        {
            if (plugin == nullptr)
                return;

            prepare (*plugin, 48000.0, 512);
            parameters = findParameters (*plugin);
        }

        bool isComplete() const
        {
            return plugin != nullptr && std::count (parameters.begin(), parameters.end(), nullptr) == 0;
        }
    };

    /** The plug-in's own saved preset index and plain values are the expected ones. */
    void expectSavedByPlugin (juce::AudioPluginInstance& instance, int preset, const float (&plain)[6])
    {
        const auto saved = readPluginState (instance);
        EXPECT_EQ (saved.preset, preset);

        for (size_t i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ (saved.values[i], plain[i]) << "the plug-in's " << parameterIds[i];
    }

    void processBlocks (juce::AudioPluginInstance& instance, int numBlocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < numBlocks; ++i)
        {
            buffer.clear();
            instance.processBlock (buffer, midi);
        }
    }
}

TEST (ProgramAndRestore, EveryValueMovedThenRestoredComesBackAsSaved)
{
    // pluginval's order: every parameter and the program moved, the state saved, everything moved
    // again, the state restored, every value compared.
    Hosted hosted;
    ASSERT_TRUE (hosted.isComplete());
    auto& instance = hosted.plugin;
    const auto& parameters = hosted.parameters;

    // The last value selects "Broken Speaker" (index 1 of 3), whose values replace the six others.
    setFromAnotherThread (parameters, { 0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f, 0.5f });

    juce::MemoryBlock state;
    instance->getStateInformation (state);

    std::vector<float> before;
    for (auto* parameter : parameters)
        before.push_back (parameter->getValue());

    const float brokenSpeaker[] { 0.48f, 0.78f, 0.62f, 0.24f, 0.88f, 19.0f / 30.0f, 0.5f };
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR (before[i], brokenSpeaker[i], 1.0e-6f) << "the host's " << parameterNames[i] << " after the save";

    setFromAnotherThread (parameters, { 0.9f, 0.1f, 0.8f, 0.2f, 0.7f, 0.3f, 1.0f });
    instance->setStateInformation (state.getData(), (int) state.getSize());

    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR (parameters[i]->getValue(), before[i], 1.0e-6f) << parameterNames[i] << " after the restore";

    EXPECT_EQ (instance->getCurrentProgram(), 1);

    expectSavedByPlugin (*instance, 1, { 48.0f, 78.0f, 62.0f, 24.0f, 88.0f, -5.0f });
}

TEST (ProgramAndRestore, ProgramSetBeforeTheStateLeavesTheRestoredValues)
{
    // A project: "Full Zarn" chosen through the program parameter, then Zarn moved to 30 %.
    Hosted first;
    ASSERT_TRUE (first.isComplete());
    first.parameters[6]->setValue (1.0f);
    processBlocks (*first.plugin, 2);
    first.parameters[0]->setValue (0.3f);
    processBlocks (*first.plugin, 2);

    juce::MemoryBlock state;
    first.plugin->getStateInformation (state);

    // Reopened the way Ardour does it: the remembered program is set through the controller
    // first, then the component's state and the controller's copy of it are restored, and audio runs.
    Hosted hosted;
    ASSERT_TRUE (hosted.isComplete());
    auto& second = hosted.plugin;
    const auto& parameters = hosted.parameters;

    parameters[6]->setValue (1.0f);
    second->setStateInformation (state.getData(), (int) state.getSize());
    processBlocks (*second, 4);
    // Lets JUCE's hosting hand on what it holds for the controller, and the plug-in answer.
    pumpMessagesUntil ([] { return false; }, 200);
    processBlocks (*second, 4);

    const float expected[] { 0.3f, 0.66f, 0.2f, 0.68f, 1.0f, 0.6f, 1.0f };
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR (parameters[i]->getValue(), expected[i], 1.0e-6f) << "the host's " << parameterNames[i];

    EXPECT_EQ (second->getCurrentProgram(), 2);

    expectSavedByPlugin (*second, 2, { 30.0f, 66.0f, 20.0f, 68.0f, 100.0f, -6.0f });
}

TEST (ProgramAndRestore, AProgramChangeFromTheHostStillLoadsItsPreset)
{
    Hosted hosted;
    ASSERT_TRUE (hosted.isComplete());
    auto& instance = hosted.plugin;
    const auto& parameters = hosted.parameters;

    parameters[0]->setValue (0.05f);
    processBlocks (*instance, 1);

    // From the host's worker thread: the values reach the host as soon as the controller acts on it.
    setFromAnotherThread ({ parameters[6] }, { 0.5f });
    juce::MemoryBlock unused;
    instance->getStateInformation (unused);

    const float brokenSpeaker[] { 0.48f, 0.78f, 0.62f, 0.24f, 0.88f, 19.0f / 30.0f };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (parameters[i]->getValue(), brokenSpeaker[i], 1.0e-6f) << "the host's " << parameterNames[i];
    EXPECT_EQ (instance->getCurrentProgram(), 1);

    // Audio afterwards leaves the preset in place, and choosing the current program again does nothing.
    processBlocks (*instance, 4);
    parameters[0]->setValue (0.05f);
    processBlocks (*instance, 1);
    parameters[6]->setValue (0.5f);
    processBlocks (*instance, 4);

    EXPECT_NEAR (parameters[0]->getValue(), 0.05f, 1.0e-6f);
    EXPECT_FLOAT_EQ (readPluginState (*instance).values[0], 5.0f);
    EXPECT_EQ (instance->getCurrentProgram(), 1);
}
