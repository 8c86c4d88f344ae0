#pragma once

// Replaces the global allocation functions (operator new and delete in every form, malloc, calloc,
// realloc, free and the aligned allocators) of the executable that links AllocationCounter.cpp,
// so a test can count the heap calls one thread makes. The replacements hand every call on to the
// C library's own allocator. An executable that links this is never built with a sanitizer: the
// sanitizers replace the same functions.

namespace zarntest
{

/** Counts, from construction to destruction, the allocations and frees made on the constructing
    thread. Regions on different threads count independently; a region must not nest in another
    on the same thread. */
class CountedRegion
{
public:
    CountedRegion() noexcept;
    ~CountedRegion() noexcept;

    CountedRegion (const CountedRegion&) = delete;
    CountedRegion& operator= (const CountedRegion&) = delete;

    /** Calls that returned new memory so far: operator new, malloc, calloc, realloc and the aligned forms. */
    long allocations() const noexcept;

    /** Calls that released memory so far: operator delete and free of anything but a null pointer. */
    long deallocations() const noexcept;
};

} // namespace zarntest
