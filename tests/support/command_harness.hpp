#pragma once
// Runs commands through the real dispatcher and state, without a window.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/setup.hpp"
#include "commands/commands.hpp"
#include "core/dispatcher.hpp"
#include "core/runtime.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"

namespace k5::test {

class CommandHarness {
public:
    // A fresh data directory under a temp dir, every command registered.
    CommandHarness() : CommandHarness(std::filesystem::path()) {}
    // An empty path means a fresh directory "data" inside the harness's own temp dir.
    explicit CommandHarness(std::filesystem::path data_dir)
        : runtime_(8), dispatcher_(sink, runtime_), data_dir_(data_dir.empty() ? tmp_ / "data" : std::move(data_dir)) {
        register_all_commands(dispatcher_);
        state = setup_app_state(data_dir_, &sink);
        dispatcher_.set_state(state);
    }

    Answer call(const std::string& name, Json args = Json::object()) {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        Answer answer;
        dispatcher_.invoke(name, std::move(args), [&](bool ok, Json value) {
            std::lock_guard lock(mu);
            answer = {ok, std::move(value)};
            done = true;
            cv.notify_all();
        });
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return done; });
        return answer;
    }
    // The answer of a call that must succeed.
    Json ok(const std::string& name, Json args = Json::object()) {
        Answer a = call(name, std::move(args));
        if (!a.ok) throw std::runtime_error(name + " failed: " + a.error());
        return a.value;
    }
    // The error text of a call that must fail.
    std::string fails(const std::string& name, Json args = Json::object()) {
        Answer a = call(name, std::move(args));
        if (a.ok) throw std::runtime_error(name + " unexpectedly answered " + a.value.dump());
        return a.error();
    }

    Dispatcher& dispatcher() { return dispatcher_; }
    const Runtime& runtime() const { return runtime_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }

    const TempDir& temp() const { return tmp_; }

    RecordingSink sink;
    std::shared_ptr<AppState> state;

private:
    TempDir tmp_;
    Runtime runtime_;
    Dispatcher dispatcher_;
    std::filesystem::path data_dir_;
};

}  // namespace k5::test
