/*
 * Encodes and decodes SFTP version 3 packets: PacketWriter appends big-endian fields after a
 * four-byte length placeholder that finish() fills in, while PacketReader consumes the fields of a
 * body, checking each against the bytes left, so a short packet throws "Bad message".
 */
#include "remote/sftp/sftp_wire.hpp"

#include "remote/sftp/sftp_error.hpp"

namespace k5::sftp {

std::string status_name(std::uint32_t code) {
    static const char* const kNames[] = {
        "Ok",          "Eof",           "No such file",    "Permission denied",    "Failure",
        "Bad message", "No connection", "Connection lost", "Operation unsupported"};
    // Indexed by status code, so 0 gives "Ok" and 8 "Operation unsupported"; from 9 up the generic
    // text is built, e.g. 12 gives "Unknown status 12".
    if (code < std::size(kNames)) return kNames[code];
    return "Unknown status " + std::to_string(code);
}

PacketWriter::PacketWriter(std::uint8_t type) {
    buf_.reserve(64);
    // Leaves room for the length field, so the type sits at byte 4 and an id from the second
    // constructor at bytes 5 to 8.
    buf_.resize(4);
    buf_.push_back(type);
}

PacketWriter& PacketWriter::u8(std::uint8_t v) {
    buf_.push_back(v);
    return *this;
}

PacketWriter& PacketWriter::u32(std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) buf_.push_back(static_cast<std::uint8_t>(v >> s));
    return *this;
}

PacketWriter& PacketWriter::u64(std::uint64_t v) {
    for (int s = 56; s >= 0; s -= 8) buf_.push_back(static_cast<std::uint8_t>(v >> s));
    return *this;
}

PacketWriter& PacketWriter::str(std::string_view s) {
    return bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

PacketWriter& PacketWriter::bytes(const std::uint8_t* p, std::size_t n) {
    u32(static_cast<std::uint32_t>(n));
    buf_.insert(buf_.end(), p, p + n);
    return *this;
}

std::vector<std::uint8_t> PacketWriter::finish() && {
    // The length counts everything after the field itself: a packet of 13 bytes in all carries 9,
    // written most significant byte first.
    auto len = static_cast<std::uint32_t>(buf_.size() - 4);
    for (int i = 0; i < 4; ++i) buf_[i] = static_cast<std::uint8_t>(len >> (24 - 8 * i));
    return std::move(buf_);
}

void PacketReader::need(std::size_t k) const {
    if (n_ < k) throw SftpError("Bad message");
}

std::uint8_t PacketReader::u8() {
    need(1);
    --n_;
    return *p_++;
}

std::uint32_t PacketReader::u32() {
    need(4);
    std::uint32_t v = (std::uint32_t{p_[0]} << 24) | (std::uint32_t{p_[1]} << 16) | (std::uint32_t{p_[2]} << 8) | p_[3];
    p_ += 4;
    n_ -= 4;
    return v;
}

std::uint64_t PacketReader::u64() {
    std::uint64_t hi = u32();
    return (hi << 32) | u32();
}

std::pair<const std::uint8_t*, std::size_t> PacketReader::str_view() {
    std::uint32_t len = u32();
    // The declared length is checked against what is left before moving on, so a length of 100 in
    // a 10-byte body throws rather than reading past it.
    need(len);
    const std::uint8_t* start = p_;
    p_ += len;
    n_ -= len;
    return {start, len};
}

std::string PacketReader::str() {
    auto [p, n] = str_view();
    return {reinterpret_cast<const char*>(p), n};
}

Attrs PacketReader::attrs() {
    Attrs a;
    std::uint32_t flags = u32();
    if (flags & ATTR_SIZE) a.size = u64();
    if (flags & ATTR_UIDGID) {
        a.uid = u32();
        a.gid = u32();
    }
    if (flags & ATTR_PERMISSIONS) a.permissions = u32();
    if (flags & ATTR_ACMODTIME) {
        a.atime = u32();
        a.mtime = u32();
    }
    if (flags & ATTR_EXTENDED) {
        // The extended name and value pairs are read only to step past them.
        std::uint32_t count = u32();
        for (std::uint32_t i = 0; i < count; ++i) {
            str_view();
            str_view();
        }
    }
    return a;
}

}  // namespace k5::sftp
