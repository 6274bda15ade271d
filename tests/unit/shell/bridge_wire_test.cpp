/*
 * Tests the bridge's wire format between page and shell. Incoming text is read by
 * `read_page_message` into Call, Upload, Ack or Malformed, and `read_uploaded_call` reads a
 * length-prefixed JSON call whose byte arrays follow as raw bytes. Outgoing answers pack bytes as
 * base64 with their paths through `answer_text`, and `unpack_bytes` restores them. Events carry
 * byte counts in their JSON and the bytes themselves beside it, through `event_entry`,
 * `batch_blob` and `batch_text`. `nesting_depth` caps how deep any of this may nest.
 */
#include "shell/bridge_wire.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/json_decode.hpp"

namespace k5::shell {
namespace {

TEST(BridgeWire, CountsNestingWithoutParsing) {
    struct Case {
        const char* what;
        std::string text;
        int depth;
    };
    const std::vector<Case> cases = {
        {"flat", R"({"a":1})", 1},
        {"brackets inside strings do not count", R"({"a":"[[[{{{"})", 1},
        {"an escaped quote stays in the string", R"({"a":"\"[["})", 1},
        {"arrays in objects", R"({"a":[[1],[2,[3]]]})", 4},
        {"past the limit it stops counting", std::string(100000, '[') + std::string(100000, ']'), kMaxNesting + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nesting_depth(c.text, kMaxNesting), c.depth);
    }
}

// The page's messages: calls (bytes restored from base64), acknowledgements, and what is refused.
TEST(BridgeWire, ReadsThePagesMessages) {
    // `bytes` lists paths to strings inside `args` that hold base64. Here "AAH/" comes back as 0,
    // 1, 255.
    PageMessage call =
        read_page_message(R"({"name":"write_local_file","args":{"path":"/x","content":"AAH/"},"bytes":[["content"]]})");
    ASSERT_EQ(call.kind, PageMessage::Kind::Call);
    EXPECT_EQ(call.name, "write_local_file");
    EXPECT_EQ(decode_json<std::vector<std::uint8_t>>((*call.args)["content"]), (std::vector<std::uint8_t>{0, 1, 255}));
    // Once restored, a field reads as a JSON array of numbers.
    EXPECT_EQ(decode_json<Json>(*call.args), Json::parse(R"({"path":"/x","content":[0,1,255]})"))
        << "a body that takes plain JSON sees the array of numbers";

    // With `raw` set, no `args` are produced.
    PageMessage raw = read_page_message(R"({"name":"x","raw":true})");
    EXPECT_EQ(raw.kind, PageMessage::Kind::Call);
    EXPECT_FALSE(raw.args);

    // The upload token travels in `name`.
    PageMessage upload = read_page_message(R"({"upload":"t-1"})");
    EXPECT_EQ(upload.kind, PageMessage::Kind::Upload);
    EXPECT_EQ(upload.name, "t-1");

    // The malformed entry `["bad"]` is dropped while the valid entries around it are kept, in
    // order.
    PageMessage ack = read_page_message(R"({"ack":[["ssh-output-a",4096],["bad"],["local-shell-output-b",1]]})");
    ASSERT_EQ(ack.kind, PageMessage::Kind::Ack);
    EXPECT_EQ(ack.acks,
              (std::vector<std::pair<std::string, std::size_t>>{{"ssh-output-a", 4096}, {"local-shell-output-b", 1}}));

    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Every refusal gives the generic text except excess depth, which has its own message: 600
    // levels is more than the 512 allowed.
    const std::vector<Case> refused = {
        {"not JSON", "{", "Malformed bridge call"},
        {"no name", R"({"args":{}})", "Malformed bridge call"},
        {"an upload token that is not text", R"({"upload":1})", "Malformed bridge call"},
        {"a lone surrogate", R"({"name":"x","args":{"a":"\ud800"}})", "Malformed bridge call"},
        {"too deep", R"({"name":"x","args":)" + std::string(600, '[') + std::string(600, ']') + "}",
         "The call's arguments are nested more than 512 levels deep"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        PageMessage m = read_page_message(c.text);
        EXPECT_EQ(m.kind, PageMessage::Kind::Malformed);
        EXPECT_EQ(m.error, c.error);
    }
}

// A call sent ahead: its JSON's length, the JSON with byte arrays as their lengths, then their bytes.
TEST(BridgeWire, ReadsCallsSentAheadWithTheirBytesAfterTheJson) {
    // A body is the JSON's byte length in decimal, a newline, the JSON, then the raw bytes.
    auto body = [](const std::string& json, const std::string& tail) {
        return std::to_string(json.size()) + "\n" + json + tail;
    };
    // The tail is 5 bytes. `content:3` takes 0, 10, 255, and `["more",1]` takes the remaining two,
    // "hi" (104, 105), so counts are consumed in the order `bytes` lists them. The é makes the
    // length count bytes, not characters.
    PageMessage call = read_uploaded_call(
        body(R"({"name":"write","args":{"path":"/é","content":3,"more":[0,2]},"bytes":[["content"],["more",1]]})",
             std::string("\x00\n\xff", 3) + "hi"));
    ASSERT_EQ(call.kind, PageMessage::Kind::Call) << call.error;
    EXPECT_EQ(call.name, "write");
    EXPECT_EQ(decode_json<Json>(*call.args), Json::parse(R"({"path":"/é","content":[0,10,255],"more":[0,[104,105]]})"));

    // An empty path refers to `args` itself, so the whole argument becomes the two bytes "ab".
    PageMessage whole = read_uploaded_call(body(R"({"name":"raw_bytes","args":2,"bytes":[[]]})", "ab"));
    ASSERT_EQ(whole.kind, PageMessage::Kind::Call) << whole.error;
    EXPECT_EQ(decode_json<std::vector<std::uint8_t>>(*whole.args), (std::vector<std::uint8_t>{'a', 'b'}));

    struct Case {
        const char* what;
        std::string body;
    };
    const std::string one = R"({"name":"w","args":{"b":2},"bytes":[["b"]]})";
    // `one` asks for 2 bytes. The cases cover a missing length, a non-numeric length, a length
    // longer than the body, 1 or 3 tail bytes, a string where a count belongs, a path with no
    // target, a non-call message and broken JSON, each with the same generic error.
    const std::vector<Case> refused = {
        {"no length", one + "ab"},
        {"a length that is not a number", "1x\n" + one + "ab"},
        {"a length past the body", std::to_string(one.size() + 10) + "\n" + one},
        {"bytes missing", body(one, "a")},
        {"bytes left over", body(one, "abc")},
        {"a byte array that is not a length", body(R"({"name":"w","args":{"b":"ab"},"bytes":[["b"]]})", "ab")},
        {"a path to nothing", body(R"({"name":"w","args":{"b":2},"bytes":[["c"]]})", "ab")},
        {"not a call", body(R"({"upload":"t-1"})", "")},
        {"broken JSON", body(R"({"name":)", "")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        PageMessage m = read_uploaded_call(c.body);
        EXPECT_EQ(m.kind, PageMessage::Kind::Malformed);
        EXPECT_EQ(m.error, "Malformed bridge call");
    }
}

// Answers: binary values and long arrays of bytes travel as base64 with their paths; short or wider
// arrays stay as they are.
TEST(BridgeWire, PacksBytesInAnswers) {
    // Sixtyfour values from 0 to 63, every one a valid byte.
    Json bytes = Json::array();
    for (int i = 0; i < 64; ++i) bytes.push_back(i);
    Json wide = bytes;
    // 256 is not a byte, so `wide` cannot be packed.
    wide.push_back(256);
    Json answer{{"file", Json::binary({104, 105})}, {"list", {bytes, Json::array({1, 2}), wide}}};
    Json wire = Json::parse(answer_text(true, answer));
    // Binary values become base64: "hi" is "aGk=".
    EXPECT_EQ(wire["value"]["file"], "aGk=");
    EXPECT_TRUE(wire["value"]["list"][0].is_string());
    // The short two-element array stays as plain JSON, while the 64-element one above became a
    // string.
    EXPECT_EQ(wire["value"]["list"][1], Json::array({1, 2}));
    EXPECT_EQ(wire["value"]["list"][2], wide);
    // Paths name each packed value, with array indexes written as numbers.
    EXPECT_EQ(wire["bytes"], Json::parse(R"([["file"],["list",0]])"));

    Json value = wire["value"];
    // Restores the packed values in place, using the paths listed in `bytes`.
    unpack_bytes(value, wire["bytes"]);
    EXPECT_EQ(decode_json<Json>(value), decode_json<Json>(answer));

    // An answer that failed carries `ok:false` and the error text, with no `value` or `bytes`.
    EXPECT_EQ(Json::parse(answer_text(false, Json("Session not found"))),
              Json::parse(R"({"ok":false,"error":"Session not found"})"));
}

// Events: byte arrays stand as their lengths, and their bytes go beside the batch's JSON text, in order.
TEST(BridgeWire, CarriesEventsWithTheirBytesBeside) {
    Json bytes = Json::array();
    for (int i = 0; i < 64; ++i) bytes.push_back(i);
    std::vector<EventWire> batch = {
        event_entry("ssh-output-a", Json::binary({'h', 'i', 0, 255}), 4, true),
        event_entry("status", Json{{"state", "up"}, {"list", {bytes, Json::array({1, 2})}}}, 0, false),
        event_entry("local-shell-output-b", "text", 4, true),
    };
    // An entry reads [name, payload, counted, held, byte paths]. The binary payload is replaced by
    // its length, 4, and the empty path means the payload itself.
    EXPECT_EQ(Json::parse(batch[0].json), Json::parse(R"(["ssh-output-a", 4, 4, true, [[]]])"));
    // Inside a payload, the 64-byte array shrinks to its length, 64, at path ["list",0], while the
    // short array stays as it is.
    EXPECT_EQ(Json::parse(batch[1].json),
              Json::parse(R"(["status", {"state": "up", "list": [64, [1, 2]]}, 0, false, [["list", 0]]])"));
    EXPECT_EQ(batch[2].blob, "");

    // The blob joins each entry's bytes in batch order: the four bytes of the first event, then 0
    // to 63 from the second.
    std::string expected_blob = std::string("hi\0\xff", 4);
    for (int i = 0; i < 64; ++i) expected_blob += static_cast<char>(i);
    EXPECT_EQ(batch_blob(batch), expected_blob);

    // One JSON element per event; an empty batch gives "[]".
    EXPECT_EQ(Json::parse(batch_text(batch)).size(), 3u);
    EXPECT_EQ(batch_text({}), "[]");
}

}  // namespace
}  // namespace k5::shell
