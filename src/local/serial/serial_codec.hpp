#pragma once
#include <string>

#include "inventory/serial_settings.hpp"
#include "remote/console/console_codec.hpp"

namespace k5 {

// A serial line carries bytes as they are; only Enter becomes the line ending the device expects.
class SerialCodec final : public ConsoleCodec {
public:
    SerialCodec(std::string device, LineEnding enter) : device_(std::move(device)), enter_(enter) {}

    void received(std::span<const std::uint8_t> bytes, std::string& shown, std::string& reply) override;
    std::string typed(std::string_view text) override;
    std::string resized(std::uint16_t, std::uint16_t) override { return {}; }
    // A device that vanishes (unplugged) ends reads with EIO or ENODEV, or hangs up.
    std::string end_reason(int err) const override;

private:
    std::string device_;
    LineEnding enter_;
};

}  // namespace k5
