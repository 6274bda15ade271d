#include "sync/change_batch.hpp"

#include "core/app_error.hpp"
#include "sync/json_writer.hpp"

namespace k5::sync {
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
    out += '}';
}

// Texts are moved out of the parsed document rather than copied: a joining machine reads every record.
std::string take_text(Json& j) { return std::move(j.get_ref<std::string&>()); }

Version version_from_json(Json& j) {
    Version v;
    v.key = {take_text(j.at("kind")), take_text(j.at("id"))};
    v.hlc = {j.at("wall").get<std::uint64_t>(), j.at("counter").get<std::uint32_t>()};
    v.device = take_text(j.at("device"));
    v.deleted = j.at("deleted").get<bool>();
    v.fields = std::move(j.at("fields"));
    if (!v.fields.is_object()) throw AppError::invalid_input("Sync record fields are not an object");
    auto& changed = j.at("changed").get_ref<Json::array_t&>();
    v.changed.reserve(changed.size());
    for (auto& name : changed) v.changed.push_back(take_text(name));
    return v;
}

}  // namespace

std::string batch_text(const ChangeBatch& batch) {
    const bool snapshot = batch.kind == ChangeBatch::Kind::snapshot;
    std::string out =
        json_text(Json{{"kind", snapshot ? "snapshot" : "changes"}, {"device", batch.device}, {"seq", batch.seq}});
    out.pop_back();  // its closing brace: the versions follow
    out += ",\"versions\":[";
    for (std::size_t i = 0; i < batch.versions.size(); ++i) {
        if (i) out += ',';
        append_version(out, batch.versions[i]);
    }
    out += ']';
    if (snapshot) {
        Json covers = Json::object();
        for (const auto& [device, p] : batch.covers)
            covers[device] = {{"seq", p.seq}, {"wall", p.hlc.wall_ms}, {"counter", p.hlc.counter}};
        out += ",\"covers\":" + json_text(covers) + ",\"objects\":" + json_text(batch.objects);
    }
    out += '}';
    return out;
}

ChangeBatch batch_from_json(Json json) {
    try {
        ChangeBatch batch;
        const auto kind = json.at("kind").get<std::string>();
        if (kind != "changes" && kind != "snapshot") throw AppError::invalid_input("Unknown sync object kind");
        batch.kind = kind == "snapshot" ? ChangeBatch::Kind::snapshot : ChangeBatch::Kind::changes;
        batch.device = json.at("device").get<std::string>();
        batch.seq = json.at("seq").get<std::uint64_t>();
        auto& versions = json.at("versions").get_ref<Json::array_t&>();
        batch.versions.reserve(versions.size());
        for (auto& v : versions) batch.versions.push_back(version_from_json(v));
        if (batch.kind == ChangeBatch::Kind::snapshot) {
            for (const auto& [device, p] : json.at("covers").items())
                batch.covers[device] = {p.at("seq").get<std::uint64_t>(),
                                        {p.at("wall").get<std::uint64_t>(), p.at("counter").get<std::uint32_t>()}};
            batch.objects = json.at("objects").get<std::vector<std::string>>();
        }
        return batch;
    } catch (const Json::exception& e) {
        throw AppError::invalid_input(std::string("Malformed sync object: ") + e.what());
    }
}

}  // namespace k5::sync
