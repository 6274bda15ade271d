#include "sync/change_batch.hpp"

#include <algorithm>
#include <limits>

#include "core/app_error.hpp"
#include "sync/batch_scan.hpp"
#include "sync/json_writer.hpp"

namespace k5::sync {

namespace {

// A sequence or clock field: a whole number that fits, never a fraction or a value past the type (a float
// outside it is undefined behaviour to convert).
template <class T>
T counted(const Json& j) {
    const bool whole = j.is_number_unsigned() || (j.is_number_integer() && j.get<std::int64_t>() >= 0);
    if (!whole || j.get<std::uint64_t>() > std::numeric_limits<T>::max())
        throw AppError::invalid_input("Malformed sync object: a sequence or clock is not a whole number");
    return j.get<T>();
}

Hlc clock_of(const Json& wall, const Json& counter) {
    return {counted<std::uint64_t>(wall), counted<std::uint32_t>(counter)};
}

}  // namespace

void DeviceProgress::absorb(const DeviceProgress& other) {
    if (other.seq > seq) {
        seq = other.seq;
        hlc = other.hlc;
    }
    ahead.insert(other.ahead.begin(), other.ahead.end());
    close_gaps();
}

void DeviceProgress::close_gaps() {
    std::erase_if(ahead, [&](const auto& entry) { return entry.first <= seq; });
    for (auto next = ahead.begin(); next != ahead.end() && next->first == seq + 1; next = ahead.erase(next)) {
        seq = next->first;
        hlc = next->second;
    }
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> DeviceProgress::missing() const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    std::uint64_t after = seq;
    for (const auto& [n, last] : ahead) {
        if (n > after + 1) out.emplace_back(after + 1, n - 1);
        after = n;
    }
    return out;
}

Json ahead_json(const DeviceProgress& p) {
    Json out = Json::array();
    for (const auto& [n, last] : p.ahead) out.push_back({n, last.wall_ms, last.counter});
    return out;
}

void read_ahead(const Json& j, DeviceProgress& p) {
    if (!j.is_array()) return;
    for (const Json& entry : j) p.ahead[counted<std::uint64_t>(entry.at(0))] = clock_of(entry.at(1), entry.at(2));
    p.close_gaps();
}

void append_seen(std::string& out, const std::vector<SeenVersion>& seen) {
    if (seen.empty()) return;  // a create, the most of them: nothing to say
    out += ",\"seen\":[";
    for (std::size_t i = 0; i < seen.size(); ++i) {
        out += i ? ",{\"device\":" : "{\"device\":";
        append_json(out, seen[i].device);
        out += ",\"wall\":" + std::to_string(seen[i].hlc.wall_ms) +
               ",\"counter\":" + std::to_string(seen[i].hlc.counter) + '}';
    }
    out += ']';
}

std::vector<SeenVersion> seen_from_json(const Json& j) {
    std::vector<SeenVersion> seen;
    auto list = j.find("seen");
    if (list == j.end()) return seen;
    for (const Json& s : list->get_ref<const Json::array_t&>())
        seen.push_back({s.at("device").get<std::string>(), clock_of(s.at("wall"), s.at("counter"))});
    return seen;
}

namespace {

// Written out piece by piece: copying every document into one Json first cost as much as the writing.
void append_version(std::string& out, const Version& v) {
    out += "{\"kind\":";
    append_json(out, v.key.kind);
    out += ",\"id\":";
    append_json(out, v.key.id);
    out += ",\"wall\":" + std::to_string(v.hlc.wall_ms) + ",\"counter\":" + std::to_string(v.hlc.counter);
    out += ",\"device\":";
    append_json(out, v.device);
    out += v.deleted ? ",\"deleted\":true" : ",\"deleted\":false";
    out += ",\"fields\":";
    append_json(out, v.fields);
    out += ",\"changed\":";
    append_json(out, v.changed);
    append_seen(out, v.seen);
    out += '}';
}

// Texts are moved out of the parsed document rather than copied: a joining machine reads every record.
std::string take_text(Json& j) { return std::move(j.get_ref<std::string&>()); }

Version version_from_json(Json& j) {
    Version v;
    v.key = {take_text(j.at("kind")), take_text(j.at("id"))};
    v.hlc = clock_of(j.at("wall"), j.at("counter"));
    v.device = take_text(j.at("device"));
    v.deleted = j.at("deleted").get<bool>();
    v.fields = std::move(j.at("fields"));
    if (!v.fields.is_object()) throw AppError::invalid_input("Sync record fields are not an object");
    auto& changed = j.at("changed").get_ref<Json::array_t&>();
    v.changed.reserve(changed.size());
    for (auto& name : changed) v.changed.push_back(take_text(name));
    v.seen = seen_from_json(j);
    return v;
}

// The batch up to its versions' closing bracket; a snapshot's "covers" and "objects" and the closing brace follow.
template <class Versions, class Each>
std::string versions_text(bool snapshot, const std::string& device, std::uint64_t seq, const Versions& versions,
                          Each&& each) {
    std::string out = json_text(Json{{"kind", snapshot ? "snapshot" : "changes"}, {"device", device}, {"seq", seq}});
    out.pop_back();  // its closing brace: the versions follow
    // Room enough for the usual record at once: growing it by doubling copied the text, megabytes, each time.
    out.reserve(versions.size() * 1024);
    out += ",\"versions\":[";
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (i) out += ',';
        append_version(out, each(versions[i]));
    }
    out += ']';
    return out;
}

}  // namespace

