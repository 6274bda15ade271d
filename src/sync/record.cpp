#include "sync/record.hpp"

#include <algorithm>
#include <iterator>
#include <set>

namespace k5::sync {

std::strong_ordering merge_order(const Version& a, const Version& b) {
    if (auto by_clock = a.hlc <=> b.hlc; by_clock != 0) return by_clock;
    return a.device <=> b.device;
}

namespace {

// A record's own bookkeeping: every edit sets it, so two edits of other fields never clash on it.
std::vector<std::string> user_fields(std::vector<std::string> fields) {
    std::erase(fields, "updated_at");
    std::ranges::sort(fields);  // sorted as written, unless a peer did otherwise
    return fields;
}

}  // namespace

std::vector<std::string> set_aside_by(const Version& later, const Version& earlier) {
    if (later.device == earlier.device || later.seen.empty() || merge_order(later, earlier) <= 0) return {};
    if (later.deleted && earlier.deleted) return {};  // both wanted it gone
    for (const auto& s : later.seen)
        if (s.device == earlier.device && s.hlc >= earlier.hlc) return {};  // merged before writing
    if (later.deleted) return {"deleted"};
    auto mine = user_fields(later.changed);
    if (earlier.deleted) return mine.empty() ? std::vector<std::string>{"updated_at"} : mine;  // an edit undid it
    auto theirs = user_fields(earlier.changed);
    std::vector<std::string> both;
    std::ranges::set_intersection(mine, theirs, std::back_inserter(both));
    return both;
}

std::vector<SeenVersion> RecordState::seen() const {
    std::vector<SeenVersion> out;
    for (const auto& v : versions_) {  // oldest first: a device's later version replaces its earlier one
        auto known = std::ranges::find(out, v.device, &SeenVersion::device);
        if (known == out.end())
            out.push_back({v.device, v.hlc});
        else
            known->hlc = v.hlc;
    }
    return out;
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
