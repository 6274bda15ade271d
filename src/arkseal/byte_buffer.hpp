#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace k5::arkseal {

// The working buffers of the chunk pipelines: like a byte vector, but growing leaves the new bytes
// unset and moves the old ones with one memcpy, since they are about to be overwritten anyway.
class Bytes {
public:
    Bytes() = default;
    Bytes(Bytes&& o) noexcept
        : data_(std::move(o.data_)), size_(std::exchange(o.size_, 0)), capacity_(std::exchange(o.capacity_, 0)) {}
    Bytes& operator=(Bytes&& o) noexcept {
        swap(o);
        return *this;
    }

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size_; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size_; }

    void clear() { size_ = 0; }
    // Keeps the first min(n, size()) bytes; the rest are unset.
    void resize(std::size_t n) {
        if (n > capacity_) {
            const std::size_t grown = std::max(n, capacity_ + capacity_ / 2);
            std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[grown]);
            if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
            data_ = std::move(bigger);
            capacity_ = grown;
        }
        size_ = n;
    }
    void swap(Bytes& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace k5::arkseal
