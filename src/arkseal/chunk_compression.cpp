#include "arkseal/chunk_compression.hpp"

#include <zstd.h>

#include <algorithm>
#include <new>
#include <string>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/container_format.hpp"

namespace k5::arkseal {

ChunkCompressor::ChunkCompressor() : ctx_(ZSTD_createCCtx()) {
    if (!ctx_) throw std::bad_alloc();
}
ChunkCompressor::~ChunkCompressor() { ZSTD_freeCCtx(ctx_); }

template <class Buffer>
void ChunkCompressor::compress(const std::uint8_t* piece, std::size_t n, Buffer& out) {
    if (n == 0) {
        out.clear();
        return;
    }
    out.resize(ZSTD_compressBound(n));
    std::size_t r = ZSTD_compressCCtx(ctx_, out.data(), out.size(), piece, n, kCompressionLevel);
    if (ZSTD_isError(r)) throw ArksealError::other(std::string("Zstd compress error: ") + ZSTD_getErrorName(r));
    out.resize(r);
}

ChunkDecompressor::ChunkDecompressor() : ctx_(ZSTD_createDCtx()) {
    if (!ctx_) throw ArksealError::other("Zstd init error: out of memory");
}
ChunkDecompressor::~ChunkDecompressor() { ZSTD_freeDCtx(ctx_); }

template <class Buffer>
void ChunkDecompressor::decompress(const std::uint8_t* data, std::size_t n, Buffer& out) {
    out.clear();
    append(data, n, out);
}

template <class Buffer>
void ChunkDecompressor::append(const std::uint8_t* data, std::size_t n, Buffer& out) {
    const std::size_t start = out.size();
    if (n == 0) return;
    ZSTD_DCtx_reset(ctx_, ZSTD_reset_session_and_parameters);
    std::size_t r = ZSTD_DCtx_setParameter(ctx_, ZSTD_d_windowLogMax, 27);
    if (ZSTD_isError(r))
        throw ArksealError::other(std::string("Zstd set window log max error: ") + ZSTD_getErrorName(r));

    // The decoder writes straight into `out`, but never more than one byte past the limit, which is how a
    // chunk that would exceed it is told apart from one that ends exactly on it.
    constexpr std::size_t limit = kMaxDecompressedSize;
    ZSTD_inBuffer in{data, n, 0};
    std::size_t produced = 0;
    std::size_t hint = 1;
    // Room for what the frame header announces (small chunks are the common case), grown as needed.
    const unsigned long long announced = ZSTD_getFrameContentSize(data, n);
    std::size_t room = announced <= limit ? static_cast<std::size_t>(announced) : kChunkSize;
    std::size_t room_end = start + std::max<std::size_t>(room, 64);
    out.resize(room_end);
    while (true) {
        if (start + produced == room_end) {
            room_end = start + std::min((room_end - start) * 2, limit + 1);
            out.resize(room_end);
        }
        ZSTD_outBuffer o{out.data() + start + produced, room_end - start - produced, 0};
        hint = ZSTD_decompressStream(ctx_, &o, &in);
        if (ZSTD_isError(hint)) {
            out.resize(start);
            throw ArksealError::other(std::string("Zstd decompress error: ") + ZSTD_getErrorName(hint));
        }
        produced += o.pos;
        if (produced > limit) {
            out.resize(start);
            throw ArksealError::decompression_bomb(limit);
        }
        // Done when all input is used and the decoder either finished its frame or had room to spare.
        if (in.pos == in.size && (hint == 0 || o.pos < o.size)) break;
    }
    out.resize(start + produced);
    if (hint != 0) throw ArksealError::other("Zstd decompress error: incomplete frame");
}

template void ChunkCompressor::compress(const std::uint8_t*, std::size_t, std::vector<std::uint8_t>&);
template void ChunkCompressor::compress(const std::uint8_t*, std::size_t, Bytes&);
template void ChunkDecompressor::decompress(const std::uint8_t*, std::size_t, std::vector<std::uint8_t>&);
template void ChunkDecompressor::decompress(const std::uint8_t*, std::size_t, Bytes&);
template void ChunkDecompressor::append(const std::uint8_t*, std::size_t, Bytes&);

}  // namespace k5::arkseal
