#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/unique_fd.hpp"
#include "inventory/serial_settings.hpp"

namespace k5 {

// Opens the device of `s` for this process alone (exclusive mode: another program's open fails with "busy")
// and sets its speed, framing and flow control, raw (no echo, no line editing, no translation).
// Throws PlainError with a sentence that says what is wrong and how to fix it: a device that is not there, one
// the user may not open (not in the "dialout" group), one busy in another program, or no serial device at all.
UniqueFd open_serial_line(const SerialSettings& s);

// The sentence for a failure `err` to open `device`.
std::string serial_open_failure(const std::string& device, int err);

}  // namespace k5
