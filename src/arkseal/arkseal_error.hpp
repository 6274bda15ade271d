#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace k5::arkseal {

enum class ArksealErrorKind {
    PathNotFound,
    InvalidMagic,
    UnsupportedVersion,
    ZeroSalt,
    ZeroBaseNonce,
    ChecksumMismatch,
    DecryptionFailed,
    Corrupted,
    Truncated,
    DecompressionBomb,
    PathTraversal,
    IndexTooLarge,
    TooManyChunks,
    Io,
    Other,
};

// The one error of sealing and opening; what() is the text the command answers with.
class ArksealError : public std::runtime_error {
public:
    ArksealError(ArksealErrorKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}

    static ArksealError path_not_found(const std::string& path);
    static ArksealError invalid_magic();
    static ArksealError unsupported_version(std::uint16_t version);
    static ArksealError zero_salt();
    static ArksealError zero_base_nonce();
    static ArksealError checksum_mismatch();
    static ArksealError decryption_failed();
    static ArksealError corrupted(std::uint64_t offset);
    static ArksealError truncated();
    static ArksealError decompression_bomb(std::uint64_t limit);
    static ArksealError path_traversal(const std::string& path);
    static ArksealError index_too_large(std::uint64_t size);
    static ArksealError too_many_chunks();
    static ArksealError io(int err);
    // An OS failure on a named item: "Failed to <step> <path>: <os text>".
    static ArksealError io_at(int err, const std::string& step, const std::string& path);
    // A read that met the end of the file before it had all it asked for.
    static ArksealError short_read();
    static ArksealError other(const std::string& text) { return {ArksealErrorKind::Other, text}; }

    ArksealErrorKind kind() const { return kind_; }

private:
    ArksealErrorKind kind_;
};

}  // namespace k5::arkseal
