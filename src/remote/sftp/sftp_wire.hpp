#pragma once
// SFTP version 3 on the wire: packet types, flags, attributes, and the encoder and decoder of packets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k5::sftp {

enum PacketType : std::uint8_t {
    FXP_INIT = 1,
    FXP_VERSION = 2,
    FXP_OPEN = 3,
    FXP_CLOSE = 4,
    FXP_READ = 5,
    FXP_WRITE = 6,
    FXP_LSTAT = 7,
    FXP_FSTAT = 8,
    FXP_SETSTAT = 9,
    FXP_OPENDIR = 11,
    FXP_READDIR = 12,
    FXP_REMOVE = 13,
    FXP_MKDIR = 14,
    FXP_RMDIR = 15,
    FXP_REALPATH = 16,
    FXP_STAT = 17,
    FXP_RENAME = 18,
    FXP_STATUS = 101,
    FXP_HANDLE = 102,
    FXP_DATA = 103,
    FXP_NAME = 104,
    FXP_ATTRS = 105,
    FXP_EXTENDED = 200,
    FXP_EXTENDED_REPLY = 201,
};

enum StatusCode : std::uint32_t { FX_OK = 0, FX_EOF = 1, FX_NO_SUCH_FILE = 2, FX_FAILURE = 4 };

enum OpenFlags : std::uint32_t {
    FXF_READ = 0x01,
    FXF_WRITE = 0x02,
    FXF_CREAT = 0x08,
    FXF_TRUNC = 0x10,
};

enum AttrFlags : std::uint32_t {
    ATTR_SIZE = 0x01,
    ATTR_UIDGID = 0x02,
    ATTR_PERMISSIONS = 0x04,
    ATTR_ACMODTIME = 0x08,
    ATTR_EXTENDED = 0x80000000u,
};

struct Attrs {
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> uid, gid;
    std::optional<std::uint32_t> permissions;
    std::optional<std::uint32_t> atime, mtime;
};

// The file type of a mode, as the S_IF* values (0 when the mode is unknown).
inline std::uint32_t file_type(const Attrs& a) { return a.permissions ? (*a.permissions & 0170000u) : 0u; }
inline bool is_directory(const Attrs& a) { return file_type(a) == 0040000u; }
inline bool is_regular(const Attrs& a) { return file_type(a) == 0100000u; }
inline bool is_symlink(const Attrs& a) { return file_type(a) == 0120000u; }

// One entry of a NAME reply.
struct NameEntry {
    std::string filename;
    std::string longname;
    Attrs attrs;
};

// Builds one packet: the length prefix is filled in by bytes().
class PacketWriter {
public:
    explicit PacketWriter(std::uint8_t type);
    PacketWriter(std::uint8_t type, std::uint32_t id) : PacketWriter(type) { u32(id); }
    PacketWriter& u8(std::uint8_t v);
    PacketWriter& u32(std::uint32_t v);
    PacketWriter& u64(std::uint64_t v);
    PacketWriter& str(std::string_view s);
    PacketWriter& bytes(const std::uint8_t* p, std::size_t n);
    // An attribute set with no flags.
    PacketWriter& empty_attrs() { return u32(0); }
    // Room for `n` more bytes, so a large field is copied once.
    PacketWriter& reserve(std::size_t n) {
        buf_.reserve(buf_.size() + n);
        return *this;
    }
    std::vector<std::uint8_t> finish() &&;

private:
    std::vector<std::uint8_t> buf_;
};

// Reads the fields of one packet's body; a field that runs past the end throws SftpError "Bad message".
class PacketReader {
public:
    PacketReader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    std::uint8_t u8();
    std::uint32_t u32();
    std::uint64_t u64();
    std::string str();
    // A string's bytes left in place: {pointer, length}.
    std::pair<const std::uint8_t*, std::size_t> str_view();
    Attrs attrs();
    std::size_t left() const { return n_; }

private:
    void need(std::size_t k) const;
    const std::uint8_t* p_;
    std::size_t n_;
};

}  // namespace k5::sftp
