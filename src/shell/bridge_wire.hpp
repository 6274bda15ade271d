#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace k5::shell {

// What travels between the page's bridge script and the host, as JSON text both ways. Byte arrays (the
// arrays of numbers the contract uses for bytes) go as base64 strings, listed by their path under "bytes";
// each side turns them back, so neither end ever sees the difference.
//
// Page to host:  {"name", "args", "bytes"} a call; {"name", "raw": true} a call with a raw byte payload;
//                {"upload": token} a call whose message came ahead as a request body (call_uploads.hpp,
//                read_uploaded_call());
//                {"ack": [[event, bytes], ...]} what the page's listeners have consumed of stream events.
// Host to page:  {"ok": true, "value", "bytes"} or {"ok": false, "error"} the answer of a call;
//                a batch of events: JSON text [[name, payload, bytes counted, held, byte paths], ...] whose
//                byte arrays are replaced by their lengths, and beside it those bytes in order: as they
//                are through the page extension (page_transport.hpp), else as one base64 text (decoded
//                once per batch); each listener gets views of them.

// Deeper arguments are refused before they are parsed.
inline constexpr int kMaxNesting = 512;

struct PageMessage {
    enum class Kind { Call, Ack, Upload, Malformed };
    Kind kind = Kind::Malformed;
    std::string name;          // Upload: the token
    std::optional<Json> args;  // nullopt for a raw byte payload
    std::vector<std::pair<std::string, std::size_t>> acks;
    std::string error;  // Malformed: why
};

PageMessage read_page_message(std::string_view text);
// A call sent ahead as a request body (call_uploads.hpp): the length of its JSON in decimal and a newline,
// the call's JSON with each byte array listed under "bytes" replaced by its length, then those bytes in
// order, so no byte is ever turned into text. Anything but a call whose lengths add up is Malformed.
PageMessage read_uploaded_call(std::string_view body);

// The JSON text of a call's answer.
std::string answer_text(bool ok, Json value);

// One event of a batch: its JSON text with byte arrays replaced by their lengths, and those bytes.
struct EventWire {
    std::string json;
    std::string blob;
    std::size_t size() const { return json.size() + blob.size(); }
};
EventWire event_entry(const std::string& name, Json payload, std::size_t counted, bool held);
// The JSON text of a batch of such entries.
std::string batch_text(const std::vector<EventWire>& entries);
// The bytes of a batch of such entries, in order.
std::string batch_blob(const std::vector<EventWire>& entries);

// Replaces byte arrays in `value` (JSON binary values, and arrays of at least 64 integers 0-255) by base64
// strings; answers their paths.
Json pack_bytes(Json& value);
// The reverse for what the page packed: the strings at `paths` become JSON binary values.
void unpack_bytes(Json& value, const Json& paths);

// The deepest nesting of arrays and objects in JSON text, counted without parsing; stops counting past
// `limit`.
int nesting_depth(std::string_view text, int limit);

}  // namespace k5::shell
