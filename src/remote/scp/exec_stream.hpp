#pragma once
// One command on an exec channel of an SSH connection, read and written as a byte stream: its standard
// output is read here, its standard error gathered beside (at most 64 KiB), its exit status kept.
//
// Every wait for the command gives up after `quiet` without a message ("... no answer within 30 s") and
// ends within 0.1 s of the stop being requested (TransferCancelled). Dropping the stream closes the channel.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "remote/ssh/connection.hpp"

namespace k5 {

// The command line for `sh -c SCRIPT sh ARGS...`, every part single-quoted: the script and the arguments
// are never read as shell text by the remote login shell, and the script takes the arguments as "$1"...
std::string shell_script_line(const std::string& script, const std::vector<std::string>& args);

class ExecStream {
public:
    static constexpr std::chrono::milliseconds kQuiet{30'000};

    // Opens the channel and asks it to run `line`. Throws AppError SSH "Failed to open channel: {}" or
    // "Failed to execute command: {}".
    ExecStream(SshConnection& connection, const std::string& line, std::stop_token stop = {},
               std::chrono::milliseconds quiet = kQuiet);

    // Up to `n` bytes of standard output; 0 once it has ended.
    std::size_t read_some(std::uint8_t* p, std::size_t n);
    // Exactly `n` bytes; false when the output ended first.
    bool read_exact(std::uint8_t* p, std::size_t n);
    // One byte; nullopt once the output has ended.
    std::optional<std::uint8_t> read_byte();
    // Up to and without the next "\n", at most `limit` bytes; nullopt when the output ended first.
    std::optional<std::string> read_line(std::size_t limit);
    // False once the channel has ended. Waits while more than 4 MiB are still unsent.
    bool write(const std::uint8_t* p, std::size_t n);
    bool write(const std::string& text) {
        return write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    void send_eof();
    // Reads on until the channel ends (at most `limit` more bytes of output kept in `rest`); answers the exit
    // status, nullopt when the server sent none.
    std::optional<int> finish(std::string* rest = nullptr, std::size_t limit = 0);
    // What the command wrote to its standard error so far, trimmed.
    std::string errors() const;
    // From now on every wait ends by `limit` after this call: AppError SSH `text` past it.
    void limit_time(std::chrono::milliseconds limit, std::string text);

private:
    // Waits for the next message and files it; false once the channel has ended.
    bool pull();

    std::unique_ptr<SshChannel> channel_;
    std::stop_token stop_;
    std::chrono::milliseconds quiet_;
    std::chrono::steady_clock::time_point end_by_ = std::chrono::steady_clock::time_point::max();
    std::string end_by_text_;
    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::string errors_;
    std::optional<int> exit_status_;
    bool ended_ = false;
};

// What a short command answered.
struct ExecResult {
    std::string out;
    std::string errors;
    std::optional<int> status;
    bool ok() const { return status && *status == 0; }
};

// Runs `line` with no input and gathers at most `limit` bytes of its output; more throws AppError SSH
// "{what}: more than {n} MiB of output".
ExecResult run_exec(SshConnection& connection, const std::string& line, std::size_t limit, const std::string& what,
                    std::stop_token stop = {});

}  // namespace k5
