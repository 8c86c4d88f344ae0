// Counts the heap calls made on the audio thread while the built bundle, loaded through JUCE's VST3
// hosting, processes. This executable replaces the global allocation functions and exports them,
// so the module's own calls to operator new, malloc and the rest are counted too.

#include "HostTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <vector>

using namespace zarnhosttest;
using zarntest::CountedRegion;

namespace
{
    struct HeapCalls
    {
        int blocks = 0;
        long allocations = 0, deallocations = 0;
    };

    enum class Bypass { off, byParameter, byHostCall };

    const char* describe (Bypass bypass)
    {
        switch (bypass)
        {
            case Bypass::off:         return "bypass off";
            case Bypass::byParameter: return "bypass parameter on";
            case Bypass::byHostCall:  return "processBlockBypassed";
        }

        return "";
    }
}

TEST (HostedPluginAllocation, ALoadedModuleBindsToThisExecutablesAllocationFunctions)
{
    // A module opened with dlopen looks its undefined symbols up in the global scope first, as
    // dlsym (RTLD_DEFAULT) does: each must resolve into this executable, not into a library.
    Dl_info self {};
    ASSERT_NE (dladdr (reinterpret_cast<void*> (&describe), &self), 0);

    const char* symbols[] {
        "malloc", "calloc", "realloc", "free", "aligned_alloc", "memalign", "posix_memalign",
        "_Znwm", "_Znam", "_ZnwmRKSt9nothrow_t", "_ZnwmSt11align_val_t",
        "_ZdlPv", "_ZdaPv", "_ZdlPvm", "_ZdaPvm", "_ZdlPvSt11align_val_t",
    };

    for (const auto* symbol : symbols)
    {
        Dl_info found {};
        auto* address = dlsym (RTLD_DEFAULT, symbol);
        ASSERT_NE (address, nullptr) << symbol;
        ASSERT_NE (dladdr (address, &found), 0) << symbol;
        EXPECT_EQ (found.dli_fbase, self.dli_fbase) << symbol << " binds to " << found.dli_fname;
    }
}

TEST (HostedPluginAllocation, ProcessingMakesNoHeapCallsOnTheAudioThread)
{
    // Block sizes up to the prepared maximum, in an order that changes size on every call.
    const int blockSizes[] { 512, 1, 64, 333, 511, 2, 128, 17 };
    const Bypass modes[] { Bypass::off, Bypass::byParameter, Bypass::byHostCall };
    constexpr int blocksPerPhase = 40;
    constexpr int phases = 12;

    for (const auto& channelSet : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        SCOPED_TRACE (channelSet.getDescription());
        const auto instance = loadPlugin();
        ASSERT_NE (instance, nullptr);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet);
        layout.outputBuses.add (channelSet);
        ASSERT_TRUE (instance->setBusesLayout (layout));
        prepare (*instance, 48000.0, 512);

        const auto channels = channelSet.size();
        ASSERT_EQ (instance->getTotalNumInputChannels(), channels);
        ASSERT_EQ (instance->getTotalNumOutputChannels(), channels);

        auto* bypass = instance->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        std::vector<juce::AudioProcessorParameter*> parameters;

        for (const auto* name : { "Zarn", "Bite", "Crush", "Body", "Mix", "Output" })
        {
            parameters.push_back (findParameter (*instance, name));
            ASSERT_NE (parameters.back(), nullptr);
        }

        juce::AudioBuffer<float> block (channels, 512);
        juce::MidiBuffer midi;
        juce::Random random (99);
        AudioThread audioThread;

        const auto moveParameters = [&] (int i)
        {
            for (size_t p = 0; p < parameters.size(); ++p)
                parameters[p]->setValue ((float) (((size_t) i * 37 + p * 53) % 101) / 100.0f);
        };

        // One block. Before it, every parameter moves: on even blocks from this thread, as a
        // host's window does, on odd blocks from the audio thread, as its automation does, which
        // hands the new values to the module with the block. The program changes now and then,
        // and the bypass follows the mode. Only the processing call itself is counted.
        const auto runBlock = [&] (int i, Bypass mode)
        {
            if (i % 2 == 0)
                moveParameters (i);

            if (i % 20 == 10)
                instance->setCurrentProgram ((i / 20) % instance->getNumPrograms());

            if (mode != Bypass::byHostCall)
                bypass->setValue (mode == Bypass::byParameter ? 1.0f : 0.0f);

            const auto size = blockSizes[(size_t) i % std::size (blockSizes)];
            block.setSize (channels, size, false, false, true);

            for (int ch = 0; ch < channels; ++ch)
                for (int s = 0; s < size; ++s)
                    block.setSample (ch, s, 0.8f * (2.0f * random.nextFloat() - 1.0f));

            HeapCalls calls { 1, 0, 0 };

            audioThread.run ([&]
            {
                if (i % 2 == 1)
                    moveParameters (i);

                const CountedRegion region;

                if (mode == Bypass::byHostCall)
                    instance->processBlockBypassed (block, midi);
                else
                    instance->processBlock (block, midi);

                calls.allocations = region.allocations();
                calls.deallocations = region.deallocations();
            });

            if (i % 16 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

            return calls;
        };

        // Not counted: one first cycle through the three modes. JUCE's host grows its lists of
        // channel pointers in the first blocks, and the C library makes the module's thread-local
        // storage for a thread when the module first applies a parameter change there. Both happen
        // once per instance or thread; neither is work the module does per call.
        const auto phaseMode = [&] (int i) { return (size_t) (i / blocksPerPhase) % std::size (modes); };

        for (int i = 0; i < (int) std::size (modes) * blocksPerPhase; ++i)
            runBlock (i, modes[phaseMode (i)]);

        std::array<HeapCalls, std::size (modes)> tally {};

        for (int i = 0; i < phases * blocksPerPhase; ++i)
        {
            const auto m = phaseMode (i);
            const auto calls = runBlock (i, modes[m]);
            tally[m].blocks += calls.blocks;
            tally[m].allocations += calls.allocations;
            tally[m].deallocations += calls.deallocations;
        }

        for (size_t m = 0; m < std::size (modes); ++m)
        {
            const auto& calls = tally[m];
            std::printf ("%s, %s: %d blocks, %ld allocations, %ld frees on the audio thread\n",
                         channelSet.getDescription().toRawUTF8(), describe (modes[m]), calls.blocks,
                         calls.allocations, calls.deallocations);
            EXPECT_EQ (calls.allocations, 0) << describe (modes[m]) << ", " << calls.blocks << " blocks";
            EXPECT_EQ (calls.deallocations, 0) << describe (modes[m]) << ", " << calls.blocks << " blocks";
        }

        instance->releaseResources();
    }
}
