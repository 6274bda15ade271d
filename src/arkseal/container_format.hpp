#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace k5::arkseal {

constexpr std::size_t kChunkSize = 1'048'576;              // largest piece put into one chunk
constexpr std::uint32_t kMaxChunkSize = 10'485'760;        // largest record length a reader accepts
constexpr std::size_t kMaxIndexSize = 104'857'600;         // largest encoded manifest
constexpr std::size_t kMaxDecompressedSize = 104'857'600;  // largest output of one chunk
constexpr std::uint32_t kHeaderLen = 132;
constexpr std::uint16_t kFormatVersion = 1;
inline constexpr std::array<std::uint8_t, 8> kMagic = {'E', 'N', 'C', 'K', '5', 0, 0, 0};

constexpr std::uint16_t kFlagArchive = 1;
constexpr std::uint16_t kFlagCompressed = 2;
constexpr std::uint16_t kFlagAlwaysSet = 4;

struct ContainerHeader {
    std::array<std::uint8_t, 8> magic = kMagic;
    std::uint16_t version = kFormatVersion;
    std::uint32_t header_len = kHeaderLen;
    std::uint16_t flags = kFlagAlwaysSet;
    std::uint8_t compression = 0;
    std::array<std::uint8_t, 3> reserved{};
    std::array<std::uint8_t, 16> kdf_salt{};
    std::array<std::uint8_t, 24> base_nonce{};
    std::array<std::uint8_t, 24> wrap_nonce{};
    std::array<std::uint8_t, 32> wrapped_dek{};
    std::array<std::uint8_t, 16> wrapped_dek_tag{};

    bool compressed() const { return (flags & kFlagCompressed) != 0; }
};

// The output file behind an 8 KiB buffer; writes larger than the buffer go straight to the file.
class ContainerWriter {
public:
    explicit ContainerWriter(int fd) : fd_(fd) { buf_.reserve(kBufferSize); }
    void write(const std::uint8_t* data, std::size_t n);  // Io
    void write_u32(std::uint32_t v);
    void flush();  // Io

private:
    static constexpr std::size_t kBufferSize = 8192;
    int fd_;
    std::vector<std::uint8_t> buf_;
};

// One chunk record as read: where it starts in the file, and its ciphertext.
struct ChunkRecord {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> cipher;
};

// The input file behind an 8 KiB buffer, which also serves the look-ahead for the end of the file.
class ContainerReader {
public:
    explicit ContainerReader(int fd) : fd_(fd), buf_(kBufferSize) {}

    // Reads up to n bytes, fewer only at the end of the file. Io on a read error.
    std::size_t read_some(std::uint8_t* out, std::size_t n);
    // Exactly n bytes, or Io "failed to fill whole buffer".
    void read_exact(std::uint8_t* out, std::size_t n);
    // True when no byte follows the current position.
    bool at_end();
    std::uint64_t position() const { return pos_; }

    // The next chunk record into `into` (its buffer is reused); false at a clean end of stream. A file that
    // ends inside a record, its length included, is Truncated.
    bool read_chunk(ChunkRecord& into);

private:
    static constexpr std::size_t kBufferSize = 8192;
    bool fill();
    int fd_;
    std::vector<std::uint8_t> buf_;
    std::size_t begin_ = 0, end_ = 0;
    std::uint64_t pos_ = 0;
};

void write_header(const ContainerHeader& h, ContainerWriter& w);
// InvalidMagic, UnsupportedVersion, Other "Invalid header length", ZeroSalt, ZeroBaseNonce, Io.
ContainerHeader read_header(ContainerReader& r);

// The 4-byte length and the ciphertext.
void write_chunk_record(ContainerWriter& w, const std::vector<std::uint8_t>& cipher);

// Writes all n bytes to fd, or throws Io.
void write_fully(int fd, const std::uint8_t* data, std::size_t n);
// The same at a file offset, leaving the file position alone.
void pwrite_fully(int fd, const std::uint8_t* data, std::size_t n, std::uint64_t offset);

std::uint32_t load_u32_le(const std::uint8_t* p);
void store_u32_le(std::uint8_t* p, std::uint32_t v);

}  // namespace k5::arkseal
