#pragma once
// Watches the external editor's temporary files and calls a file's change callback once a burst of
// changes has settled.
//
// Contract:
// - watch_file() starts one inotify watch and one debounce thread for the file id; a later watch_file()
//   for the same id replaces both, unwatch_file() and the watcher's end end them. The thread is joined
//   then: at most a running callback is waited for.
// - The callback runs on that file's debounce thread, 500 ms (to about 600 ms) after the last counted
//   change, while the callback map is locked: it must return quickly and must not call back into the watcher.
// - Counted changes: content written, attributes changed, and the file's name appearing or disappearing
//   (created, renamed onto, renamed away, deleted). Closing after a write, or a mere open, counts for nothing.
// - The watch is on the file's directory, filtered by the file's name, so an editor that saves by writing
//   a new file and renaming it over the old one is followed on every save, not only the first.
// - Two locks, `watchers` and `callbacks`, never held together.
// - set_hooks() lets a test measure the quiet period on a clock of its own and hear of each pass of a watch's
//   thread, so it waits on what the watcher did instead of sleeping; the app sets none.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace k5 {

class FileWatch;

class FileWatcher {
public:
    using ChangeCallback = std::function<void(const std::string& file_id)>;

    // One pass of a watch's thread: the names it read in the file's folder (in order), whether it called
    // back, and whether a counted change still waits for its quiet period.
    struct Pass {
        std::string file_id;
        std::vector<std::string> names;
        bool called = false;
        bool pending = false;
    };
    struct Hooks {
        std::function<std::chrono::steady_clock::time_point()> now;  // steady_clock's when empty
        std::function<void(const Pass&)> after_pass;                 // on the watch's thread; must not call the watcher
    };

    FileWatcher();
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Throws AppError NotFound "File not found: {path}" when nothing is at the path, InvalidInput
    // "Failed to create watcher: {}" or "Failed to watch file: {}" when inotify refuses; nothing is
    // registered then.
    void watch_file(const std::string& file_id, const std::string& path, ChangeCallback callback);
    // Ends the watch and drops the callback; an unknown id does nothing.
    void unwatch_file(const std::string& file_id);
    bool is_watching(const std::string& file_id) const;
    // For the watches started from now on.
    void set_hooks(Hooks hooks);

    struct Callbacks {
        std::mutex lock;
        std::map<std::string, ChangeCallback> map;
    };

private:
    Hooks hooks() const;

    mutable std::mutex watchers_lock_;
    std::map<std::string, std::shared_ptr<FileWatch>> watchers_;
    Hooks hooks_;  // under watchers_lock_
    std::shared_ptr<Callbacks> callbacks_;
};

}  // namespace k5
