/*
 * Puts counting wrappers in front of the heap: each replacement notes the call for the current
 * thread and then goes straight to the C library's internal allocator. A CountedRegion holds no
 * data itself; it resets and switches thread-local state that the wrappers update and its getters
 * read. Outside a region the wrappers only forward.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// The glibc entry points behind the public names. Calling malloc or free from the replacements
// would lead back into them and recurse without end.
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
// Per thread, and trivially constructed, so that touching them never allocates.
thread_local bool countingOnThisThread = false;
thread_local long allocationsOnThisThread = 0;
thread_local long deallocationsOnThisThread = 0;

// Each replacement calls this once and then bypasses the other replacements, so one operator new
// counts as one allocation, not as a malloc on top.
void noteAllocation() noexcept
{
    if (countingOnThisThread)
        ++allocationsOnThisThread;
}

// Shared by free and every operator delete. Blocks from __libc_memalign may also be passed to
// __libc_free, so aligned memory needs no path of its own.
void release (void* p) noexcept
{
    if (p != nullptr && countingOnThisThread)
        ++deallocationsOnThisThread;

    __libc_free (p);
}

// operator new must return a non-null pointer even for size 0, where malloc may return null, so 0
// is raised to 1.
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
} // namespace

namespace zarntest
{

// The totals belong to the thread, not to the object: a nested region would zero the outer one's
// totals, and its end would stop the outer one's counting.
CountedRegion::CountedRegion() noexcept
{
    allocationsOnThisThread = 0;
    deallocationsOnThisThread = 0;
    countingOnThisThread = true;
}

CountedRegion::~CountedRegion() noexcept { countingOnThisThread = false; }

// Reads the calling thread's total, so it has to be called on the thread that constructed the
// region.
long CountedRegion::allocations() const noexcept { return allocationsOnThisThread; }

long CountedRegion::deallocations() const noexcept { return deallocationsOnThisThread; }

} // namespace zarntest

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

// Counts as one allocation whether or not the block moves, and never as a deallocation.
void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void free (void* p) { release (p); }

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
    // posix_memalign reports failure through its return value, so a null pointer becomes an error
    // code here.
    return *out != nullptr ? 0 : ENOMEM;
}
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
// The nothrow forms report failure by returning null, so they bypass the throwing helpers.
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

// Size and alignment can be ignored in all these forms, since the C library finds the block from
// its pointer alone.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