std::string batch_text(const ChangeBatch& batch) {
    const bool snapshot = batch.kind == ChangeBatch::Kind::snapshot;
    std::string out = versions_text(snapshot, batch.device, batch.seq, batch.versions,
                                    [](const Version& v) -> const Version& { return v; });
    if (snapshot) {
        Json covers = Json::object();
        for (const auto& [device, p] : batch.covers) {
            covers[device] = {{"seq", p.seq}, {"wall", p.hlc.wall_ms}, {"counter", p.hlc.counter}};
            if (!p.ahead.empty()) covers[device]["ahead"] = ahead_json(p);  // older builds read past it
        }
        out += ",\"covers\":" + json_text(covers) + ",\"objects\":" + json_text(batch.objects);
    }
    out += '}';
    return out;
}

std::string changes_text(const std::string& device, std::uint64_t seq, const std::vector<const Version*>& versions) {
    return versions_text(false, device, seq, versions, [](const Version* v) -> const Version& { return *v; }) + '}';
}

namespace {

// Builds the batch's document as the library's own reader does, except that each version is taken out as
// soon as its closing brace is read: a joining machine reads tens of thousands, and the whole document,
// held beside the versions made of it and freed after, cost as much as reading it.
class BatchReader final : public nlohmann::json_sax<Json> {
public:
    explicit BatchReader(ChangeBatch& batch) : batch_(batch) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    Json& document() { return root_; }

private:
    Json* add(Json value) {
        if (open_.empty()) return &(root_ = std::move(value));
        Json& parent = *open_.back();
        if (parent.is_array()) return &parent.get_ref<Json::array_t&>().emplace_back(std::move(value));
        // A key given again replaces its value, as the library's reader does; a new one is moved in, not copied.
        auto& object = parent.get_ref<Json::object_t&>();
        for (auto& [name, known] : object)
            if (name == key_) return &(known = std::move(value));
        return &static_cast<Json::object_t::Container&>(object).emplace_back(std::move(key_), std::move(value)).second;
    }
    bool open(Json value) {
        const bool versions = open_.size() == 1 && key_ == "versions" && value.is_array();
        open_.push_back(add(std::move(value)));
        if (versions) versions_ = open_.back();
        // An object takes the room the last one as deep had: records of a kind come together, and growing one
        // copied every key already in it (they are const).
        if (open_.back()->is_object() && open_.size() < sizes_.size())
            open_.back()->get_ref<Json::object_t&>().reserve(sizes_[open_.size()]);
        return true;
    }
    bool close() {
        if (open_.back()->is_object()) {
            sizes_.resize(std::max(sizes_.size(), open_.size() + 1));
            sizes_[open_.size()] = std::min<std::size_t>(open_.back()->size(), 128);
        }
        open_.pop_back();
        if (open_.size() == 2 && open_.back() == versions_) {
            auto& read = versions_->get_ref<Json::array_t&>();
            batch_.versions.push_back(version_from_json(read.back()));
            read.pop_back();
        }
        return true;
    }

    ChangeBatch& batch_;
    Json root_;
    std::vector<Json*> open_;
    Json* versions_ = nullptr;
    std::string key_;
    std::vector<std::size_t> sizes_;  // by depth: the size of the last object closed there
};

}  // namespace

ChangeBatch batch_from_text(std::string_view text) {
    // What this build writes is read straight into the versions: a joining machine reads tens of thousands.
    if (auto scanned = scan_batch(text)) return std::move(*scanned);
    return batch_from_json(text);
}

ChangeBatch batch_from_json(std::string_view text) {
    try {
        ChangeBatch batch;
        BatchReader reader(batch);
        if (!Json::sax_parse(text, &reader)) throw AppError::invalid_input("Malformed sync object: not JSON");
        auto& json = reader.document();
        const auto kind = json.at("kind").get<std::string>();
        if (kind != "changes" && kind != "snapshot") throw AppError::invalid_input("Unknown sync object kind");
        batch.kind = kind == "snapshot" ? ChangeBatch::Kind::snapshot : ChangeBatch::Kind::changes;
        batch.device = json.at("device").get<std::string>();
        batch.seq = counted<std::uint64_t>(json.at("seq"));
        for (auto& v : json.at("versions").get_ref<Json::array_t&>()) batch.versions.push_back(version_from_json(v));
        if (batch.kind == ChangeBatch::Kind::snapshot) {
            for (const auto& [device, p] : json.at("covers").items()) {
                auto& covered = batch.covers[device];
                covered.seq = counted<std::uint64_t>(p.at("seq"));
                covered.hlc = clock_of(p.at("wall"), p.at("counter"));
                if (auto ahead = p.find("ahead"); ahead != p.end()) read_ahead(*ahead, covered);
            }
            batch.objects = json.at("objects").get<std::vector<std::string>>();
        }
        return batch;
    } catch (const Json::exception& e) {
        throw AppError::invalid_input(std::string("Malformed sync object: ") + e.what());
    }
}

}  // namespace k5::sync
