#pragma once
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace k5 {

// Key material of a fixed size (session keys, recovery keys, derived keys) that is wiped from memory
// when it goes. Move-only so no copy is left behind by accident; a move wipes the source.
template <std::size_t N>
struct Secret {
    std::array<std::uint8_t, N> bytes{};

    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept : bytes(other.bytes) { other.wipe(); }
    Secret& operator=(Secret&& other) noexcept {
        if (this != &other) {
            bytes = other.bytes;
            other.wipe();
        }
        return *this;
    }
    ~Secret() { wipe(); }

    // A second copy, asked for by name.
    Secret clone() const {
        Secret out;
        out.bytes = bytes;
        return out;
    }
    void wipe() noexcept { sodium_memzero(bytes.data(), N); }
    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }
    static constexpr std::size_t size() { return N; }
    std::span<const std::uint8_t, N> span() const { return std::span<const std::uint8_t, N>(bytes); }
};

// A secret of any length (a password, a recovery key's text, a decrypted value or key bytes on their way
// through). Its buffer is wiped when it goes and before it is replaced by a larger one, so neither a throw nor
// growth leaves a copy behind. Move-only like Secret; a moved-from text is empty. Every byte past the end is
// zero, so the text is always terminated for C interfaces (c_str()); writers through data() stay below size().
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text) { append(text); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText(SecretText&& other) noexcept
        : buffer_(std::exchange(other.buffer_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            release();
            buffer_ = std::exchange(other.buffer_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~SecretText() { release(); }

    // A second copy, asked for by name.
    SecretText clone() const { return SecretText(view()); }

    // `text` may be a view of this secret itself.
    void append(std::string_view text) {
        const std::size_t size = size_ + text.size();
        if (!buffer_ || size >= capacity_) return grow(size, text);
        if (!text.empty()) std::memcpy(buffer_ + size_, text.data(), text.size());
        size_ = size;
    }
    void push_back(char c) { append(std::string_view(&c, 1)); }
    // Characters past the old end are zero; characters cut off are wiped.
    void resize(std::size_t n) {
        if (!buffer_ || n >= capacity_) grow(n, {});
        if (n < size_) sodium_memzero(buffer_ + n, size_ - n);
        size_ = n;
    }
    // Zeroes the whole buffer and empties the text; the buffer stays for reuse.
    void wipe() noexcept {
        if (buffer_) sodium_memzero(buffer_, capacity_);
        size_ = 0;
    }

    std::string_view view() const { return {c_str(), size_}; }
    const char* c_str() const { return buffer_ ? buffer_ : ""; }
    char* data() { return buffer_; }
    const char* data() const { return buffer_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const std::uint8_t> bytes() const { return {reinterpret_cast<const std::uint8_t*>(buffer_), size_}; }

private:
    // Moves to a buffer with room for n characters and the terminating zero, holding the text and then
    // `tail`, both copied before the old buffer is wiped. Allocates even for nothing, so that data() is a
    // real buffer for C interfaces once the text was written to.
    void grow(std::size_t n, std::string_view tail) {
        const std::size_t capacity = std::max({n + 1, capacity_ * 2, std::size_t{32}});
        char* fresh = new char[capacity]();
        const std::size_t size = size_;
        if (size) std::memcpy(fresh, buffer_, size);
        if (!tail.empty()) std::memcpy(fresh + size, tail.data(), tail.size());
        release();
        buffer_ = fresh;
        size_ = size + tail.size();
        capacity_ = capacity;
    }
    void release() noexcept {
        wipe();
        delete[] buffer_;
        buffer_ = nullptr;
        capacity_ = 0;
    }

    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The text of an optional secret, for interfaces that take an optional view.
inline std::optional<std::string_view> view_of(const std::optional<SecretText>& secret) {
    if (!secret) return std::nullopt;
    return secret->view();
}

}  // namespace k5
