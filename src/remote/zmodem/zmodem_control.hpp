#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "remote/ssh/mailbox.hpp"

namespace k5 {

// Between the page and a terminal's ZMODEM transfer: the page answers where a file goes (or comes from) and
// may cancel; the transfer, on the terminal's output task, reads both. Every call returns at once; the
// answers wake the output task through the channel's signal.
class ZmodemControl {
public:
    explicit ZmodemControl(std::shared_ptr<Signal> wake) : wake_(std::move(wake)) {}

    // Page side. answer(): the path chosen for the question the transfer asked, or none to decline (which
    // cancels it). False when no transfer waits for an answer.
    bool answer(std::optional<std::filesystem::path> path);
    // Stops the running transfer; false when none runs.
    bool cancel();
    // While a transfer runs the terminal's input is not the shell's.
    bool active() const;

    // Output task side.
    void begin();
    void end();
    void ask();  // a question is out: answer() is taken from now on
    // The path answered, once answered; a declined question reads as cancelled().
    std::optional<std::filesystem::path> answered() const;
    bool cancelled() const;

private:
    std::shared_ptr<Signal> wake_;
    mutable std::mutex mu_;
    bool active_ = false;
    bool asked_ = false;
    bool cancelled_ = false;
    std::optional<std::filesystem::path> answer_;
};

}  // namespace k5
