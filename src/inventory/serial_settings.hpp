#pragma once
#include <cstdint>
#include <string>

#include "core/json.hpp"
#include "core/json_decode.hpp"

namespace k5 {

enum class Parity { None, Even, Odd };
enum class FlowControl { None, RtsCts, XonXoff };
// What Enter (a carriage return from the terminal) sends down the line.
enum class LineEnding { Cr, Lf, CrLf };

// How a serial line is opened. The JSON record "SerialSettings": "device", "speed", "dataBits" (5 to 8),
// "parity" ("none", "even", "odd"), "stopBits" (1 or 2), "flowControl" ("none", "rtscts", "xonxoff") and
// "enter" ("cr", "lf", "crlf"); all but the device optional, defaulting to 115200 8N1, no flow control, CR.
struct SerialSettings {
    std::string device;
    std::uint32_t speed = 115200;
    std::uint8_t data_bits = 8;
    Parity parity = Parity::None;
    std::uint8_t stop_bits = 1;
    FlowControl flow = FlowControl::None;
    LineEnding enter = LineEnding::Cr;
};

Json to_json(const SerialSettings& s);

// Refuses (DecodeError) a device that is not an absolute path, a speed a line cannot be set to, data bits
// outside 5 to 8, stop bits other than 1 or 2, and any other text than the listed ones.
template <>
struct JsonDecode<SerialSettings> {
    static SerialSettings decode(const Json& v);
};

}  // namespace k5
