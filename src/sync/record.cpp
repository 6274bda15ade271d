#include "sync/record.hpp"

#include <algorithm>
#include <set>

namespace k5::sync {

std::strong_ordering merge_order(const Version& a, const Version& b) {
    if (auto by_clock = a.hlc <=> b.hlc; by_clock != 0) return by_clock;
    return a.device <=> b.device;
}

bool RecordState::add(Version version) {
    auto before = [](const Version& a, const Version& b) { return merge_order(a, b) < 0; };
    auto at = std::lower_bound(versions_.begin(), versions_.end(), version, before);
    if (at != versions_.end() && merge_order(*at, version) == 0) return false;
    if (versions_.size() >= kMaxVersions && at == versions_.begin()) return false;
    versions_.insert(at, std::move(version));
    if (versions_.size() > kMaxVersions) versions_.erase(versions_.begin());
    derive();
    return true;
}

void RecordState::derive() {
    derived_.reset();
    if (versions_.size() == 1) return;
    Json document = latest().fields;
    // The latest version's own fields are in the copy already.
    std::set<std::string> decided(latest().changed.begin(), latest().changed.end());
    for (auto v = std::next(versions_.rbegin()); v != versions_.rend(); ++v)
        for (const auto& field : v->changed) {
            if (!decided.insert(field).second) continue;
            if (v->fields.contains(field))
                document[field] = v->fields[field];
            else
                document.erase(field);
        }
    derived_ = std::move(document);
}

std::vector<std::string> changed_fields(const Json& before, const Json& after) {
    std::vector<std::string> out;
    out.reserve(after.size());  // a create's every field, without room to spare in each version kept
    for (const auto& [name, value] : after.items()) {
        const auto was = before.find(name);
        if (was == before.end() || *was != value) out.push_back(name);
    }
    for (const auto& [name, value] : before.items())
        if (!after.contains(name)) out.push_back(name);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace k5::sync
