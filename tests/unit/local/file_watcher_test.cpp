// The file watcher on real inotify: which changes call back, how many times, and when. The quiet period is
// measured on the test's own clock, and the test waits on the watcher's passes, never on time going by.
#include "local/file_watcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "support/error_text.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_count.hpp"
#include "support/watch_passes.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kQuiet(500);

class CallLog {
public:
    FileWatcher::ChangeCallback callback() {
        return [this](const std::string& id) {
            std::lock_guard lock(mu_);
            ids_.push_back(id);
        };
    }
    std::vector<std::string> ids() {
        std::lock_guard lock(mu_);
        return ids_;
    }
    std::size_t count() { return ids().size(); }

private:
    std::mutex mu_;
    std::vector<std::string> ids_;
};

// A watcher on the test's clock, watching "watched.txt" in a folder of its own.
class FileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_file(file, "original");
        watcher.set_hooks(passes.hooks(&clock));
    }
    // Lets the watcher take in what was done so far at the time it is, then moves the clock on and waits
    // until the watcher has looked at it.
    void wait(milliseconds by) {
        ASSERT_TRUE(passes.seen(dir.path()));
        clock.advance(by);
        ASSERT_TRUE(passes.seen(dir.path()));
    }

    test::TempDir dir;
    fs::path file = dir / "watched.txt";
    test::WatchClock clock;
    test::WatchPasses passes;
    CallLog log;
    FileWatcher watcher;  // last: its threads end first
};

// Writes `text` to a new file beside `path` and renames it over `path`, as many editors save.
void rename_save(const fs::path& path, const std::string& text) {
    fs::path tmp = path.string() + ".swp";
    test::write_file(tmp, text);
    fs::rename(tmp, path);
}

struct WatchCase {
    const char* name;
    // Changes the file; `wait` moves the watcher's clock on.
    std::function<void(const fs::path&, const std::function<void(milliseconds)>& wait)> change;
    std::size_t callbacks;
};

TEST_F(FileWatcherTest, WhichChangesCallBack) {
    const WatchCase cases[] = {
        {"a burst of writes",
         [](const fs::path& p, auto&) {
             for (int i = 0; i < 5; ++i) test::write_file(p, "edit " + std::to_string(i));
         },
         1},
        {"two writes 300 ms apart",
         [](const fs::path& p, auto& wait) {
             test::write_file(p, "one");
             wait(milliseconds(300));
             test::write_file(p, "two");
         },
         1},
        {"two writes 500 ms apart",
         [](const fs::path& p, auto& wait) {
             test::write_file(p, "one");
             wait(kQuiet);
             test::write_file(p, "two");
         },
         2},
        {"chmod", [](const fs::path& p, auto&) { ::chmod(p.c_str(), 0600); }, 1},
        {"open and close without writing",
         [](const fs::path& p, auto&) {
             ::close(::open(p.c_str(), O_WRONLY | O_CLOEXEC));
             ::close(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
         },
         0},
        {"a rename-save", [](const fs::path& p, auto&) { rename_save(p, "saved"); }, 1},
        {"deleting the file", [](const fs::path& p, auto&) { fs::remove(p); }, 1},
        {"a sibling file changing", [](const fs::path& p, auto&) { test::write_file(p.string() + ".other", "x"); }, 0},
    };
    std::function<void(milliseconds)> wait_for = [&](milliseconds by) { wait(by); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(file, "original");
        CallLog calls;
        watcher.watch_file("id-1", file.string(), calls.callback());
        c.change(file, wait_for);
        wait(kQuiet);
        wait(kQuiet);  // and nothing more comes later
        EXPECT_EQ(calls.ids(), std::vector<std::string>(c.callbacks, "id-1"));
        watcher.unwatch_file("id-1");
    }
}

TEST_F(FileWatcherTest, CallsBackHalfASecondAfterTheLastChangeOfABurst) {
    watcher.watch_file("id-1", file.string(), log.callback());
    for (int i = 0; i < 4; ++i) {
        test::write_file(file, "edit " + std::to_string(i));
        wait(milliseconds(50));
    }
    test::write_file(file, "last");
    wait(kQuiet - milliseconds(1));
    EXPECT_EQ(log.count(), 0u);
    wait(milliseconds(1));
    EXPECT_EQ(log.count(), 1u);
    wait(kQuiet * 10);
    EXPECT_EQ(log.count(), 1u);
}

TEST_F(FileWatcherTest, FollowsEverySaveOfAnEditorThatRenames) {
    watcher.watch_file("id-1", file.string(), log.callback());
    rename_save(file, "first save");
    wait(kQuiet);
    EXPECT_EQ(log.count(), 1u);
    rename_save(file, "second save");
    wait(kQuiet);
    EXPECT_EQ(log.count(), 2u);
    test::write_file(file, "a plain write after the renames");
    wait(kQuiet);
    wait(kQuiet);
    EXPECT_EQ(log.count(), 3u);
}

TEST_F(FileWatcherTest, UnwatchingBeforeTheQuietPeriodEndsCallsNobody) {
    watcher.watch_file("id-1", file.string(), log.callback());
    EXPECT_TRUE(watcher.is_watching("id-1"));
    test::write_file(file, "changed");
    wait(kQuiet - milliseconds(1));
    watcher.unwatch_file("id-1");  // joins the watch's thread: nothing of it can call any more
    EXPECT_FALSE(watcher.is_watching("id-1"));
    watcher.unwatch_file("id-1");  // again, and an id never watched: nothing happens
    watcher.unwatch_file("never-watched");
    clock.advance(kQuiet);
    test::write_file(file, "changed again");
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(passes.calls("id-1"), 0u);
}

TEST_F(FileWatcherTest, WatchingAnIdAgainReplacesItsCallback) {
    CallLog second;
    watcher.watch_file("id-1", file.string(), log.callback());
    watcher.watch_file("id-1", file.string(), second.callback());
    test::write_file(file, "changed");
    wait(kQuiet);
    wait(kQuiet);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(second.count(), 1u);  // only the second watch's thread is left to call
    watcher.unwatch_file("id-1");
}

// The app's own clock: the hooks only hear of the passes.
TEST(FileWatcher, OnTheSteadyClockCallsBackOnceTheQuietPeriodIsOver) {
    test::TempDir dir;
    fs::path file = dir / "watched.txt";
    test::write_file(file, "original");
    test::WatchPasses passes;
    FileWatcher watcher;
    watcher.set_hooks(passes.hooks());
    CallLog log;
    watcher.watch_file("id-1", file.string(), log.callback());
    auto changed = std::chrono::steady_clock::now();
    test::write_file(file, "changed");
    ASSERT_TRUE(passes.settle(dir.path()));
    EXPECT_EQ(log.count(), 1u);
    EXPECT_GE(std::chrono::steady_clock::now() - changed, kQuiet);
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
