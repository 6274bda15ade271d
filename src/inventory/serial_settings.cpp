/*
 * Converts SerialSettings to and from its JSON record. Each enum travels as a name taken from a
 * fixed table: name_of writes the name, and parse reads it back, taking the table's first entry
 * when the key is absent. decode reads all seven keys through RecordReader and fills absent
 * numbers from the struct's defaults. Only then does it check the device, speed, data bits and
 * stop bits, so an unknown enum text is reported before any range error.
 */
#include "inventory/serial_settings.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/echoed.hpp"

namespace k5 {

namespace {
// The speeds a line can be set to; the serial line maps each to its termios constant.
constexpr std::uint32_t kSpeeds[] = {300,     1200,    2400,    4800,    9600,    19200,  38400,
                                     57600,   115200,  230400,  460800,  500000,  576000, 921600,
                                     1000000, 1152000, 1500000, 2000000, 3000000, 4000000};

template <class E>
using Names = std::initializer_list<std::pair<E, const char*>>;

constexpr Names<Parity> kParities = {{Parity::None, "none"}, {Parity::Even, "even"}, {Parity::Odd, "odd"}};
constexpr Names<FlowControl> kFlows = {
    {FlowControl::None, "none"}, {FlowControl::RtsCts, "rtscts"}, {FlowControl::XonXoff, "xonxoff"}};
constexpr Names<LineEnding> kEndings = {{LineEnding::Cr, "cr"}, {LineEnding::Lf, "lf"}, {LineEnding::CrLf, "crlf"}};

template <class E>
const char* name_of(Names<E> names, E value) {
    for (const auto& [v, n] : names)
        if (v == value) return n;
    // Fallback only: each table lists every enumerator of its enum, so a valid value always
    // returns inside the loop.
    return names.begin()->second;
}

template <class E>
E parse(Names<E> names, const std::optional<std::string>& text, const char* what) {
    // An absent key gives the table's first entry (none, none, cr), which matches the member
    // defaults in SerialSettings.
    if (!text) return names.begin()->first;
    std::string expected;
    for (const auto& [v, n] : names) {
        if (*text == n) return v;
        // Builds the error's list as it scans; for parity it becomes `none`, `even`, `odd`.
        expected += (expected.empty() ? "`" : ", `") + std::string(n) + "`";
    }
    // Example: parity "mark" gives: unknown parity `mark`, expected one of `none`, `even`, `odd`,
    // with the bad text passed through echoed.
    throw DecodeError("unknown " + std::string(what) + " `" + echoed(*text) + "`, expected one of " + expected);
}
}  // namespace

Json to_json(const SerialSettings& s) {
    return {{"device", s.device},
            {"speed", s.speed},
            {"dataBits", s.data_bits},
            {"parity", name_of(kParities, s.parity)},
            {"stopBits", s.stop_bits},
            {"flowControl", name_of(kFlows, s.flow)},
            {"enter", name_of(kEndings, s.enter)}};
}

SerialSettings JsonDecode<SerialSettings>::decode(const Json& v) {
    SerialSettings s;
    // Seven is the number of keys read below: the required device plus six optional ones.
    RecordReader r(v, "SerialSettings", 7);
    s.device = r.required<std::string>("device");
    // value_or keeps the default, so an absent speed stays 115200 and still goes through the
    // kSpeeds check.
    s.speed = r.optional<std::uint32_t>("speed").value_or(s.speed);
    s.data_bits = r.optional<std::uint8_t>("dataBits").value_or(s.data_bits);
    s.parity = parse(kParities, r.optional<std::string>("parity"), "parity");
    s.stop_bits = r.optional<std::uint8_t>("stopBits").value_or(s.stop_bits);
    s.flow = parse(kFlows, r.optional<std::string>("flowControl"), "flow control");
    s.enter = parse(kEndings, r.optional<std::string>("enter"), "line ending");
    // starts_with('/') is the whole absolute-path test: "/dev/ttyUSB0" passes, while "ttyUSB0" or
    // an empty device is refused.
    if (!s.device.starts_with('/')) throw DecodeError("the device must be an absolute path, such as /dev/ttyUSB0");
    // Only exact members of kSpeeds pass: 115200 is accepted, 115201 is refused.
    if (std::find(std::begin(kSpeeds), std::end(kSpeeds), s.speed) == std::end(kSpeeds))
        throw DecodeError("unsupported speed " + std::to_string(s.speed));
    // Example: dataBits 4 or 9 is refused; the uint8_t value is compared directly.
    if (s.data_bits < 5 || s.data_bits > 8) throw DecodeError("data bits must be 5, 6, 7 or 8");
    if (s.stop_bits != 1 && s.stop_bits != 2) throw DecodeError("stop bits must be 1 or 2");
    return s;
}

}  // namespace k5
