#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "inventory/imported_host.hpp"
#include "inventory/server.hpp"

namespace k5 {

class FolderManager;
class ServerManager;

// The sessions of another tool's file (or folder of files), and which tool it is.
struct ToolFile {
    std::string path;
    std::string tool;        // "PuTTY", "MobaXterm", "SecureCRT", "Remmina" or "CSV": also the folder they go to
    bool carries_passwords;  // whether passwords in this format come along
    ImportedHosts content;
};

// Reads a PuTTY sessions folder or session file, a PuTTY .reg export, MobaXterm's .mobaconf/.ini, a SecureCRT
// XML export, a .remmina file or a folder of them, or a CSV; told apart by name and content. Throws AppError
// NotFound when the file cannot be read, InvalidInput when it is none of these.
ToolFile read_tool_file(const std::filesystem::path& path);

// How one imported host stands: saved already (the saved server's name), or a repeat of an earlier host in the
// same file (its name). Both compare host (in any case), port and user (none matches none).
struct HostStanding {
    std::optional<std::string> saved_as;
    std::optional<std::string> repeats;
};
std::vector<HostStanding> host_standings(const ImportedHosts& content, const std::vector<Server>& saved);

// The folder an imported host goes to: the tool's folder at the top level, the file's folders below it.
std::vector<std::string> import_folder(const ToolFile& file, const ImportedHost& host);

struct ToolImport {
    std::vector<Server> imported;
    std::vector<std::string> skipped;  // names of hosts saved already or repeated in the file
};

// Saves every host not saved yet, with its folders, in one transaction: a key file when the session names one,
// else a password login (with the password where the file carries it). A session without a user is saved
// without one: the connect asks for it.
ToolImport import_tool_file(const ServerManager& servers, const FolderManager& folders, const ToolFile& file);

}  // namespace k5
