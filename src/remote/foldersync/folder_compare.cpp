/*
 * Merges two path-ordered folder trees in one pass and classifies each path with state_of. With
 * the content check on, entries that look Same are remembered by index and hashed on both sides in
 * batches; any whose digests differ become ContentDiffers. Every classified entry is then counted
 * per state, with bytes, before the Same ones are dropped from the list. to_json renders the
 * remaining entries together with a summary that names every state.
 */
#include "remote/foldersync/folder_compare.hpp"

#include <algorithm>

namespace k5 {

namespace {

using Kind = TreeItem::Kind;

// Paths per call to a side's hasher.
constexpr std::size_t kHashBatch = 256;

// Checks run in a fixed order: a missing side, then Skipped on either side, then a kind mismatch,
// then folders (Same whatever their times), then time, then size. With a tolerance of 2, a left
// mtime of 105 against 100 gives dt 5, so LeftNewer; 102 against 100 gives dt 2, not beyond it, so
// the sizes decide.
CompareState state_of(const TreeItem* l, const TreeItem* r, const CompareOptions& o) {
    if (!r) return l->kind == Kind::Skipped ? CompareState::Skipped : CompareState::LeftOnly;
    if (!l) return r->kind == Kind::Skipped ? CompareState::Skipped : CompareState::RightOnly;
    if (l->kind == Kind::Skipped || r->kind == Kind::Skipped) return CompareState::Skipped;
    if (l->kind != r->kind) return CompareState::Conflict;
    if (l->kind == Kind::Folder) return CompareState::Same;
    std::int64_t dt = l->mtime - r->mtime;
    if (dt > o.tolerance_seconds) return CompareState::LeftNewer;
    if (-dt > o.tolerance_seconds) return CompareState::RightNewer;
    if (l->size != r->size) return CompareState::SizeDiffers;
    return CompareState::Same;
}

// Marks the same-looking files whose bytes differ.
void check_contents(Comparison& c, const std::vector<std::size_t>& candidates, const HashFiles& left_hash,
                    const HashFiles& right_hash, const HashProgress& progress) {
    std::size_t n = candidates.size();
    // Both sides report 0 of n before any hashing starts.
    if (progress) progress(0, 0, n), progress(1, 0, n);
    for (std::size_t at = 0; at < n; at += kHashBatch) {
        std::vector<std::string> paths;
        auto end = std::min(n, at + kHashBatch);
        // The candidates index c.entries, which only grows until the erase after this call, so the
        // indexes stay valid.
        for (std::size_t i = at; i < end; ++i) paths.push_back(c.entries[candidates[i]].path);
        auto lh = left_hash(paths);
        if (progress) progress(0, end, n);
        auto rh = right_hash(paths);
        if (progress) progress(1, end, n);
        // `at` throws std::out_of_range when a hasher answers fewer digests than it was given
        // paths.
        for (std::size_t i = at; i < end; ++i)
            if (lh.at(i - at) != rh.at(i - at)) c.entries[candidates[i]].state = CompareState::ContentDiffers;
    }
}

}  // namespace

// Indexed by the enum's underlying value, so the array order must match the order of CompareState.
const char* state_name(CompareState s) {
    static constexpr const char* kNames[] = {"same",        "left_only",    "right_only",      "left_newer",
                                             "right_newer", "size_differs", "content_differs", "conflict",
                                             "skipped"};
    return kNames[static_cast<int>(s)];
}

Comparison compare_trees(const FolderTree& left, const FolderTree& right, const CompareOptions& options,
                         const HashFiles& left_hash, const HashFiles& right_hash, const HashProgress& progress) {
    Comparison c;
    std::vector<std::size_t> hash_these;
    auto add = [&](const std::string& path, const TreeItem* l, const TreeItem* r) {
        CompareState s = state_of(l, r, options);
        bool folder = (l ? l->kind : r->kind) == Kind::Folder;
        // Folders the same on both sides are neither listed nor counted in the summary.
        if (s == CompareState::Same && folder) return;
        // The index this entry is about to take in c.entries.
        if (s == CompareState::Same && options.content_check) hash_these.push_back(c.entries.size());
        c.entries.push_back(
            {path, s, folder, l ? std::optional(*l) : std::nullopt, r ? std::optional(*r) : std::nullopt});
    };
    auto li = left.begin();
    auto ri = right.begin();
    while (li != left.end() || ri != right.end()) {
        // Walks both trees in key order, like a sorted merge: the smaller key is taken alone as a
        // one-sided entry, and equal keys are paired.
        if (ri == right.end() || (li != left.end() && li->first < ri->first)) {
            add(li->first, &li->second, nullptr);
            ++li;
        } else if (li == left.end() || ri->first < li->first) {
            add(ri->first, nullptr, &ri->second);
            ++ri;
        } else {
            add(li->first, &li->second, &ri->second);
            ++li, ++ri;
        }
    }
    if (!hash_these.empty()) check_contents(c, hash_these, left_hash, right_hash, progress);
    for (const auto& e : c.entries) {
        auto& n = c.summary[static_cast<int>(e.state)];
        ++n.count;
        // The larger of the two sizes; a left file of 10 bytes against a right one of 40 counts
        // 40.
        n.bytes += std::max(e.left ? e.left->size : 0, e.right ? e.right->size : 0);
    }
    // Same files are counted, not listed: a tree of many thousands stays small to send.
    std::erase_if(c.entries, [](const CompareEntry& e) { return e.state == CompareState::Same; });
    return c;
}

namespace {

// A missing side is null; only a Skipped item carries its reason.
Json side_json(const std::optional<TreeItem>& item) {
    if (!item) return nullptr;
    Json j{{"size", item->size}, {"mtime", item->mtime}, {"folder", item->kind == Kind::Folder}};
    if (item->kind == Kind::Skipped) j["reason"] = item->reason;
    return j;
}

}  // namespace

Json to_json(const Comparison& c) {
    Json entries = Json::array();
    for (const auto& e : c.entries)
        entries.push_back({{"path", e.path},
                           {"state", state_name(e.state)},
                           {"folder", e.folder},
                           {"left", side_json(e.left)},
                           {"right", side_json(e.right)}});
    Json summary = Json::object();
    // Every state appears in the summary, with a count of 0 when none matched.
    for (std::size_t i = 0; i < kCompareStates; ++i)
        summary[state_name(static_cast<CompareState>(i))] = {{"count", c.summary[i].count},
                                                             {"bytes", c.summary[i].bytes}};
    return {{"entries", std::move(entries)}, {"summary", std::move(summary)}};
}

}  // namespace k5
