/*
 * Keeps the profile list in memory and mirrors it to profiles.json. The constructor reads and
 * parses the file once; modify and read guard the data with a shared mutex; save renders a
 * snapshot under the read lock and writes it atomically. Parsing is strict and rejects duplicate
 * members, missing fields and non-string values. A file that cannot be parsed is renamed aside so
 * the next save cannot overwrite it.
 */
#include "profile/profile_registry.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "core/log.hpp"
#include "core/time_text.hpp"
#include "core/utf8.hpp"

namespace k5 {

namespace fs = std::filesystem;

Json to_json(const ProfileMetadata& p) {
    return Json{{"id", p.id}, {"displayName", p.display_name}, {"lastUsedAt", p.last_used_at}, {"dbPath", p.db_path}};
}

std::string ProfileRegistry::render(const RegistryData& data) {
    Json doc = Json::object();
    doc["active_profile_id"] = or_null(data.active_profile_id);
    Json profiles = Json::object();
    // std::map visits ids in order, so the same data always renders the same text.
    for (const auto& [id, p] : data.profiles) profiles[id] = to_json(p);
    doc["profiles"] = std::move(profiles);
    return json_text(doc, 2);
}

std::optional<RegistryData> ProfileRegistry::parse(const std::string& text) {
    // A member that occurs twice in one object makes the document unreadable.
    std::vector<std::set<std::string>> seen;
    bool duplicate = false;
    // One set of keys per open object: a nested object pushes its own set, so the same key may
    // repeat at different depths but not within one object.
    Json::parser_callback_t watch = [&](int, Json::parse_event_t ev, Json& parsed) {
        if (ev == Json::parse_event_t::object_start)
            seen.emplace_back();
        else if (ev == Json::parse_event_t::object_end && !seen.empty())
            seen.pop_back();
        else if (ev == Json::parse_event_t::key && !seen.empty() &&
                 !seen.back().insert(parsed.get<std::string>()).second)
            duplicate = true;
        // Returning true keeps every value; the callback only watches.
        return true;
    };
    Json doc = Json::parse(text, watch, false);
    if (doc.is_discarded() || duplicate || !doc.is_object()) return std::nullopt;
    RegistryData data;
    auto active = doc.find("active_profile_id");
    // A missing active id and a null one both mean no active profile.
    if (active != doc.end() && !active->is_null()) {
        if (!active->is_string()) return std::nullopt;
        data.active_profile_id = active->get<std::string>();
    }
    auto profiles = doc.find("profiles");
    if (profiles == doc.end() || !profiles->is_object()) return std::nullopt;
    // Each profile needs all four fields as strings; extra members are ignored, and the map key is
    // kept as it stands even when it differs from the id field.
    for (const auto& [key, value] : profiles->items()) {
        if (!value.is_object()) return std::nullopt;
        ProfileMetadata p;
        std::string* fields[] = {&p.id, &p.display_name, &p.last_used_at, &p.db_path};
        const char* names[] = {"id", "displayName", "lastUsedAt", "dbPath"};
        for (int i = 0; i < 4; ++i) {
            auto it = value.find(names[i]);
            if (it == value.end() || !it->is_string()) return std::nullopt;
            *fields[i] = it->get<std::string>();
        }
        data.profiles[key] = std::move(p);
    }
    return data;
}

ProfileRegistry::ProfileRegistry(fs::path base_dir)
    : base_dir_(std::move(base_dir)), registry_path_(base_dir_ / "profiles.json") {
    std::error_code ec;
    fs::create_directories(base_dir_, ec);
    if (ec) throw AppError::database_io(ec.value());
    if (!fs::exists(registry_path_, ec)) return;

    std::ifstream in(registry_path_, std::ios::binary);
    std::ostringstream buf;
    if (!in || !(buf << in.rdbuf())) {
        // A failed stream may leave errno at 0, so EIO is used then; a directory at that path
        // reports EISDIR.
        int err = errno ? errno : EIO;
        if (fs::is_directory(registry_path_, ec)) err = EISDIR;
        throw AppError::database_io(err);
    }
    std::string text = buf.str();
    // Invalid UTF-8 throws instead of being set aside, so the file stays where it is.
    if (!is_valid_utf8(text)) {
        throw AppError(ErrorKind::Database, "error communicating with database: stream did not contain valid UTF-8",
                       "Io(Custom { kind: InvalidData, error: \"stream did not contain valid UTF-8\" })");
    }
    if (auto parsed = parse(text)) {
        data_ = std::move(*parsed);
        return;
    }
    // Keep the unreadable file aside: the next save would otherwise overwrite the only list of the databases.
    fs::path aside = registry_path_;
    aside += ".unreadable-" + rfc3339_utc_now();
    // A failed rename goes to ec and is ignored; the registry still starts empty.
    fs::rename(registry_path_, aside, ec);
    log_err("⚠️ [ProfileRegistry::new] profiles.json could not be parsed; kept as " + aside.filename().string() +
            " and starting with no profiles");
}

std::vector<ProfileMetadata> ProfileRegistry::list() const {
    std::vector<ProfileMetadata> out;
    {
        std::shared_lock lock(data_lock_);
        for (const auto& [id, p] : data_.profiles) out.push_back(p);
    }
    // Newest text first; stable_sort keeps equal timestamps in the map's id order.
    std::stable_sort(out.begin(), out.end(), [](const ProfileMetadata& a, const ProfileMetadata& b) {
        return a.last_used_at > b.last_used_at;
    });
    return out;
}

void ProfileRegistry::save() const {
    // One save at a time, each a whole new file renamed into place.
    std::lock_guard serial(save_lock_);
    std::string text;
    {
        std::shared_lock lock(data_lock_);
        text = render(data_);
    }
    try {
        // Mode 0600 leaves the file readable and writable by its owner only.
        write_file_atomic(registry_path_, text, 0600);
    } catch (const std::system_error& e) {
        throw AppError::database_io(e.code().value());
    }
}

}  // namespace k5
