#pragma once
#include <string>
#include <vector>

#include "core/json.hpp"

namespace k5 {

// A serial device found on this computer.
struct SerialDevice {
    std::string path;         // "/dev/ttyUSB0"
    std::string description;  // what the system says it is ("FTDI FT232R USB UART"), or empty
};
Json to_json(const SerialDevice& d);

// The serial devices present now, by path: USB adapters (/dev/ttyUSB*), modems and boards (/dev/ttyACM*) and the
// built-in ports (/dev/ttyS*) that have hardware behind them. `dev` and `sys` are the folders looked in.
std::vector<SerialDevice> list_serial_devices(const std::string& dev = "/dev",
                                              const std::string& sys = "/sys/class/tty");

}  // namespace k5
