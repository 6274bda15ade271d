/*
 * Turns a Comparison into a SyncPlan without touching either side. change_for decides, for each
 * entry and direction, whether the entry is copied, deleted or left alone with a reason. plan_sync
 * sorts those outcomes into folder creations, copies and deletes. sync_direction and
 * direction_name map a direction to and from its text, and to_json gives the plan as JSON.
 */
#include "remote/foldersync/sync_plan.hpp"

#include "core/app_error.hpp"

namespace k5 {

namespace {

using State = CompareState;

// True only for a proper descendant: "a/b" is inside "a", but "a" and "ab" are not. An empty
// folder means no folder has been deleted yet.
bool inside(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// The change one entry asks for, if any: to_right says which side changes; `remove` deletes there instead
// of copying.
struct Change {
    bool act = false;
    bool to_right = true;
    bool remove = false;
    const char* why = nullptr;  // when it is left alone
};

// One-way mirrors copy in their own direction whatever the times say. Entries found only on the
// target side are deleted there when deletes is set, and are left alone otherwise. Both ways
// copies to the missing side and from the newer file, never deletes, and leaves alone files
// changed on both sides. Example: RightOnly under LeftToRight with deletes gives {act, to_right,
// remove}, a delete on the right.
Change change_for(const CompareEntry& e, SyncDirection d, bool deletes) {
    bool both = d == SyncDirection::Both;
    bool rightward = d == SyncDirection::LeftToRight;
    switch (e.state) {
        case State::LeftOnly:
            if (both || rightward) return {true, true, false};
            return deletes ? Change{true, false, true} : Change{false, false, false, "deletes are not ticked"};
        case State::RightOnly:
            if (both || !rightward) return {true, false, false};
            return deletes ? Change{true, true, true} : Change{false, true, false, "deletes are not ticked"};
        case State::LeftNewer:
        case State::RightNewer:
            if (both) return {true, e.state == State::LeftNewer, false};
            return {true, rightward, false};
        case State::SizeDiffers:
        case State::ContentDiffers:
            if (both) return {false, true, false, "changed on both sides at the same time"};
            return {true, rightward, false};
        case State::Conflict:
            return {false, true, false, "a file on one side, a folder on the other"};
        case State::Skipped:
            return {false, true, false, "skipped"};
        // Same falls through to the default Change, which has no reason, so plan_sync drops the
        // entry without listing it.
        case State::Same:
            break;
    }
    return {};
}

}  // namespace

// Any other name throws, so a mistyped direction never runs.
SyncDirection sync_direction(const std::string& name) {
    if (name == "left_to_right") return SyncDirection::LeftToRight;
    if (name == "right_to_left") return SyncDirection::RightToLeft;
    if (name == "both") return SyncDirection::Both;
    throw AppError::invalid_input("Unknown sync direction: " + name);
}

const char* direction_name(SyncDirection d) {
    return d == SyncDirection::LeftToRight   ? "left_to_right"
           : d == SyncDirection::RightToLeft ? "right_to_left"
                                             : "both";
}

SyncPlan plan_sync(const Comparison& c, SyncDirection direction, bool deletes) {
    SyncPlan plan;
    std::vector<SyncAction> folders, copies, removals;
    std::string deleted;  // the last folder deleted: what is inside goes with it
    for (const auto& e : c.entries) {
        Change ch = change_for(e, direction, deletes);
        if (!ch.act) {
            std::string why = ch.why ? ch.why : "";
            // A skipped entry lists the scan's own reason, taken from the left side when it has
            // one.
            if (e.state == State::Skipped) why = (e.left ? e.left->reason : e.right->reason);
            if (!why.empty()) plan.left_alone.push_back({e.path, why});
            continue;
        }
        // The source is the side that is copied from: the left one when the right one changes.
        const auto& source = ch.to_right ? e.left : e.right;
        if (ch.remove) {
            // Only the last deleted folder is remembered, so this skip works when a folder's
            // contents follow it directly in c.entries, before any other folder delete.
            if (inside(e.path, deleted)) continue;
            if (e.folder) deleted = e.path;
            removals.push_back({SyncAction::Op::Delete, ch.to_right, e.path, 0, 0, e.folder});
        } else if (e.folder) {
            folders.push_back({SyncAction::Op::MakeFolder, ch.to_right, e.path, 0, 0, true});
        } else {
            // A copy carries the source's size and mtime, so the run can keep the time and total
            // its progress without a rescan.
            copies.push_back({SyncAction::Op::Copy, ch.to_right, e.path, source->size, source->mtime, false});
            plan.copy_bytes += source->size;
        }
    }
    // Deepest first, so a folder is emptied before it goes (only whole folders are deleted, though).
    plan.actions = std::move(folders);
    plan.actions.insert(plan.actions.end(), copies.begin(), copies.end());
    plan.actions.insert(plan.actions.end(), removals.rbegin(), removals.rend());
    return plan;
}

Json to_json(const SyncPlan& plan) {
    // Indexed by Op's value, so these names must stay in the enum's order: MakeFolder, Copy,
    // Delete. mtime is not part of this view.
    static constexpr const char* kOps[] = {"make_folder", "copy", "delete"};
    Json actions = Json::array();
    for (const auto& a : plan.actions)
        actions.push_back({{"op", kOps[static_cast<int>(a.op)]},
                           {"to", a.to_right ? "right" : "left"},
                           {"path", a.path},
                           {"size", a.size},
                           {"folder", a.folder}});
    Json alone = Json::array();
    for (const auto& a : plan.left_alone) alone.push_back({{"path", a.path}, {"why", a.why}});
    return {{"actions", std::move(actions)}, {"left_alone", std::move(alone)}, {"copy_bytes", plan.copy_bytes}};
}

}  // namespace k5
