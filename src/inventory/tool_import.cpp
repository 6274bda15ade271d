/*
 * Reads the session exports of other SSH clients and saves their hosts as servers. read_tool_file
 * picks a parser by extension or content and hands a directory to read_tool_folder. The ToolFile
 * it returns holds the tool's name, whether passwords are kept, and the parsed hosts.
 * host_standings marks each host that matches a saved SSH server or an earlier host of the same
 * file. import_tool_file loads the saved servers inside one transaction, skips the marked hosts,
 * and creates the rest under a folder path headed by the tool's name.
 */
#include "inventory/tool_import.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/file_io.hpp"
#include "inventory/folder_manager.hpp"
#include "inventory/import_formats.hpp"
#include "inventory/server_manager.hpp"

namespace k5 {

namespace {

// The cap handed to read_whole_file for each file: 16 * 1024 * 1024 = 16,777,216 bytes.
constexpr std::uint64_t kFileLimit = 16 * 1024 * 1024;
// Entries past this count are dropped without a warning. They are collected before sorting, so
// which ones are kept follows the directory's listing order.
constexpr std::size_t kFolderLimit = 10000;  // files read from one folder

std::string lower(std::string s) {
    // Lowercases byte by byte; the unsigned char parameter keeps bytes above 127 from reaching
    // std::tolower as negative values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string read_text(const std::filesystem::path& path) {
    try {
        return text_as_utf8(read_whole_file(path, kFileLimit));
    } catch (const FileReadError& e) {
        // Only FileReadError becomes NotFound naming the path; other exceptions pass through
        // unchanged.
        throw AppError::not_found("File " + echoed(path.string()) + ": " + e.what());
    }
}

// Appends hosts and warnings in order without removing duplicates; repeats are found later by
// host_standings.
void merge(ImportedHosts& into, ImportedHosts from) {
    for (auto& h : from.hosts) into.hosts.push_back(std::move(h));
    for (auto& w : from.warnings) into.warnings.push_back(std::move(w));
}

// ~/.putty/sessions, or a folder of .remmina files such as ~/.local/share/remmina.
ToolFile read_tool_folder(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(path, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && files.size() < kFolderLimit) files.push_back(it->path());
    // The loop stops at the first iteration error, which is then reported for the whole folder.
    if (ec) throw AppError::not_found("Folder " + echoed(path.string()) + ": " + ec.message());
    // Sorting by path makes the import order the same on every run.
    std::sort(files.begin(), files.end());
    // A single .remmina file makes the whole folder Remmina, and its other files are then skipped.
    // Otherwise every regular file is parsed as a PuTTY session named after its file name.
    bool remmina = std::any_of(files.begin(), files.end(), [](const auto& f) { return f.extension() == ".remmina"; });
    ToolFile out{path.string(), remmina ? "Remmina" : "PuTTY", false, {}};
    for (const auto& f : files) {
        if (remmina && f.extension() != ".remmina") continue;
        std::string text = read_text(f);
        merge(out.content,
              remmina ? parse_remmina_profile(text) : parse_putty_session_file(f.filename().string(), text));
    }
    return out;
}

}  // namespace

ToolFile read_tool_file(const std::filesystem::path& path) {
    std::error_code ec;
    // If the directory check fails, the path is read as a file, and read_text reports an
    // unreadable path as NotFound.
    if (std::filesystem::is_directory(path, ec)) return read_tool_folder(path);
    std::string text = read_text(path);
    // The extension is lowercased, so "Sessions.REG" is treated as ".reg".
    std::string ext = lower(path.extension().string());
    ToolFile out{path.string(), "", false, {}};
    // The first test that matches wins. A .xml file containing "[Bookmarks" goes to MobaXterm, and
    // a MobaXterm .ini is recognised only by that text.
    if (ext == ".reg" || text.starts_with("Windows Registry Editor") || text.starts_with("REGEDIT4")) {
        out.tool = "PuTTY";
        out.content = parse_putty_registry(text);
    } else if (ext == ".mobaconf" || text.find("[Bookmarks") != std::string::npos) {
        out.tool = "MobaXterm";
        out.content = parse_mobaxterm_bookmarks(text);
    } else if (ext == ".xml" || text.starts_with("<")) {
        out.tool = "SecureCRT";
        out.content = parse_securecrt_xml(text);
    } else if (ext == ".remmina" || text.find("[remmina]") != std::string::npos) {
        out.tool = "Remmina";
        out.content = parse_remmina_profile(text);
    } else if (ext == ".csv") {
        out.tool = "CSV";
        // CSV is the only format marked as carrying passwords, so import_tool_file copies
        // passwords from no other format.
        out.carries_passwords = true;
        out.content = parse_hosts_csv(text);
    } else if (text.find("HostName=") != std::string::npos) {
        out.tool = "PuTTY";
        out.content = parse_putty_session_file(path.filename().string(), text);
    } else {
        throw AppError::invalid_input("Not a file of PuTTY, MobaXterm, SecureCRT or Remmina, nor a CSV: " +
                                      echoed(path.string()));
    }
    return out;
}

namespace {

std::string address_key(const std::string& host, std::uint16_t port, const std::string& user) {
    // Lowercases the whole host and keeps the user as is, so ("Box.LAN", 22, "") gives "box.lan:22
    // ", and an empty user matches only an empty user.
    return lower(host) + ":" + std::to_string(port) + " " + user;
}

}  // namespace

std::vector<HostStanding> host_standings(const ImportedHosts& content, const std::vector<Server>& saved) {
    std::unordered_map<std::string, std::string> saved_names, file_names;
    for (const auto& s : saved)
        if (s.protocol == "ssh") saved_names.emplace(address_key(s.host, s.port, s.username), s.name);
    std::vector<HostStanding> out;
    for (const auto& h : content.hosts) {
        std::string key = address_key(h.host, h.port, h.user);
        HostStanding st;
        if (auto it = saved_names.find(key); it != saved_names.end()) st.saved_as = it->second;
        // A failed emplace means an earlier host of the file had this key, so its name is
        // recorded. A host can be both saved_as and repeats.
        if (auto [it, fresh] = file_names.emplace(key, h.name); !fresh) st.repeats = it->second;
        out.push_back(std::move(st));
    }
    // The result is parallel to content.hosts index for index, which import_tool_file relies on.
    return out;
}

std::vector<std::string> import_folder(const ToolFile& file, const ImportedHost& host) {
    // For tool "PuTTY" and host.folder {"Work", "DB"} this gives {"PuTTY", "Work", "DB"}.
    std::vector<std::string> path{file.tool};
    path.insert(path.end(), host.folder.begin(), host.folder.end());
    return path;
}

ToolImport import_tool_file(const ServerManager& servers, const FolderManager& folders, const ToolFile& file) {
    ToolImport result;
    servers.pool()->transaction([&](db::Connection& tx) {
        std::vector<Server> saved;
        for (const auto& row : tx.query("SELECT * FROM servers")) saved.push_back(server_row_from(row).into_server());
        // Standings are computed once, before any server is created; duplicates within the file
        // are caught by repeats instead.
        auto standings = host_standings(file.content, saved);
        for (std::size_t i = 0; i < file.content.hosts.size(); ++i) {
            const ImportedHost& h = file.content.hosts[i];
            if (standings[i].saved_as || standings[i].repeats) {
                result.skipped.push_back(h.name);
                continue;
            }
            ServerInput in;
            in.name = h.name;
            in.host = h.host;
            in.port = h.port;
            in.username = h.user;
            in.protocol = "ssh";
            // The folder path is resolved through the same transaction as the server it holds.
            in.folder_id = folders.folder_path_on(tx, import_folder(file, h));
            // With no key file the login is a password login, even when the file gives no
            // password.
            in.auth_type = h.key_file ? AuthType::KeyFile : AuthType::Password;
            in.login.key_path = h.key_file;
            in.login.agent_forwarding = h.agent_forwarding;
            // Forwarding from these formats is always saved as untrusted, never trusted.
            in.login.x11_forwarding = h.x11_forwarding ? X11Mode::Untrusted : X11Mode::Off;
            // A password is kept only when the host has one and its format carries passwords.
            if (h.password && file.carries_passwords) in.password = h.password->clone();
            result.imported.push_back(servers.create_server_on(tx, in));
        }
    });
    return result;
}

}  // namespace k5
