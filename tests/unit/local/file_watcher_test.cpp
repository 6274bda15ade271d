// The file watcher on real inotify: which changes call back, how many times, and when.
#include "local/file_watcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/error_text.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_count.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for any pending callback to have fired (quiet period 500 ms, wake-ups every 100 ms).
constexpr milliseconds kSettle(1000);

class CallLog {
public:
    FileWatcher::ChangeCallback callback() {
        return [this](const std::string& id) {
            std::lock_guard lock(mu_);
            calls_.push_back({id, Clock::now()});
            cv_.notify_all();
        };
    }
    std::size_t count() {
        std::lock_guard lock(mu_);
        return calls_.size();
    }
    bool wait_for(std::size_t n, milliseconds guard = milliseconds(5000)) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, guard, [&] { return calls_.size() >= n; });
    }
    std::pair<std::string, Clock::time_point> at(std::size_t i) {
        std::lock_guard lock(mu_);
        return calls_.at(i);
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::pair<std::string, Clock::time_point>> calls_;
};

// Writes `text` to a new file beside `path` and renames it over `path`, as many editors save.
void rename_save(const fs::path& path, const std::string& text) {
    fs::path tmp = path.string() + ".swp";
    test::write_file(tmp, text);
    fs::rename(tmp, path);
}

struct WatchCase {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::size_t callbacks;
};

TEST(FileWatcher, WhichChangesCallBack) {
    const WatchCase cases[] = {
        {"a burst of writes",
         [](const fs::path& p) {
             for (int i = 0; i < 5; ++i) test::write_file(p, "edit " + std::to_string(i));
         },
         1},
        {"two writes 300 ms apart",
         [](const fs::path& p) {
             test::write_file(p, "one");
             std::this_thread::sleep_for(milliseconds(300));
             test::write_file(p, "two");
         },
         1},
        {"chmod", [](const fs::path& p) { ::chmod(p.c_str(), 0600); }, 1},
        {"open and close without writing",
         [](const fs::path& p) {
             ::close(::open(p.c_str(), O_WRONLY | O_CLOEXEC));
             ::close(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
         },
         0},
        {"a rename-save", [](const fs::path& p) { rename_save(p, "saved"); }, 1},
        {"deleting the file", [](const fs::path& p) { fs::remove(p); }, 1},
        {"a sibling file changing", [](const fs::path& p) { test::write_file(p.string() + ".other", "x"); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        fs::path file = dir / "watched.txt";
        test::write_file(file, "original");
        FileWatcher watcher;
        CallLog log;
        watcher.watch_file("id-1", file.string(), log.callback());
        c.change(file);
        std::this_thread::sleep_for(kSettle);
        EXPECT_EQ(log.count(), c.callbacks);
        if (log.count() > 0) {
            EXPECT_EQ(log.at(0).first, "id-1");
        }
        watcher.unwatch_file("id-1");
    }
}

TEST(FileWatcher, CallsBackHalfASecondAfterTheLastChangeOfABurst) {
    test::TempDir dir;
    fs::path file = dir / "watched.txt";
    test::write_file(file, "original");
    FileWatcher watcher;
    CallLog log;
    watcher.watch_file("id-1", file.string(), log.callback());
    for (int i = 0; i < 4; ++i) {
        test::write_file(file, "edit " + std::to_string(i));
        std::this_thread::sleep_for(milliseconds(50));
    }
    test::write_file(file, "last");
    auto last = Clock::now();
    ASSERT_TRUE(log.wait_for(1));
    auto delay = std::chrono::duration_cast<milliseconds>(log.at(0).second - last);
    EXPECT_GE(delay.count(), 500);
    // 600 ms by design; the margin absorbs a loaded machine's scheduling.
    EXPECT_LT(delay.count(), 1000);
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(log.count(), 1u);
}

TEST(FileWatcher, FollowsEverySaveOfAnEditorThatRenames) {
    test::TempDir dir;
    fs::path file = dir / "watched.txt";
    test::write_file(file, "original");
    FileWatcher watcher;
    CallLog log;
    watcher.watch_file("id-1", file.string(), log.callback());
    rename_save(file, "first save");
    ASSERT_TRUE(log.wait_for(1));
    rename_save(file, "second save");
    ASSERT_TRUE(log.wait_for(2));
    test::write_file(file, "a plain write after the renames");
    ASSERT_TRUE(log.wait_for(3));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(log.count(), 3u);
}

TEST(FileWatcher, UnwatchingSoonAfterAChangeCallsNobody) {
    test::TempDir dir;
    fs::path file = dir / "watched.txt";
    test::write_file(file, "original");
    FileWatcher watcher;
    CallLog log;
    watcher.watch_file("id-1", file.string(), log.callback());
    EXPECT_TRUE(watcher.is_watching("id-1"));
    test::write_file(file, "changed");
    std::this_thread::sleep_for(milliseconds(200));
    watcher.unwatch_file("id-1");
    EXPECT_FALSE(watcher.is_watching("id-1"));
    watcher.unwatch_file("id-1");  // again, and an id never watched: nothing happens
    watcher.unwatch_file("never-watched");
    test::write_file(file, "changed again");
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(log.count(), 0u);
}

TEST(FileWatcher, WatchingAnIdAgainReplacesItsCallback) {
    test::TempDir dir;
    fs::path file = dir / "watched.txt";
    test::write_file(file, "original");
    FileWatcher watcher;
    CallLog first, second;
    watcher.watch_file("id-1", file.string(), first.callback());
    watcher.watch_file("id-1", file.string(), second.callback());
    test::write_file(file, "changed");
    ASSERT_TRUE(second.wait_for(1));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(first.count(), 0u);
    EXPECT_EQ(second.count(), 1u);  // only the second watch's thread is left to call
}

TEST(FileWatcher, UnwatchReplaceAndTheWatchersEndLeaveNoThreadBehind) {
    test::TempDir dir;
    fs::path file = dir / "watched.txt";
    test::write_file(file, "original");
    std::size_t before = test::thread_count();
    {
        FileWatcher watcher;
        CallLog log;
        watcher.watch_file("id-1", file.string(), log.callback());
        watcher.watch_file("id-2", file.string(), log.callback());
        EXPECT_EQ(test::thread_count(), before + 2);
        watcher.watch_file("id-1", file.string(), log.callback());
        EXPECT_EQ(test::thread_count(), before + 2);
        watcher.unwatch_file("id-1");
        EXPECT_EQ(test::thread_count(), before + 1);
    }
    EXPECT_EQ(test::thread_count(), before);
}

TEST(FileWatcher, AMissingPathIsRefusedAndNothingRegistered) {
    test::TempDir dir;
    FileWatcher watcher;
    CallLog log;
    std::string missing = (dir / "missing.txt").string();
    EXPECT_EQ(test::error_text([&] { watcher.watch_file("id-1", missing, log.callback()); }),
              "Not found: File not found: " + missing);
    EXPECT_FALSE(watcher.is_watching("id-1"));
}

}  // namespace
}  // namespace k5
