#pragma once
// What a test waits on instead of sleeping while the file watcher debounces: the passes of its watches'
// threads, and (optionally) a clock of the test's own that the quiet period is measured in.
//
//   test::WatchPasses passes;
//   watcher.set_hooks(passes.hooks(&clock));  // before watch_file()
//   ... change the file ...
//   passes.seen(folder);    // every change made so far has been taken in
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "local/file_watcher.hpp"
#include "support/files.hpp"

namespace k5::test {

// The watcher's time, moved on only by the test.
class WatchClock {
public:
    std::chrono::steady_clock::time_point now() const {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms_.load()));
    }
    void advance(std::chrono::milliseconds by) { ms_ += by.count(); }

private:
    std::atomic<std::int64_t> ms_{1'000'000};
};

class WatchPasses {
public:
    // With no clock, the watcher keeps the steady clock.
    FileWatcher::Hooks hooks(const WatchClock* clock = nullptr) {
        FileWatcher::Hooks hooks;
        if (clock) hooks.now = [clock] { return clock->now(); };
        hooks.after_pass = [this](const FileWatcher::Pass& pass) {
            std::lock_guard lock(mu_);
            passes_.push_back(pass);
            cv_.notify_all();
        };
        return hooks;
    }

    // Returns once a watch on `folder` has read a marker written there now: everything done to the folder
    // before has been counted, and the quiet period checked on the clock as it is now. False when that
    // takes longer than `guard` (a watch that is gone, or stuck).
    bool seen(const std::filesystem::path& folder) { return wait_for_marker(folder, false); }
    // As seen(), and then no change is left waiting for its quiet period: whatever was due has been called
    // back. For a watcher on the steady clock.
    bool settle(const std::filesystem::path& folder) { return wait_for_marker(folder, true); }

    // How many passes the watch of `file_id` made.
    std::size_t of(const std::string& file_id) {
        std::lock_guard lock(mu_);
        std::size_t n = 0;
        for (const auto& pass : passes_) n += pass.file_id == file_id;
        return n;
    }
    // How many times it called back.
    std::size_t calls(const std::string& file_id) {
        std::lock_guard lock(mu_);
        std::size_t n = 0;
        for (const auto& pass : passes_) n += pass.file_id == file_id && pass.called;
        return n;
    }

private:
    bool wait_for_marker(const std::filesystem::path& folder, bool until_quiet) {
        std::string marker = ".settle-" + std::to_string(++markers_);
        write_file(folder / marker, "");
        std::unique_lock lock(mu_);
        bool done = cv_.wait_for(lock, std::chrono::seconds(15), [&] {
            bool seen = false;
            for (const auto& pass : passes_) {
                for (const auto& name : pass.names) seen = seen || name == marker;
                if (seen && !(until_quiet && pass.pending)) return true;
            }
            return false;
        });
        lock.unlock();
        std::filesystem::remove(folder / marker);
        return done;
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<FileWatcher::Pass> passes_;
    int markers_ = 0;
};

}  // namespace k5::test
