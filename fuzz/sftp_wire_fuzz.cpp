// The reads the SFTP client makes of a server's packet body: a name list, attributes, a status, data.
// A malformed body may only throw SftpError.
#include <cstddef>
#include <cstdint>

#include "remote/sftp/sftp_error.hpp"
#include "remote/sftp/sftp_wire.hpp"

using namespace k5::sftp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t type = data[0];
    PacketReader in(data + 1, size - 1);
    try {
        switch (type % 4) {
            case 0: {  // FXP_NAME, as READDIR and REALPATH read it
                std::uint32_t count = in.u32();
                for (std::uint32_t i = 0; i < count; ++i) {
                    NameEntry e{in.str(), in.str(), in.attrs()};
                    (void)is_directory(e.attrs);
                }
                break;
            }
            case 1:  // FXP_ATTRS
                (void)file_type(in.attrs());
                break;
            case 2: {  // FXP_STATUS: code, then a message and its language, which some servers leave out
                std::uint32_t code = in.u32();
                (void)status_name(code);
                if (in.left() >= 4) in.str();
                if (in.left() >= 4) in.str();
                break;
            }
            case 3: {  // FXP_DATA
                auto [p, n] = in.str_view();
                if (n > 0 && p[n - 1] == 0xFF) in.u8();
                break;
            }
        }
    } catch (const SftpError&) {
    }
    return 0;
}
