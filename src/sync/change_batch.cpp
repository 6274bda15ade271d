#include "sync/change_batch.hpp"

#include "core/app_error.hpp"

namespace k5::sync {
namespace {

Json version_to_json(const Version& v) {
    return Json{{"kind", v.key.kind}, {"id", v.key.id},       {"wall", v.hlc.wall_ms}, {"counter", v.hlc.counter},
                {"device", v.device}, {"deleted", v.deleted}, {"fields", v.fields},    {"changed", v.changed}};
}

Version version_from_json(const Json& j) {
    Version v;
    v.key = {j.at("kind").get<std::string>(), j.at("id").get<std::string>()};
    v.hlc = {j.at("wall").get<std::uint64_t>(), j.at("counter").get<std::uint32_t>()};
    v.device = j.at("device").get<std::string>();
    v.deleted = j.at("deleted").get<bool>();
    v.fields = j.at("fields");
    if (!v.fields.is_object()) throw AppError::invalid_input("Sync record fields are not an object");
    v.changed = j.at("changed").get<std::vector<std::string>>();
    return v;
}

}  // namespace

Json batch_to_json(const ChangeBatch& batch) {
    Json out{{"kind", batch.kind == ChangeBatch::Kind::snapshot ? "snapshot" : "changes"},
             {"device", batch.device},
             {"seq", batch.seq}};
    Json versions = Json::array();
    for (const auto& v : batch.versions) versions.push_back(version_to_json(v));
    out["versions"] = std::move(versions);
    if (batch.kind == ChangeBatch::Kind::snapshot) {
        Json covers = Json::object();
        for (const auto& [device, p] : batch.covers)
            covers[device] = {{"seq", p.seq}, {"wall", p.hlc.wall_ms}, {"counter", p.hlc.counter}};
        out["covers"] = std::move(covers);
        out["objects"] = batch.objects;
    }
    return out;
}

ChangeBatch batch_from_json(const Json& json) {
    try {
        ChangeBatch batch;
        const auto kind = json.at("kind").get<std::string>();
        if (kind != "changes" && kind != "snapshot") throw AppError::invalid_input("Unknown sync object kind");
        batch.kind = kind == "snapshot" ? ChangeBatch::Kind::snapshot : ChangeBatch::Kind::changes;
        batch.device = json.at("device").get<std::string>();
        batch.seq = json.at("seq").get<std::uint64_t>();
        for (const auto& v : json.at("versions")) batch.versions.push_back(version_from_json(v));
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
