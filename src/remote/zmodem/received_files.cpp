/*
 * Makes a private temporary folder for rz to receive into, which is removed with its contents when
 * the object goes, and moves the received files to where the person chose.
 */
#include "remote/zmodem/received_files.hpp"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

#include "core/ids.hpp"

namespace k5 {

namespace fs = std::filesystem;

PrivateTempFolder::PrivateTempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, hence the writable string.
    std::string pattern = (fs::temp_directory_path() / "k5-zmodem-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
}

PrivateTempFolder::~PrivateTempFolder() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing; a folder that cannot be removed is
    // left behind.
    fs::remove_all(path_, ec);
}

namespace {

void move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return;
    // Only a cross-device rename falls back to a copy; any other failure is thrown with the target
    // path.
    if (ec != std::errc::cross_device_link) throw std::system_error(ec, to.string());
    // The part name is hidden by its leading dot and unique per move, and it sits in the target's
    // folder so the last rename stays on one file system.
    const fs::path part = to.parent_path() / ("." + to.filename().string() + "." + new_uuid_v4() + ".part");
    fs::copy_file(from, part, ec);
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        throw std::system_error(ec, to.string());
    }
}

}  // namespace

std::vector<fs::path> place_received(const fs::path& folder, const std::vector<std::string>& names,
                                     const fs::path& chosen) {
    std::vector<fs::path> placed;
    for (const auto& name : names) {
        const fs::path from = folder / name;
        if (!fs::is_regular_file(from)) continue;  // skipped by `rz`, or a name it changed
        // The first file placed goes to chosen; for the later ones only the last component of the
        // name is used, beside chosen.
        fs::path to = placed.empty() ? chosen : chosen.parent_path() / fs::path(name).filename();
        // Only the later files skip an existing target; the first one replaces it.
        if (!placed.empty() && fs::exists(to)) continue;
        move_file(from, to);
        placed.push_back(to);
    }
    return placed;
}

}  // namespace k5
