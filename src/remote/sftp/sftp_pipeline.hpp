#pragma once
// Whole-file reads and writes over an open handle with many requests in flight, in file order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "remote/sftp/sftp_session.hpp"

namespace k5::sftp {

// The copy unit: each READ asks for (and each chunk of a write carries) at most this much.
constexpr std::size_t kChunk = 32'768;
// Requests outstanding per file; with kChunk that is 4 MiB on the way, enough for a long fat link.
constexpr std::size_t kInFlight = 128;
// A server that announces its limits is sent WRITEs of up to its limit, at most this much each, and as many
// at once as make the same 4 MiB on the way: its work per byte (a request read, a write, an answer) shrinks,
// and with it the time before it gives the channel's window back, which is what bounds an upload over a
// long link.
constexpr std::size_t kLargeChunk = 256u << 10;

// Reads the file from offset `start` to its end, calling `sink` with each piece in file order. `size_hint`
// (the size from FSTAT, 0 when unknown) only steers how far ahead to ask. A failed READ throws SftpError;
// whatever `sink` throws passes through. Requests still out are dropped either way.
void read_all(SftpSession& s, const std::string& handle, std::uint64_t start, std::uint64_t size_hint,
              const std::function<void(const std::uint8_t*, std::size_t)>& sink);

// Writes what `source` yields from offset `start` (a return of 0 ends it), in WRITEs of kChunk (of whole
// kChunks up to kLargeChunk where the server announced its limit) and never more than the server's cap, read
// by `source` straight into each WRITE's packet; `size_hint` (what the source is expected to give) only sizes
// those packets. Calls `written` with the size of each kChunk of it, in order,
// once the server has acknowledged it. `at_end` runs when the source is used up, before the last
// acknowledgements are awaited, so what it sends (fsync, close) rides in the same round trip. A failed WRITE throws
// SftpError; whatever `source` throws passes.
void write_all(SftpSession& s, const std::string& handle, std::uint64_t start, std::uint64_t size_hint,
               const std::function<std::size_t(std::uint8_t*, std::size_t)>& source,
               const std::function<void(std::size_t)>& written, const std::function<void()>& at_end);

}  // namespace k5::sftp
