/*
 * Names and places full backups: a folder name built from the local time, and a base directory
 * taken from the user's directories or the working directory.
 */
#include "inventory/backup_location.hpp"

#include <cstdio>

#include "core/user_dirs.hpp"

namespace k5 {

std::string backup_folder_name(std::time_t when) {
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    std::tm tm{};
    localtime_r(&when, &tm);
    // Hour 0 becomes 12 am and hour 13 becomes 1 pm, with am or pm chosen from the 24-hour value.
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char buf[96];
    std::snprintf(buf, sizeof buf, "Backup_%s_%02d_%04d_%02d_%02d_%02d_%s", kMonths[tm.tm_mon], tm.tm_mday,
                  tm.tm_year + 1900, hour12, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "am" : "pm");
    return buf;
}

std::filesystem::path backup_base_directory() {
    if (auto d = xdg_user_dir("DOWNLOAD")) return *d;
    if (auto d = xdg_user_dir("DOCUMENTS")) return *d;
    std::error_code ec;
    // A failure to read the working directory is taken from the error code, giving an empty path
    // instead of an exception.
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) return cwd;
    return {};
}

}  // namespace k5
