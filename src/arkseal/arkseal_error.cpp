/*
 * Builds each sealing or opening failure with its kind and the exact text the command answers
 * with. Most of these factories take no input. The rest put in a path, a number or OS error text:
 * io and io_at through os_error_text, and short_read with a fixed message.
 */
#include "arkseal/arkseal_error.hpp"

#include "core/os_error.hpp"

namespace k5::arkseal {

using K = ArksealErrorKind;

ArksealError ArksealError::path_not_found(const std::string& path) {
    return {K::PathNotFound, "Path does not exist: " + path};
}
ArksealError ArksealError::invalid_magic() {
    return {K::InvalidMagic, "Not a valid .enc.k5 container (invalid magic bytes)"};
}
ArksealError ArksealError::unsupported_version(std::uint16_t version) {
    // The version is printed as a decimal number.
    return {K::UnsupportedVersion,
            "Unsupported container version: " + std::to_string(version) + ". Please upgrade encrypt-k5."};
}
ArksealError ArksealError::zero_salt() { return {K::ZeroSalt, "Invalid header: KDF salt is all zeros"}; }
ArksealError ArksealError::zero_base_nonce() { return {K::ZeroBaseNonce, "Invalid header: base nonce is all zeros"}; }
ArksealError ArksealError::checksum_mismatch() {
    return {K::ChecksumMismatch, "Invalid Recovery Key: checksum mismatch (likely typo)"};
}
ArksealError ArksealError::decryption_failed() {
    return {K::DecryptionFailed, "Invalid Recovery Key (decryption failed)"};
}
ArksealError ArksealError::corrupted(std::uint64_t offset) {
    // The offset is written in decimal bytes, as the caller passes it.
    return {K::Corrupted, "Container corrupted at byte offset " + std::to_string(offset)};
}
ArksealError ArksealError::truncated() { return {K::Truncated, "Container truncated \xE2\x80\x94 missing last chunk"}; }
ArksealError ArksealError::decompression_bomb(std::uint64_t limit) {
    return {K::DecompressionBomb,
            "Decompression bomb detected (output would exceed " + std::to_string(limit) + " bytes)"};
}
ArksealError ArksealError::path_traversal(const std::string& path) {
    return {K::PathTraversal, "Path traversal detected in archive: " + path};
}
ArksealError ArksealError::index_too_large(std::uint64_t size) {
    // The limit in the text is fixed here; only the reported size varies.
    return {K::IndexTooLarge, "File index exceeds 100 MB limit (" + std::to_string(size) + " bytes)"};
}
ArksealError ArksealError::too_many_chunks() { return {K::TooManyChunks, "Maximum chunk count (2^32) exceeded"}; }
ArksealError ArksealError::io(int err) { return {K::Io, os_error_text(err)}; }
// For example, step "read" on path "/a" with errno text X gives "Failed to read /a: X".
ArksealError ArksealError::io_at(int err, const std::string& step, const std::string& path) {
    return {K::Io, "Failed to " + step + " " + path + ": " + os_error_text(err)};
}
// Has the Io kind but carries no errno, since reaching the end of a file is not an OS failure.
ArksealError ArksealError::short_read() { return {K::Io, "failed to fill whole buffer"}; }

}  // namespace k5::arkseal
