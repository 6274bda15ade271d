/*
 * Writes and reads the profile-level records of a full backup (snippets, layouts and sync pairs),
 * one JSON file per kind. records_backup_files lists each kind decrypted and formats it with an
 * indent of 2. read_records_backup reads each file that is present, up to a size cap, and parses
 * it into (id, input) pairs; it throws before anything is written. restore_records_backup then
 * hands each kind's list to restore_records. kBackupKinds fixes the order of the kinds in both
 * directions.
 */
#include "vault/record_backup.hpp"

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "core/json_decode.hpp"
#include "core/utf8.hpp"

namespace k5::vault {

// The order here is the order in which files are produced, read and restored.
const BackupKind kBackupKinds[3] = {
    {&snippets, "snippets.json"}, {&layouts, "layouts.json"}, {&sync_pairs, "sync_pairs.json"}};

namespace {

// 64 << 20 = 67,108,864 bytes (64 MiB), passed to read_whole_file as its limit.
constexpr std::uint64_t kFileLimit = 64ull << 20;

PlainError parse_failure(const BackupKind& kind, const std::string& why) {
    return PlainError(std::string("Failed to parse ") + kind.file + ": " + why);
}

// The id is kept apart. The id and the two timestamps, which decode_row adds beyond the kind's
// fields, are dropped so that read_input decodes only the fields. An element that is not an object
// or has a missing, non-string or empty id rejects the whole file.
std::vector<KeptRecord> parse_records(const BackupKind& kind, const std::string& text) {
    if (!is_valid_utf8(text)) throw parse_failure(kind, "stream did not contain valid UTF-8");
    std::vector<KeptRecord> out;
    try {
        const Json list = Json::parse(text);
        if (!list.is_array()) throw parse_failure(kind, "expected an array of " + std::string(kind.kind->plural));
        for (const Json& record : list) {
            if (!record.is_object() || !record.contains("id") || !record["id"].is_string() ||
                record["id"].get<std::string>().empty())
                throw parse_failure(kind, "a " + std::string(kind.kind->singular) + " without an id");
            Json input = record;
            for (const char* key : {"id", "createdAt", "updatedAt"}) input.erase(key);
            out.emplace_back(record["id"].get<std::string>(), read_input(*kind.kind, input));
        }
    } catch (const Json::exception& e) {
        throw parse_failure(kind, e.what());
    } catch (const DecodeError& e) {
        throw parse_failure(kind, e.what());
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> records_backup_files(const ActiveProfile& active) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const BackupKind& kind : kBackupKinds)
        out.emplace_back(kind.file, json_text(list_records(active, *kind.kind, std::nullopt), 2));
    return out;
}

std::vector<KindRecords> read_records_backup(const std::filesystem::path& folder) {
    std::vector<KindRecords> out;
    for (const BackupKind& kind : kBackupKinds) {
        const auto file = folder / kind.file;
        std::error_code ec;
        // The error_code overload returns false on failure, so an unreadable folder entry is
        // skipped just like a missing file.
        if (!std::filesystem::exists(file, ec)) continue;
        std::string text;
        try {
            text = read_whole_file(file, kFileLimit);
        } catch (const FileReadError& e) {
            throw PlainError(std::string("Failed to read ") + kind.file + ": " + e.what());
        }
        // Every kind is read and parsed before this returns, so a bad later file stops the restore
        // before any kind is written.
        out.emplace_back(kind.kind, parse_records(kind, text));
    }
    return out;
}

void restore_records_backup(const ActiveProfile& active, const std::vector<KindRecords>& records) {
    // Each call runs its own transaction, so a failure in a later kind leaves the earlier kinds
    // already written.
    for (const auto& [kind, list] : records) restore_records(active, *kind, list);
}

}  // namespace k5::vault
