// Counts heap allocations made on the calling thread while the processor runs its audio-thread
// entry points. The global allocator is replaced for the whole executable, so it is never built
// with AddressSanitizer.

#include "AudioThreadDrive.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

using namespace zarntest;

namespace
{
    // The pointer escapes through a volatile, so the compiler cannot drop an allocation and its free.
    template <typename T>
    T* kept (T* p) noexcept
    {
        static void* volatile sink = nullptr;
        sink = p;
        return static_cast<T*> (sink);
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
    const DriveSettings settings { { 44100.0, 48000.0, 96000.0, 192000.0 }, { 0, 1, 2, 7, 64, 255, 511, 512, 513, 1000, 2047 }, 3 };

    driveAudioThread (settings, [] (MorthZarnProcessor& p, AudioCall call, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        long count = 0;
        {
            CountedRegion region;

            switch (call)
            {
                case AudioCall::process:         p.processBlock (buffer, midi); break;
                case AudioCall::processBypassed: p.processBlockBypassed (buffer, midi); break;
                case AudioCall::reset:           p.reset(); break;
            }

            count = region.allocations();
        }

        EXPECT_EQ (count, 0) << describe (call) << ", block " << buffer.getNumSamples();
    });
}
