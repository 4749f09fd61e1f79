#pragma once

// Memory for large tables and grids (hundreds of megabytes) that many
// threads fill: aligned to 2 MB and, where the system allows, backed by
// huge pages, so that the first touch of a table costs a few hundred page
// faults instead of a hundred thousand. The memory is not initialised.

#include <cstddef>
#include <new>
#include <utility>

// bytes of uninitialised memory; null when there is not enough.
void* allocateLargeBuffer(std::size_t bytes) noexcept;
void releaseLargeBuffer(void* p) noexcept;

// A vector's allocator on large buffers that leaves new elements as raw
// memory (resize neither clears nor touches them): the code that fills the
// vector initialises each element, on the threads that compute it. Copies
// and elements made with a value are constructed as usual.
template <typename T>
struct LargeBufferAllocator {
    using value_type = T;
    LargeBufferAllocator() = default;
    template <typename U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* p = allocateLargeBuffer(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { releaseLargeBuffer(p); }
    template <typename U>
    void construct(U*) noexcept
    {
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const LargeBufferAllocator<U>&) const noexcept
    {
        return true;
    }
};
