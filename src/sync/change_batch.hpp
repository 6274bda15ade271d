#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "sync/hlc.hpp"
#include "sync/record.hpp"

namespace k5::sync {

// How far the versions of one device have been taken in: the sequence number and clock of its last batch
// taken with none missing before it, and the batches taken past one still missing (each with its last clock).
struct DeviceProgress {
    std::uint64_t seq = 0;
    Hlc hlc;
    std::map<std::uint64_t, Hlc> ahead;
    bool operator==(const DeviceProgress&) const = default;

    bool taken(std::uint64_t n) const { return n <= seq || ahead.count(n); }
    // Takes in what another device had taken of this one (a snapshot's), then closes the gaps it filled.
    void absorb(const DeviceProgress& other);
    // Moves `seq` over the batches taken ahead that now follow it without a gap.
    void close_gaps();
    // The sequence numbers still missing before the last batch taken ahead, as ranges [first, last].
    std::vector<std::pair<std::uint64_t, std::uint64_t>> missing() const;
};

// `ahead` as JSON: [[seq, wall, counter]...]; read back tolerating its absence (an older build's progress).
Json ahead_json(const DeviceProgress& p);
void read_ahead(const Json& j, DeviceProgress& p);

// What one sync object carries, before sealing. A change batch holds the next versions one device wrote
// (its sequence numbers run 1, 2, 3... without gaps); a snapshot holds every version its writer knew and
// how far it had taken in each device, and the names of the objects that brings in.
struct ChangeBatch {
    enum class Kind { changes, snapshot };
    Kind kind = Kind::changes;
    std::string device;
    std::uint64_t seq = 0;  // changes only
    std::vector<Version> versions;
    std::map<std::string, DeviceProgress> covers;  // snapshot only
    std::vector<std::string> objects;              // snapshot only
};

// The batch as JSON text: {"kind", "device", "seq", "versions": [{"kind", "id", "wall", "counter", "device",
// "deleted", "fields", "changed"}...], and for a snapshot "covers" and "objects"}.
std::string batch_text(const ChangeBatch& batch);
// The text of a change batch of these versions, written from them where they are.
std::string changes_text(const std::string& device, std::uint64_t seq, const std::vector<const Version*>& versions);

// A version's "seen" list, written after its other members (nothing when empty) and read back (empty when
// absent, as from a build that kept none).
void append_seen(std::string& out, const std::vector<SeenVersion>& seen);
std::vector<SeenVersion> seen_from_json(const Json& j);
// The batch from its JSON text. Throws AppError InvalidInput naming what is missing or malformed.
ChangeBatch batch_from_text(std::string_view text);
// The same through the general JSON reader alone, whatever the shape (batch_from_text tries the direct one of
// batch_scan.hpp first, and comes here for what it does not read).
ChangeBatch batch_from_json(std::string_view text);

}  // namespace k5::sync
