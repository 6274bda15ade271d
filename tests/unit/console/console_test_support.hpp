#pragma once
// A console session's events read back out of a recording sink.
#include <string>
#include <vector>

#include "core/json_decode.hpp"
#include "support/recording_sink.hpp"

namespace k5::test {

// Everything the session's "console-output-{id}" events carried so far.
inline std::string console_output(RecordingSink& sink, const std::string& id) {
    std::string out;
    for (const auto& [name, payload] : sink.events())
        if (name == "console-output-" + id)
            for (std::uint8_t b : decode_json<std::vector<std::uint8_t>>(payload)) out.push_back(char(b));
    return out;
}

// The payload of the session's "console-ended-{id}", null while it has not ended.
inline Json console_ended(RecordingSink& sink, const std::string& id) {
    for (const auto& [name, payload] : sink.events())
        if (name == "console-ended-" + id) return payload;
    return nullptr;
}

}  // namespace k5::test
