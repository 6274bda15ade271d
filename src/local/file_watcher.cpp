#include "local/file_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/app_error.hpp"
#include "core/log.hpp"
#include "core/os_error.hpp"
#include "core/unique_fd.hpp"

namespace k5 {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kQuietPeriod = std::chrono::milliseconds(500);
constexpr int kWakeEveryMs = 100;

// Everything that can happen to the file's name inside its directory, and to the directory itself.
constexpr std::uint32_t kDirectoryMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

void watch_log(const std::string& text) { log_err("[FileWatcher] " + text); }

// The descriptors one watch lives on; shared by the watch and its thread.
struct WatchFds {
    UniqueFd inotify;
    UniqueFd released;  // an eventfd: readable once the watch was released
};

// The kind of a notification that concerns the watched file, in diagnostic form; nothing for the rest.
std::optional<std::string> counted_kind(const inotify_event& ev, const std::string& name) {
    if (ev.mask & IN_Q_OVERFLOW) return "Other(Overflow)";  // events may be lost: treat it as a change
    if (ev.len == 0) {
        // The directory itself: gone or moved away takes the file with it.
        if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) return "Remove(Folder)";
        return std::nullopt;
    }
    if (name != ev.name) return std::nullopt;
    if (ev.mask & IN_MODIFY) return "Modify(Data)";
    if (ev.mask & IN_ATTRIB) return "Modify(Metadata)";
    if (ev.mask & IN_CREATE) return "Create(File)";
    if (ev.mask & IN_MOVED_TO) return "Modify(Name(To))";
    if (ev.mask & IN_MOVED_FROM) return "Modify(Name(From))";
    if (ev.mask & IN_DELETE) return "Remove(File)";
    return std::nullopt;
}

enum class Wake { Timeout, Counted, Released, Failed };

// Reads whatever notifications are queued; Counted when one concerned the file. The names read go to
// `names` when it is given.
Wake read_notifications(int fd, const std::string& id, const std::string& name, std::string& error,
                        std::vector<std::string>* names) {
    alignas(inotify_event) char buf[16 * 1024];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return Wake::Timeout;
        error = os_error_text(errno);
        return Wake::Failed;
    }
    Wake result = Wake::Timeout;
    for (char* p = buf; p < buf + n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(p);
        if (names && ev->len > 0) names->emplace_back(ev->name);
        if (auto kind = counted_kind(*ev, name)) {
            watch_log("Event detected for " + id + ": " + *kind);
            result = Wake::Counted;
        }
        p += sizeof(inotify_event) + ev->len;
    }
    return result;
}

Wake wait_for_notification(const WatchFds& fds, const std::string& id, const std::string& name, std::string& error,
                           std::vector<std::string>* names) {
    pollfd p[2] = {{fds.released.get(), POLLIN, 0}, {fds.inotify.get(), POLLIN, 0}};
    int rc = ::poll(p, 2, kWakeEveryMs);
    if (rc < 0) {
        if (errno == EINTR) return Wake::Timeout;
        error = os_error_text(errno);
        return Wake::Failed;
    }
    if (p[0].revents) return Wake::Released;  // before any queued change: a released watch calls nobody
    if (p[1].revents & (POLLERR | POLLNVAL)) {
        error = "inotify descriptor failed";
        return Wake::Failed;
    }
    if (p[1].revents) return read_notifications(fds.inotify.get(), id, name, error, names);
    return Wake::Timeout;
}

// Each pass waits for notifications (or the next wake-up), then calls back once the quiet period after the
// last counted change is over.
void run_debounce_loop(std::shared_ptr<const WatchFds> fds, std::string id, std::string name,
                       std::shared_ptr<FileWatcher::Callbacks> callbacks, FileWatcher::Hooks hooks) {
    if (!hooks.now) hooks.now = &Clock::now;
    FileWatcher::Pass pass{id, {}, false, false};
    Clock::time_point last{};
    for (;;) {
        std::string error;
        pass.names.clear();
        Wake wake = wait_for_notification(*fds, id, name, error, hooks.after_pass ? &pass.names : nullptr);
        if (wake == Wake::Released) {
            watch_log("Channel disconnected for file: " + id);
            break;
        }
        if (wake == Wake::Failed) {
            watch_log("Watch error: " + error);
            break;
        }
        if (wake == Wake::Counted) {
            last = hooks.now();
            pass.pending = true;
        }
        pass.called = pass.pending && hooks.now() - last >= kQuietPeriod;
        if (pass.called) {
            watch_log("Debounce period elapsed, triggering callback for: " + id);
            std::lock_guard lock(callbacks->lock);
            if (auto it = callbacks->map.find(id); it != callbacks->map.end()) it->second(id);
            pass.pending = false;
        }
        if (hooks.after_pass) hooks.after_pass(pass);
    }
    watch_log("Watch thread ended for file: " + id);
}

}  // namespace

