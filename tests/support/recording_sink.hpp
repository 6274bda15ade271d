#pragma once
// What a command answered and which events it sent, for tests that run commands.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/event_sink.hpp"
#include "core/json.hpp"

namespace k5::test {

class RecordingSink : public EventSink {
public:
    bool emit(const std::string& name, const Json& payload) override {
        {
            std::lock_guard lock(mu_);
            events_.emplace_back(name, payload);
        }
        if (on_emit) on_emit(name, payload);
        return true;
    }
    // Runs on the emitting thread after each event is recorded (a test acting in the middle of a stream);
    // set it before the events it is for can come.
    std::function<void(const std::string&, const Json&)> on_emit;
    std::vector<std::pair<std::string, Json>> events() {
        std::lock_guard lock(mu_);
        return events_;
    }

private:
    std::mutex mu_;
    std::vector<std::pair<std::string, Json>> events_;
};

struct Answer {
    bool ok = false;
    Json value;
    std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

}  // namespace k5::test
