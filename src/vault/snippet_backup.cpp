/*
 * Reads and writes a backup folder's snippets file only. snippets_backup_text lists every snippet
 * with its body decrypted and formats the list as JSON with an indent of 2. read_snippets_backup
 * returns nullopt when the file is absent. Otherwise it parses the whole file into (id, input)
 * pairs and throws PlainError before anything is written.
 */
#include "vault/snippet_backup.hpp"

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "core/json_decode.hpp"
#include "core/utf8.hpp"
#include "vault/vault_kind.hpp"

namespace k5::vault {

namespace {

// 64 << 20 bytes, which is 64 MiB, is the most read_whole_file will accept.
constexpr std::uint64_t kFileLimit = 64ull << 20;

PlainError parse_failure(const std::string& why) {
    return PlainError(std::string("Failed to parse ") + kSnippetsBackupFile + ": " + why);
}

}  // namespace

std::string snippets_backup_text(const ActiveProfile& active) {
    return json_text(list_records(active, snippets, std::nullopt), 2);
}

std::optional<std::vector<KeptRecord>> read_snippets_backup(const std::filesystem::path& folder) {
    const auto file = folder / kSnippetsBackupFile;
    std::error_code ec;
    // A failed existence check counts as "no file" and yields nullopt rather than an error.
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    std::string text;
    try {
        text = read_whole_file(file, kFileLimit);
    } catch (const FileReadError& e) {
        throw PlainError(std::string("Failed to read ") + kSnippetsBackupFile + ": " + e.what());
    }
    // UTF-8 is checked first so that invalid bytes give this message instead of the JSON parser's.
    if (!is_valid_utf8(text)) throw parse_failure("stream did not contain valid UTF-8");
    std::vector<KeptRecord> out;
    try {
        const Json list = Json::parse(text);
        if (!list.is_array()) throw parse_failure("expected an array of snippets");
        for (const Json& record : list) {
            if (!record.is_object() || !record.contains("id") || !record["id"].is_string() ||
                record["id"].get<std::string>().empty())
                throw parse_failure("a snippet without an id");
            Json input = record;
            // The id and timestamps are removed so that read_input sees only the snippet's four
            // fields.
            for (const char* key : {"id", "createdAt", "updatedAt"}) input.erase(key);
            out.emplace_back(record["id"].get<std::string>(), read_input(snippets, input));
        }
    } catch (const Json::exception& e) {
        throw parse_failure(e.what());
    } catch (const DecodeError& e) {
        throw parse_failure(e.what());
    }
    return out;
}

}  // namespace k5::vault
