// Counts heap allocations made on the calling thread while the processor runs its audio-thread
// entry points. The global allocator is replaced for the whole executable, so it is never built
// with AddressSanitizer.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <new>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool countingOnThisThread = false;
std::atomic<long> countedAllocations { 0 };

void noteAllocation() noexcept
{
    if (countingOnThisThread)
        countedAllocations.fetch_add (1);
}

void* allocateOrThrow (std::size_t size)
{
    noteAllocation();

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (auto* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// Counts what happens inside its lifetime on this thread.
struct CountedRegion
{
    CountedRegion() noexcept
    {
        countedAllocations = 0;
        countingOnThisThread = true;
    }

    ~CountedRegion() noexcept { countingOnThisThread = false; }

    long count() const noexcept { return countedAllocations.load(); }
};
} // namespace

extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void free (void* p) { __libc_free (p); }

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign ((std::size_t) a, size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign ((std::size_t) a, size == 0 ? 1 : size);
}

void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (p); }

using namespace zarntest;

TEST (ProcessorAllocation, CounterSeesEveryKindOfAllocation)
{
    long seen = 0;
    {
        CountedRegion region;
        delete new int (1);
        delete[] new float[8];
        std::free (std::malloc (16));
        std::free (std::calloc (4, 4));
        auto* aligned = new (std::align_val_t { 64 }) float[4];
        ::operator delete[] (aligned, std::align_val_t { 64 });
        std::vector<float> grown;
        grown.resize (100);
        seen = region.count();
    }

    EXPECT_EQ (seen, 6);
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

                        count = region.count();
                    }

                    ASSERT_EQ (count, 0) << "rate " << rate << ", channels " << channels << ", block " << size
                                         << (bypassed ? ", bypassed" : "");
                }
            }

            long resetCount = 0;
            {
                CountedRegion region;
                p.reset();
                resetCount = region.count();
            }
            EXPECT_EQ (resetCount, 0);
        }
    }
}
