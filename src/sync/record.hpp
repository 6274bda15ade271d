#pragma once
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "sync/hlc.hpp"

namespace k5::sync {

// A synced record: its kind ("server", "vault_note"...) and its random id, unique across devices.
struct RecordKey {
    std::string kind;
    std::string id;
    auto operator<=>(const RecordKey&) const = default;
};

// The latest version of a record from one device, as a writer had merged it.
struct SeenVersion {
    std::string device;
    Hlc hlc;
    bool operator==(const SeenVersion&) const = default;
};

// One write of a record by one device. `fields` is the whole document as the writer left it (for a delete,
// the document it deleted, so history can bring it back); `changed` names the fields this write set.
struct Version {
    RecordKey key;
    Hlc hlc;
    std::string device;
    bool deleted = false;
    Json fields = Json::object();
    std::vector<std::string> changed;
    // What the writer had merged of this record when it wrote, device by device; empty for a create, and for a
    // version from a build that kept no such list. It tells a concurrent edit from a later one.
    std::vector<SeenVersion> seen;
};

// The merge order of versions: the later clock, then the greater device id. Versions of one device never tie.
std::strong_ordering merge_order(const Version& a, const Version& b);

// What a concurrent version took from `earlier` when `later` (of another device, after it in the merge order)
// was written without its writer having merged `earlier`: the fields both changed; {"deleted"} when `later`
// deletes; the fields `later` changed when it undid a delete. Empty when they were not concurrent, touched
// nothing in common, both deleted, or `later` does not say what it had seen.
std::vector<std::string> set_aside_by(const Version& later, const Version& earlier);

// Everything known of one record: the versions seen, oldest first, at most kMaxVersions (the latest).
// Its state is a function of that set alone, so every device that saw the same versions shows the same
// record whatever the order they came in: the latest version says whether it is deleted and gives each
// field, except that a field keeps the value of the latest version that changed it (concurrent edits of
// different fields both stay).
class RecordState {
public:
    static constexpr std::size_t kMaxVersions = 100;

    // False when the version was known already (or is older than every one kept, with the list full).
    bool add(Version version);
    bool deleted() const { return latest().deleted; }
    const Json& document() const { return derived_ ? *derived_ : latest().fields; }
    const Version& latest() const { return versions_.back(); }
    // Oldest first; every one but the last is a version the merge replaced.
    const std::vector<Version>& versions() const { return versions_; }
    // For each device that wrote this record, its latest version here: what a local write had seen.
    std::vector<SeenVersion> seen() const;

private:
    void derive();

    std::vector<Version> versions_;
    // The document when older versions decide some of its fields; none when it is the latest version's
    // (a record of one version, most of them: no second copy of every record).
    std::optional<Json> derived_;
};

// The fields whose values differ between two documents (either side's fields), sorted.
std::vector<std::string> changed_fields(const Json& before, const Json& after);

}  // namespace k5::sync
