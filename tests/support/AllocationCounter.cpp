/*
 * Counts the heap allocations a thread makes while a ScopedAllocationCounter is alive, and reports
 * each one to RealtimeTrap. Counters nest through a thread-local pointer: each constructor makes
 * itself the active one and remembers the one before, and its destructor puts that one back, so
 * counters must end in the reverse order they began. Every allocation reaches noteAllocation.
 * Without AddressSanitizer, the C allocation functions are replaced and forward to the C library's
 * own names; with it, a sanitizer hook does the noting. operator new and delete go through malloc,
 * aligned_alloc and free, so they are counted on that same path.
 */
#include "AllocationCounter.h"

#include "RealtimeTrap.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KARVELON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARVELON_ASAN 1
#endif
#endif

namespace
{
// The innermost live counter on this thread, or nullptr; being per thread, other threads'
// allocations never raise it.
thread_local ScopedAllocationCounter* activeCounter = nullptr;

// operator new goes through malloc, which is where every allocation is counted.
void* allocate (std::size_t size)
{
    // A request of zero bytes asks malloc for 1, so that operator new still hands back a distinct
    // non-null pointer.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment. For example, size 10 with
    // alignment 16 gives (10 + 15) / 16 * 16 = 16, and size 0 gives 0, which becomes one
    // alignment's worth.
    const auto rounded = (size + align - 1) / align * align;
    return std::aligned_alloc (align, rounded == 0 ? align : rounded);
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter() noexcept : previous (activeCounter)
{
    activeCounter = this;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    activeCounter = previous;
}

void ScopedAllocationCounter::noteAllocation() noexcept
{
    // With no counter active, the allocation is still reported to RealtimeTrap.
    if (activeCounter != nullptr)
        ++activeCounter->count;

    RealtimeTrap::note (RealtimeTrap::allocation, "heap allocation");
}

//==============================================================================
#if KARVELON_ASAN
// The sanitizer owns malloc; it tells installed hooks of every allocation its allocator makes.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void onSanitizerMalloc (const volatile void*, std::size_t)
{
    ScopedAllocationCounter::noteAllocation();
}

void onSanitizerFree (const volatile void*) {}

// The installation runs while this file's statics are initialized, before any test body.
const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree) != 0;
} // namespace
#else
// The C library's allocator, under the names it keeps for those who interpose it; memory from either
// name is freed by the same free().
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* p, std::size_t size);
    void* __libc_memalign (std::size_t alignment, std::size_t size);
    void* __libc_valloc (std::size_t size);
    void* __libc_pvalloc (std::size_t size);
    void __libc_free (void* p);

    void* malloc (std::size_t size)
    {
        ScopedAllocationCounter::noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        ScopedAllocationCounter::noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        ScopedAllocationCounter::noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        // Releases are not counted; only allocations are.
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        ScopedAllocationCounter::noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        // Goes through memalign, so an aligned allocation is counted once, not twice.
        return memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        // The alignment must be a power of two of at least a pointer's size. On a 64-bit build, 4
        // fails the first test, and 24 fails the second because 24 & 23 is 16.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* p = memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    void* valloc (std::size_t size)
    {
        ScopedAllocationCounter::noteAllocation();
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size)
    {
        ScopedAllocationCounter::noteAllocation();
        return __libc_pvalloc (size);
    }
}
#endif

//==============================================================================
void* operator new (std::size_t size)
{
    if (auto* p = allocate (size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // The array forms take the scalar forms' path, so they are counted the same way.
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = allocateAligned (size, alignment))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

void operator delete (void* p) noexcept
{
    // Every form of delete calls free, since each new got its memory from malloc or aligned_alloc.
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
