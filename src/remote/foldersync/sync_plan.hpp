#pragma once
// What a synchronisation would do, worked out from a comparison before anything runs, so the person sees
// every copy and every delete first: mirror one way (the other side made equal, deletes only when asked
// for), or both ways (newer wins, nothing deleted). What cannot be decided safely is left alone with why.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "remote/foldersync/folder_compare.hpp"

namespace k5 {

enum class SyncDirection { LeftToRight, RightToLeft, Both };

// "left_to_right", "right_to_left", "both"; AppError InvalidInput for anything else.
SyncDirection sync_direction(const std::string& name);
const char* direction_name(SyncDirection d);

struct SyncAction {
    enum class Op { MakeFolder, Copy, Delete };
    Op op = Op::Copy;
    bool to_right = true;  // the side that changes
    std::string path;
    std::uint64_t size = 0;  // Copy
    std::int64_t mtime = 0;  // Copy: the source's, which the copy keeps
    bool folder = false;     // Delete: a whole folder
};

struct LeftAlone {
    std::string path;
    std::string why;
};

struct SyncPlan {
    std::vector<SyncAction> actions;  // folders made first (parents first), then copies, then deletes
    std::vector<LeftAlone> left_alone;
    std::uint64_t copy_bytes = 0;
};

SyncPlan plan_sync(const Comparison& c, SyncDirection direction, bool deletes);

Json to_json(const SyncPlan& plan);

}  // namespace k5
