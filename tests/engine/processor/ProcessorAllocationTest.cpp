// Counts heap allocations made on the calling thread while the processor runs its audio-thread
// entry points. The global allocator is replaced for the whole executable, so it is never built
// with AddressSanitizer.

#include "ProcessorTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

using namespace zarntest;

namespace
{
    // The pointer escapes through a volatile, so the compiler cannot drop an allocation and its free.
    template <typename T>
    T* kept (T* p) noexcept
    {
        static void* volatile sink = nullptr;
        sink = p;
        return p;
    }
}

TEST (ProcessorAllocation, CounterSeesEveryKindOfAllocation)
{
    long seen = 0, freed = 0;
    {
        CountedRegion region;
        delete kept (new int (1));
        delete[] kept (new float[8]);
        std::free (kept (std::malloc (16)));
        std::free (kept (std::calloc (4, 4)));
        auto* aligned = kept (new (std::align_val_t { 64 }) float[4]);
        ::operator delete[] (aligned, std::align_val_t { 64 });
        std::vector<float> grown;
        grown.resize (100);
        seen = region.allocations();
        freed = region.deallocations();
    }

    EXPECT_EQ (seen, 6);
    EXPECT_EQ (freed, 5);
}

TEST (ProcessorAllocation, AudioThreadEntryPointsNeverAllocate)
{
    const double rates[] { 44100.0, 48000.0, 96000.0, 192000.0 };
    const int blockSizes[] { 0, 1, 2, 7, 64, 255, 511, 512, 513, 1000, 2047 };
    const float hostile[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 40.0f };

    for (const auto channels : { 1, 2 })
    {
        for (const auto rate : rates)
        {
            MorthZarnProcessor p;
            prepare (p, rate, 512, channels);

            // An open window reads the meters and the current program between blocks.
            const std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);

            juce::AudioBuffer<float> buffer (2, 4096);
            juce::MidiBuffer midi;
            midi.ensureSize (64);
            int step = 0;

            for (int round = 0; round < 3; ++round)
            {
                for (const auto size : blockSizes)
                {
                    ++step;
                    buffer.setSize (2, size, false, false, true);
                    const auto input = signal (size, 0, 0.6f);

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < size; ++i)
                            buffer.setSample (ch, i, i % 97 == 5 ? hostile[i % 3] : input[(std::size_t) i]);

                    // Parameter moves from the message-thread side, before the measured call.
                    setPlain (p, "zarn", (float) ((step * 37) % 101));
                    setPlain (p, "crush", (float) ((step * 53) % 101));
                    setPlain (p, "output", (float) ((step * 7) % 31) - 24.0f);

                    if (step % 5 == 0)
                        p.valueTreeState.getRawParameterValue ("mix")->store (std::numeric_limits<float>::quiet_NaN());
                    else
                        setPlain (p, "mix", (float) ((step * 11) % 101));

                    const auto bypassed = (step / 3) % 2 == 1;
                    long count = 0;
                    {
                        CountedRegion region;

                        if (bypassed)
                            p.processBlockBypassed (buffer, midi);
                        else
                            p.processBlock (buffer, midi);

                        if (step % 7 == 0)
                            p.reset();

                        count = region.allocations();
                    }

                    ASSERT_EQ (count, 0) << "rate " << rate << ", channels " << channels << ", block " << size
                                         << (bypassed ? ", bypassed" : "");

                    if (step % 11 == 0)
                    {
                        juce::Thread::sleep (35); // one window tick falls due
                        juce::Timer::callPendingTimersSynchronously();
                    }
                }
            }

            long resetCount = 0;
            {
                CountedRegion region;
                p.reset();
                resetCount = region.allocations();
            }
            EXPECT_EQ (resetCount, 0);
        }
    }
}
