/*
 * Validates and converts the request that says what runs on which hosts. check_request refuses an
 * unrunnable request before any host is touched; to_json writes the request under the same keys
 * that the two JsonDecode specialisations read back. Decoding fills each absent optional key with
 * the struct's default and leaves bounds to check_request.
 */
#include "worker/run_request.hpp"

#include <algorithm>

#include "core/app_error.hpp"
#include "core/echoed.hpp"

namespace k5::worker {

namespace {

// A name is 1 to 128 ASCII letters, digits or underscores and must not start with a digit: "_A1"
// passes, while "1A" and "MY-VAR" do not.
bool shell_identifier(const std::string& name) {
    if (name.empty() || name.size() > 128 || (name[0] >= '0' && name[0] <= '9')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

void check_request(const RunRequest& request) {
    // Text made only of spaces, tabs and line breaks counts as empty, so "  \n" is refused just
    // like "".
    if (request.text.find_first_not_of(" \t\r\n") == std::string::npos)
        throw AppError::invalid_input(request.kind == PayloadKind::Script ? "The script is empty"
                                                                          : "The command is empty");
    // The 1 MiB bound holds for both kinds; a command then also meets the tighter 64 KiB bound
    // below.
    if (request.text.size() > kMaxPayloadBytes)
        throw AppError::invalid_input("What runs on the hosts may be at most 1 MiB");
    if (request.kind == PayloadKind::Command && request.text.size() > kMaxCommandBytes)
        throw AppError::invalid_input("A command may be at most 64 KiB: run a longer one as a script");
    if (request.kind == PayloadKind::Command && request.text.find('\0') != std::string::npos)
        throw AppError::invalid_input("The command holds a NUL byte");
    // Names and values are summed over all entries, and the 32 KiB total is checked only once
    // every name and value has passed, so a bad name is reported first; "PATH" with a 10-byte
    // value adds 14.
    std::size_t env_bytes = 0;
    for (const auto& [name, value] : request.env) {
        env_bytes += name.size() + value.size();
        if (!shell_identifier(name)) throw AppError::invalid_input("Invalid environment name: " + echoed(name));
        if (value.find('\0') != std::string::npos)
            throw AppError::invalid_input("The value of " + name + " holds a NUL byte");
    }
    if (env_bytes > kMaxEnvBytes) throw AppError::invalid_input("The environment values may be at most 32 KiB");
    if (request.concurrency < 1 || request.concurrency > kMaxConcurrency)
        throw AppError::invalid_input("Concurrency must be from 1 to " + std::to_string(kMaxConcurrency));
    // Zero is accepted and means no time-out.
    if (request.timeout.count() < 0 || request.timeout > kMaxTimeout)
        throw AppError::invalid_input("The time-out per host may be at most a day");
}

Json to_json(const RunRequest& r) {
    return {{"targets",
             {{"serverIds", r.targets.server_ids}, {"folderIds", r.targets.folder_ids}, {"labels", r.targets.labels}}},
            {"kind", r.kind == PayloadKind::Script ? "script" : "command"},
            {"text", r.text},
            {"env", r.env},
            {"sudo", r.sudo},
            {"timeoutSeconds", r.timeout.count()},
            {"concurrency", r.concurrency}};
}

}  // namespace k5::worker

namespace k5 {

worker::TargetSelection JsonDecode<worker::TargetSelection>::decode(const Json& v) {
    RecordReader r(v, "WorkerTargets", 3);
    worker::TargetSelection t;
    t.server_ids = r.optional<std::vector<std::string>>("serverIds").value_or(std::vector<std::string>{});
    t.folder_ids = r.optional<std::vector<std::string>>("folderIds").value_or(std::vector<std::string>{});
    t.labels = r.optional<std::vector<std::string>>("labels").value_or(std::vector<std::string>{});
    return t;
}

// Only "kind" is checked here, and an unknown one is a DecodeError; a missing kind is read as a
// command, with no environment, no sudo, time-out 0 and concurrency 16.
worker::RunRequest JsonDecode<worker::RunRequest>::decode(const Json& v) {
    RecordReader r(v, "WorkerRunRequest", 7);
    worker::RunRequest out;
    out.targets = r.required<worker::TargetSelection>("targets");
    auto kind = r.optional<std::string>("kind").value_or("command");
    if (kind != "command" && kind != "script") throw DecodeError("unknown kind `" + kind + "`");
    out.kind = kind == "script" ? worker::PayloadKind::Script : worker::PayloadKind::Command;
    out.text = r.required<std::string>("text");
    out.env = r.optional<std::map<std::string, std::string>>("env").value_or(std::map<std::string, std::string>{});
    out.sudo = r.optional<bool>("sudo").value_or(false);
    out.timeout = std::chrono::seconds(r.optional<std::int64_t>("timeoutSeconds").value_or(0));
    out.concurrency = r.optional<std::size_t>("concurrency").value_or(16);
    return out;
}

}  // namespace k5
