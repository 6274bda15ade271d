#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace k5::arkseal {

// An allocator whose value-less construct leaves the element uninitialised, so resizing a byte buffer
// that is about to be overwritten costs no memset.
template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The working buffers of the chunk pipelines.
using Bytes = std::vector<std::uint8_t, UninitAllocator<std::uint8_t>>;

}  // namespace k5::arkseal
