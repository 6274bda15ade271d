#include "local/serial/serial_devices.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace k5 {

namespace fs = std::filesystem;

namespace {
std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The USB product name above the tty's device, when it has one.
std::string describe(const fs::path& tty) {
    std::error_code ec;
    fs::path device = fs::canonical(tty / "device", ec);
    for (int up = 0; !ec && up < 4 && !device.empty(); ++up, device = device.parent_path()) {
        if (fs::exists(device / "product")) return first_line(device / "product");
    }
    return {};
}

bool wanted(const std::string& name, const fs::path& tty) {
    if (name.starts_with("ttyUSB") || name.starts_with("ttyACM")) return true;
    // The kernel makes ttyS0..31 whether or not a port is there; a real one has a port type (0 is none).
    if (!name.starts_with("ttyS")) return false;
    std::error_code ec;
    if (!fs::exists(tty / "device", ec)) return false;
    std::string type = first_line(tty / "type");
    return !type.empty() && type != "0";
}
}  // namespace

Json to_json(const SerialDevice& d) { return {{"path", d.path}, {"description", d.description}}; }

std::vector<SerialDevice> list_serial_devices(const std::string& dev, const std::string& sys) {
    std::vector<SerialDevice> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sys, ec)) {
        std::string name = entry.path().filename().string();
        if (!wanted(name, entry.path())) continue;
        fs::path node = fs::path(dev) / name;
        if (!fs::exists(node, ec)) continue;
        found.push_back({node.string(), describe(entry.path())});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return found;
}

}  // namespace k5
