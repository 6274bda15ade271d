/*
 * Buffers file I/O for the container and lays out its header and chunk records. ContainerWriter
 * gathers small writes into an 8 KiB vector and flushes them in order. ContainerReader serves
 * reads from an 8 KiB look-ahead buffer and counts delivered bytes in pos_. The header is written
 * and parsed field by field in a fixed 132-byte little-endian layout, and chunk records follow as
 * a 4-byte length and ciphertext. Interrupted system calls are retried, and other errors become Io
 * errors.
 */
#include "arkseal/container_format.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "arkseal/arkseal_error.hpp"

namespace k5::arkseal {

std::uint32_t load_u32_le(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void store_u32_le(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Loops because write may accept fewer bytes than asked; a call interrupted by a signal is retried
// rather than reported.
void write_fully(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw ArksealError::io(errno);
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

// The offset advances with the data, so a partial pwrite resumes where it stopped.
void pwrite_fully(int fd, const std::uint8_t* data, std::size_t n, std::uint64_t offset) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, data, n, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            throw ArksealError::io(errno);
        }
        data += w;
        n -= static_cast<std::size_t>(w);
        offset += static_cast<std::uint64_t>(w);
    }
}

void ContainerWriter::write(const std::uint8_t* data, std::size_t n) {
    if (buf_.size() + n <= kBufferSize) {
        buf_.insert(buf_.end(), data, data + n);
        return;
    }
    // Flushing first keeps the bytes in file order. With 8000 bytes buffered and n = 500, the 8000
    // go to the file and the 500 start a fresh buffer; an n of 8192 or more goes to the file
    // directly.
    flush();
    if (n >= kBufferSize) {
        write_fully(fd_, data, n);
    } else {
        buf_.insert(buf_.end(), data, data + n);
    }
}

void ContainerWriter::write_u32(std::uint32_t v) {
    std::uint8_t b[4];
    store_u32_le(b, v);
    write(b, 4);
}

void ContainerWriter::flush() {
    if (buf_.empty()) return;
    write_fully(fd_, buf_.data(), buf_.size());
    buf_.clear();
}

// The buffer is emptied first, so false, which is returned only when read reports end of file,
// leaves nothing buffered.
bool ContainerReader::fill() {
    begin_ = end_ = 0;
    while (true) {
        ssize_t r = ::read(fd_, buf_.data(), buf_.size());
        if (r < 0) {
            if (errno == EINTR) continue;
            throw ArksealError::io(errno);
        }
        end_ = static_cast<std::size_t>(r);
        return r > 0;
    }
}

std::size_t ContainerReader::read_some(std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (begin_ < end_) {
            std::size_t take = std::min(n - done, end_ - begin_);
            std::memcpy(out + done, buf_.data() + begin_, take);
            begin_ += take;
            done += take;
            continue;
        }
        // Reached only with the buffer drained, so reading past it cannot reorder bytes.
        if (n - done >= buf_.size()) {  // large reads bypass the buffer
            ssize_t r = ::read(fd_, out + done, n - done);
            if (r < 0) {
                if (errno == EINTR) continue;
                throw ArksealError::io(errno);
            }
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (!fill()) break;
    }
    // pos_ counts bytes handed to callers, not bytes pulled into the buffer, so it stays the
    // offset of the next byte returned.
    pos_ += done;
    return done;
}

void ContainerReader::read_exact(std::uint8_t* out, std::size_t n) {
    if (read_some(out, n) != n) throw ArksealError::short_read();
}

// Looks ahead by filling the buffer; the bytes it reads stay buffered for the next read.
bool ContainerReader::at_end() {
    if (begin_ < end_) return false;
    return !fill();
}

bool ContainerReader::read_chunk(ChunkRecord& into) {
    // The offset is taken before the length is read, so it names the start of the record's length
    // field.
    into.offset = pos_;
    std::uint8_t len_bytes[4];
    std::size_t got = read_some(len_bytes, 4);
    if (got == 0) return false;
    if (got < 4) throw ArksealError::truncated();  // a record length cut short is no clean end
    std::uint32_t len = load_u32_le(len_bytes);
    if (len > kMaxChunkSize) throw ArksealError::other("Chunk exceeds max size (possible corruption or bomb)");
    into.cipher.resize(len);
    // A zero length is a valid empty record and skips the read.
    if (len > 0 && read_some(into.cipher.data(), len) != len) throw ArksealError::truncated();
    return true;
}

void write_header(const ContainerHeader& h, ContainerWriter& w) {
    std::uint8_t b[kHeaderLen];
    std::uint8_t* p = b;
    auto put = [&](const auto& arr) {
        std::memcpy(p, arr.data(), arr.size());
        p += arr.size();
    };
    // Layout: 8 magic, 2 version, 4 header length, 2 flags, 1 compression, 3 reserved, 16 salt, 24
    // base nonce, 24 wrap nonce, 32 wrapped key and 16 tag, which sum to the 132 bytes of
    // kHeaderLen.
    put(h.magic);
    *p++ = static_cast<std::uint8_t>(h.version);
    *p++ = static_cast<std::uint8_t>(h.version >> 8);
    store_u32_le(p, h.header_len);
    p += 4;
    *p++ = static_cast<std::uint8_t>(h.flags);
    *p++ = static_cast<std::uint8_t>(h.flags >> 8);
    *p++ = h.compression;
    put(h.reserved);
    put(h.kdf_salt);
    put(h.base_nonce);
    put(h.wrap_nonce);
    put(h.wrapped_dek);
    put(h.wrapped_dek_tag);
    w.write(b, sizeof b);
}

ContainerHeader read_header(ContainerReader& r) {
    ContainerHeader h;
    std::uint8_t magic[8];
    try {
        // A file too short to hold the magic is reported as invalid magic rather than as a short
        // read.
        r.read_exact(magic, 8);
    } catch (const ArksealError&) {
        throw ArksealError::invalid_magic();
    }
    if (!std::equal(magic, magic + 8, kMagic.begin())) throw ArksealError::invalid_magic();

    std::uint8_t b[4];
    r.read_exact(b, 2);
    h.version = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    if (h.version > kFormatVersion) throw ArksealError::unsupported_version(h.version);
    r.read_exact(b, 4);
    h.header_len = load_u32_le(b);
    if (h.header_len != kHeaderLen) throw ArksealError::other("Invalid header length");
    r.read_exact(b, 2);
    h.flags = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    // Compression and the three reserved bytes share one 4-byte read.
    r.read_exact(b, 4);
    h.compression = b[0];
    std::copy(b + 1, b + 4, h.reserved.begin());

    auto all_zero = [](const auto& arr) { return std::all_of(arr.begin(), arr.end(), [](auto x) { return x == 0; }); };
    r.read_exact(h.kdf_salt.data(), h.kdf_salt.size());
    // Only the salt and base nonce are checked for all zeros; the wrap nonce, wrapped key and tag
    // are read unchecked.
    if (all_zero(h.kdf_salt)) throw ArksealError::zero_salt();
    r.read_exact(h.base_nonce.data(), h.base_nonce.size());
    if (all_zero(h.base_nonce)) throw ArksealError::zero_base_nonce();
    r.read_exact(h.wrap_nonce.data(), h.wrap_nonce.size());
    r.read_exact(h.wrapped_dek.data(), h.wrapped_dek.size());
    r.read_exact(h.wrapped_dek_tag.data(), h.wrapped_dek_tag.size());
    return h;
}

void write_chunk_record(ContainerWriter& w, const std::vector<std::uint8_t>& cipher) {
    w.write_u32(static_cast<std::uint32_t>(cipher.size()));
    w.write(cipher.data(), cipher.size());
}

}  // namespace k5::arkseal
