#pragma once
// Two folder trees compared entry by entry: only on one side, newer on one side (beyond a time tolerance),
// a different size, or, with the content check, different bytes under the same size and time.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "remote/foldersync/folder_tree.hpp"

namespace k5 {

enum class CompareState {
    Same,
    LeftOnly,
    RightOnly,
    LeftNewer,
    RightNewer,
    SizeDiffers,     // the same time within the tolerance, another size
    ContentDiffers,  // the same size and time, other bytes (content check only)
    Conflict,        // a file on one side, a folder on the other
    Skipped,         // a link to a folder, a link that leads nowhere, a device...
};
inline constexpr std::size_t kCompareStates = 9;

// "same", "left_only", "right_only", "left_newer", "right_newer", "size_differs", "content_differs",
// "conflict", "skipped".
const char* state_name(CompareState s);

struct CompareOptions {
    std::int64_t tolerance_seconds = 2;
    bool content_check = false;
};

struct CompareEntry {
    std::string path;  // relative to both roots
    CompareState state = CompareState::Same;
    bool folder = false;  // a folder on the side(s) that have it
    std::optional<TreeItem> left, right;
};

struct CompareCount {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;  // of the files: the larger side's size
};

struct Comparison {
    std::vector<CompareEntry> entries;  // every entry but folders present on both sides, in path order
    std::array<CompareCount, kCompareStates> summary{};
};

// SHA-256 (hex) of the files at these relative paths of one side, in the same order.
using HashFiles = std::function<std::vector<std::string>(const std::vector<std::string>& paths)>;

// After each batch a side hashed: that side (0 left, 1 right), its files hashed so far, and how many it hashes.
using HashProgress = std::function<void(int side, std::size_t hashed, std::size_t of)>;

// Compares the trees. With the content check, files of the same size and time are hashed on both sides
// through `left_hash` and `right_hash` (in batches).
Comparison compare_trees(const FolderTree& left, const FolderTree& right, const CompareOptions& options,
                         const HashFiles& left_hash = {}, const HashFiles& right_hash = {},
                         const HashProgress& progress = {});

Json to_json(const Comparison& c);

}  // namespace k5
