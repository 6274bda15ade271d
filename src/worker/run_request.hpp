#pragma once
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/json_decode.hpp"

namespace k5::worker {

// Which servers a run is for: chosen ones, whole folders with their sub-folders, and every server whose label
// (its own, else the nearest folder's above it) is one of `labels`, in any case.
struct TargetSelection {
    std::vector<std::string> server_ids;
    std::vector<std::string> folder_ids;
    std::vector<std::string> labels;
    bool empty() const { return server_ids.empty() && folder_ids.empty() && labels.empty(); }
};

enum class PayloadKind { Command, Script };

// What a run does on every host, and how: everything but the sudo password, which is never kept. A job
// stores this record as it is.
struct RunRequest {
    TargetSelection targets;
    PayloadKind kind = PayloadKind::Command;
    std::string text;  // the command line as typed, or the script's text
    std::map<std::string, std::string> env;
    bool sudo = false;
    std::chrono::seconds timeout{0};  // per host, from its connect to its end; 0: none
    std::size_t concurrency = 16;
};

inline constexpr std::size_t kMaxConcurrency = 256;
inline constexpr std::size_t kMaxPayloadBytes = 1u << 20;  // a script; it travels on standard input
// A command travels inside the exec request and becomes one argument of a program on the host, which
// Linux takes up to 128 KiB.
inline constexpr std::size_t kMaxCommandBytes = 64u << 10;
inline constexpr std::size_t kMaxEnvBytes = 32u << 10;
inline constexpr std::chrono::seconds kMaxTimeout{86400};

// Refuses what cannot run (empty text, a script past 1 MiB, a command past 64 KiB, environment values past
// 32 KiB, an environment name that is no shell
// identifier, a value with a NUL byte, concurrency outside 1..256, a time-out over a day) with AppError
// InvalidInput naming it.
void check_request(const RunRequest& request);

Json to_json(const RunRequest& request);

}  // namespace k5::worker

namespace k5 {
template <>
struct JsonDecode<worker::TargetSelection> {
    static worker::TargetSelection decode(const Json& v);
};
template <>
struct JsonDecode<worker::RunRequest> {
    static worker::RunRequest decode(const Json& v);
};
}  // namespace k5