// One file's watch as the watcher map holds it, with its debounce thread: releasing it ends the thread and
// joins it. The thread holds no reference to its watch, and the callbacks it runs must not call back into
// the watcher, so the watch never goes on its own thread.
class FileWatch {
public:
    // Throws std::system_error when the thread cannot start.
    FileWatch(std::shared_ptr<const WatchFds> fds, std::string id, std::string name,
              std::shared_ptr<FileWatcher::Callbacks> callbacks, FileWatcher::Hooks hooks)
        : fds_(fds),
          thread_(run_debounce_loop, fds, std::move(id), std::move(name), std::move(callbacks), std::move(hooks)) {}
    ~FileWatch() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(fds_->released.get(), &one, sizeof one);
        thread_.join();
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

private:
    std::shared_ptr<const WatchFds> fds_;
    std::jthread thread_;
};

FileWatcher::FileWatcher() : callbacks_(std::make_shared<Callbacks>()) {}
FileWatcher::~FileWatcher() {
    // The threads end first, so the callbacks they hold go here rather than on the last of them.
    watchers_.clear();
}

void FileWatcher::watch_file(const std::string& file_id, const std::string& path, ChangeCallback callback) {
    namespace fs = std::filesystem;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw AppError::not_found("File not found: " + path);

    UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (inotify.get() < 0) throw AppError::invalid_input("Failed to create watcher: " + os_error_text(errno));
    UniqueFd released(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (released.get() < 0) throw AppError::invalid_input("Failed to create watcher: " + os_error_text(errno));
    auto fds = std::make_shared<const WatchFds>(WatchFds{std::move(inotify), std::move(released)});
    fs::path file(path);
    fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (::inotify_add_watch(fds->inotify.get(), dir.c_str(), kDirectoryMask) < 0)
        throw AppError::invalid_input("Failed to watch file: " + os_error_text(errno));
    watch_log("Started watching file: " + file_id + " at path: " + path);

    // The thread first: when it cannot start, nothing is registered.
    std::shared_ptr<FileWatch> watch;
    try {
        watch = std::make_shared<FileWatch>(std::move(fds), file_id, file.filename().string(), callbacks_, hooks());
    } catch (const std::system_error& e) {
        throw AppError::invalid_input("Failed to watch file: " + os_error_text(e.code().value()));
    }
    ChangeCallback replaced_callback;  // may hold a profile's services: let them go outside the lock
    {
        std::lock_guard lock(callbacks_->lock);
        replaced_callback = std::exchange(callbacks_->map[file_id], std::move(callback));
    }
    std::shared_ptr<FileWatch> replaced;
    {
        std::lock_guard lock(watchers_lock_);
        replaced = std::exchange(watchers_[file_id], std::move(watch));
    }
}

void FileWatcher::unwatch_file(const std::string& file_id) {
    std::shared_ptr<FileWatch> released;
    {
        std::lock_guard lock(watchers_lock_);
        if (auto it = watchers_.find(file_id); it != watchers_.end()) {
            released = std::move(it->second);
            watchers_.erase(it);
        }
    }
    released.reset();
    ChangeCallback dropped;
    {
        std::lock_guard lock(callbacks_->lock);
        if (auto it = callbacks_->map.find(file_id); it != callbacks_->map.end()) {
            dropped = std::move(it->second);
            callbacks_->map.erase(it);
        }
    }
}

void FileWatcher::set_hooks(Hooks hooks) {
    std::lock_guard lock(watchers_lock_);
    hooks_ = std::move(hooks);
}

FileWatcher::Hooks FileWatcher::hooks() const {
    std::lock_guard lock(watchers_lock_);
    return hooks_;
}

bool FileWatcher::is_watching(const std::string& file_id) const {
    std::lock_guard lock(watchers_lock_);
    return watchers_.count(file_id) != 0;
}

}  // namespace k5
