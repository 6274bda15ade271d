/*
 * Console codec for a serial line: received bytes reach the display unchanged and nothing is ever
 * replied, typed text only has each carriage return turned into the configured line ending, and a
 * read's errno becomes a sentence about the device.
 */
#include "local/serial/serial_codec.hpp"

#include <cerrno>

#include "core/echoed.hpp"
#include "core/os_error.hpp"

namespace k5 {

void SerialCodec::received(std::span<const std::uint8_t> bytes, std::string& shown, std::string&) {
    shown.append(bytes.begin(), bytes.end());
}

std::string SerialCodec::typed(std::string_view text) {
    // Any ending other than Cr or Lf gives CR LF; with Lf, typing "ls\r" sends "ls\n".
    const char* enter = enter_ == LineEnding::Cr ? "\r" : enter_ == LineEnding::Lf ? "\n" : "\r\n";
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += enter;
        else
            out.push_back(c);
    }
    return out;
}

std::string SerialCodec::end_reason(int err) const {
    const std::string dev = echoed(device_);
    // An err of 0 is reported like EIO, ENODEV or ENXIO: as the device gone, not as a failed read.
    if (err == 0 || err == EIO || err == ENODEV || err == ENXIO)
        return "The device " + dev + " is gone: it was unplugged, or its other end closed.";
    return "Reading " + dev + " failed: " + os_error_text(err) + ".";
}

}  // namespace k5
