#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arkseal/byte_buffer.hpp"

typedef struct ZSTD_CCtx_s ZSTD_CCtx;
typedef struct ZSTD_DCtx_s ZSTD_DCtx;

namespace k5::arkseal {

constexpr int kCompressionLevel = 3;

// One zstd frame per chunk. Each object keeps its zstd context between chunks; use one per thread.
class ChunkCompressor {
public:
    ChunkCompressor();
    ~ChunkCompressor();
    ChunkCompressor(const ChunkCompressor&) = delete;
    ChunkCompressor& operator=(const ChunkCompressor&) = delete;

    // An empty piece stays empty. Other "Zstd compress error: {}". For std::vector<std::uint8_t> and Bytes.
    template <class Buffer>
    void compress(const std::uint8_t* piece, std::size_t n, Buffer& out);

private:
    ZSTD_CCtx* ctx_;
};

class ChunkDecompressor {
public:
    ChunkDecompressor();
    ~ChunkDecompressor();
    ChunkDecompressor(const ChunkDecompressor&) = delete;
    ChunkDecompressor& operator=(const ChunkDecompressor&) = delete;

    // An empty input gives an empty piece. DecompressionBomb past MAX_DECOMPRESSED_SIZE bytes of output;
    // Other "Zstd decompress error: {}" (a frame that ends early: "incomplete frame"). For
    // std::vector<std::uint8_t> and Bytes.
    template <class Buffer>
    void decompress(const std::uint8_t* data, std::size_t n, Buffer& out);
    // The same, added after what `out` holds (which stays as it was on an error).
    template <class Buffer>
    void append(const std::uint8_t* data, std::size_t n, Buffer& out);

private:
    ZSTD_DCtx* ctx_;
};

}  // namespace k5::arkseal
