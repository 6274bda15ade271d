#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/app_error.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "inventory/folder_restore.hpp"
#include "inventory/full_backup.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

// The whole file as UTF-8 text; throws PlainError "Failed to read <name>: ...".
std::string read_text(const fs::path& folder, const char* name) {
    auto fail = [&](const std::string& why) { return PlainError(std::string("Failed to read ") + name + ": " + why); };
    int fd = ::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw fail(os_error_text(errno));
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw fail(os_error_text(err));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!is_valid_utf8(text)) throw fail("stream did not contain valid UTF-8");
    return text;
}

template <class T>
T parse(const std::string& text, const char* name) {
    try {
        return decode_json<T>(Json::parse(text));
    } catch (const Json::exception& e) {
        throw PlainError(std::string("Failed to parse ") + name + ": " + e.what());
    } catch (const DecodeError& e) {
        throw PlainError(std::string("Failed to parse ") + name + ": " + e.what());
    }
}

}  // namespace

FullBackupContents read_full_backup(const fs::path& folder) {
    FullBackupContents backup;
    backup.settings_text = read_text(folder, "settings.json");
    backup.settings = parse<AppSettingsExport>(backup.settings_text, "settings.json");
    backup.servers = parse<std::vector<UnencryptedServerExport>>(read_text(folder, "server_connections.json"),
                                                                  "server_connections.json");
    return backup;
}

void restore_full_backup(const FullBackupContents& backup, const ServerManager& servers) {
    servers.pool()->transaction([&](db::Connection& tx) {
        auto restored = restore_folder_tree(tx, backup.settings.folders);
        servers.import_unencrypted_servers(tx, backup.servers, restored);
    });
}

}  // namespace k5
