/*
 * Encodes the messages between page and host as JSON text, with byte payloads carried out of line.
 * pack() walks a value, replaces each binary value or long array of byte-sized integers, and lists
 * its path, so answers carry base64 strings and events carry lengths into a separate blob. On the
 * way in, read_message() checks nesting depth before parsing, classifies the message, and fills
 * binary values back in from base64 strings or from a length-prefixed uploaded body.
 */
#include "shell/bridge_wire.hpp"

#include <glib.h>

#include <charconv>
#include <system_error>

#include "shell/gobject_ptr.hpp"

namespace k5::shell {

namespace {

// Arrays shorter than this stay plain JSON numbers, so a short list such as [1, 2, 3] is not taken
// for bytes.
constexpr std::size_t kBytesMin = 64;

std::string base64(const std::uint8_t* data, std::size_t size) {
    GPtr<gchar, g_free> text(g_base64_encode(data, size));
    return text.get();
}

// Every element must be an integer in 0..255; a single float, negative value or 256 rejects the
// whole array.
bool is_byte_array(const Json& v) {
    if (!v.is_array() || v.size() < kBytesMin) return false;
    for (const Json& item : v) {
        if (item.is_number_unsigned()) {
            if (item.get<std::uint64_t>() > 255) return false;
        } else if (item.is_number_integer()) {
            auto n = item.get<std::int64_t>();
            if (n < 0 || n > 255) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Replaces each byte array under `v` by what `take` makes of its bytes, listing its path.
template <typename Take>
void pack(Json& v, Json& path, Json& paths, const Take& take) {
    if (v.is_binary()) {
        v = take(v.get_binary().data(), v.get_binary().size());
        paths.push_back(path);
    } else if (is_byte_array(v)) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(v.size());
        for (const Json& item : v) bytes.push_back(item.get<std::uint8_t>());
        v = take(bytes.data(), bytes.size());
        paths.push_back(path);
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            // path works as one stack: each index or key is pushed before descending and popped
            // after, so a byte run at value.files[2].data is listed as ["files", 2, "data"].
            path.push_back(i);
            pack(v[i], path, paths, take);
            path.erase(path.size() - 1);
        }
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            path.push_back(it.key());
            pack(it.value(), path, paths, take);
            path.erase(path.size() - 1);
        }
    }
}

// Follows object keys and array indices in turn; a key on an array, an index on an object, a
// missing key or an index past the end all give nullptr.
Json* at_path(Json& root, const Json& path) {
    Json* node = &root;
    for (const Json& step : path) {
        if (step.is_string() && node->is_object()) {
            auto it = node->find(step.get<std::string>());
            if (it == node->end()) return nullptr;
            node = &*it;
        } else if (step.is_number_unsigned() && node->is_array() && step.get<std::size_t>() < node->size()) {
            node = &(*node)[step.get<std::size_t>()];
        } else {
            return nullptr;
        }
    }
    return node;
}

}  // namespace

// Counts bracket depth outside strings; a backslash inside a string skips the next character so
// that an escaped quote does not end it. Returns as soon as the limit is passed, so "[[[" with
// limit 2 gives 3.
int nesting_depth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

Json pack_bytes(Json& value) {
    Json paths = Json::array();
    Json path = Json::array();
    pack(value, path, paths, [](const std::uint8_t* data, std::size_t size) { return Json(base64(data, size)); });
    return paths;
}

void unpack_bytes(Json& value, const Json& paths) {
    // Paths that are not arrays, do not resolve, or land on a non-string are skipped rather than
    // reported.
    if (!paths.is_array()) return;
    for (const Json& path : paths) {
        if (!path.is_array()) continue;
        Json* node = at_path(value, path);
        if (!node || !node->is_string()) continue;
        gsize size = 0;
        GPtr<guchar, g_free> bytes(g_base64_decode(node->get_ref<const std::string&>().c_str(), &size));
        *node = Json::binary(std::vector<std::uint8_t>(bytes.get(), bytes.get() + size));
    }
}

namespace {

// A call's message; `fill` turns the byte arrays listed under "bytes" back into JSON binary values, and
// answers false when they do not add up.
template <typename Fill>
PageMessage read_message(std::string_view text, const Fill& fill) {
    PageMessage m;
    // Depth is measured on the raw text, so the parser never sees nesting deeper than kMaxNesting.
    if (nesting_depth(text, kMaxNesting) > kMaxNesting) {
        m.error = "The call's arguments are nested more than " + std::to_string(kMaxNesting) + " levels deep";
        return m;
    }
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object()) {
        m.error = "Malformed bridge call";
        return m;
    }
    // Keys are tried in the order upload, ack, name, so a message holding both "upload" and "name"
    // is an upload.
    if (auto upload = message.find("upload"); upload != message.end()) {
        if (!upload->is_string()) {
            m.error = "Malformed bridge call";
            return m;
        }
        m.kind = PageMessage::Kind::Upload;
        m.name = upload->get<std::string>();
        return m;
    }
    if (auto ack = message.find("ack"); ack != message.end()) {
        if (!ack->is_array()) {
            m.error = "Malformed bridge call";
            return m;
        }
        // Ack entries that are not a [string, unsigned] pair are dropped; the rest of the list
        // still counts.
        for (const Json& item : *ack)
            if (item.is_array() && item.size() == 2 && item[0].is_string() && item[1].is_number_unsigned())
                m.acks.emplace_back(item[0].get<std::string>(), item[1].get<std::size_t>());
        m.kind = PageMessage::Kind::Ack;
        return m;
    }
    auto name = message.find("name");
    if (name == message.end() || !name->is_string()) {
        m.error = "Malformed bridge call";
        return m;
    }
    m.kind = PageMessage::Kind::Call;
    m.name = name->get<std::string>();
    if (auto raw = message.find("raw"); raw != message.end() && *raw == true) return m;
    m.args = Json::object();
    if (auto args = message.find("args"); args != message.end()) m.args = std::move(*args);
    auto bytes = message.find("bytes");
    // A missing "bytes" key is passed as an empty list; when fill fails, the name and args are
    // dropped as well and only the error remains.
    if (!fill(*m.args, bytes == message.end() ? Json::array() : *bytes)) {
        m = PageMessage{};
        m.error = "Malformed bridge call";
    }
    return m;
}

}  // namespace

PageMessage read_page_message(std::string_view text) {
    return read_message(text, [](Json& args, const Json& paths) {
        unpack_bytes(args, paths);
        return true;
    });
}

PageMessage read_uploaded_call(std::string_view body) {
    PageMessage malformed;
    malformed.error = "Malformed bridge call";
    std::size_t newline = body.find('\n');
    std::size_t length = 0;
    // The body starts with the JSON's length in decimal and a newline, as in "12\n" followed by 12
    // bytes of JSON and then the raw bytes; a missing, empty or over-20-character length is
    // refused.
    if (newline == std::string_view::npos || newline == 0 || newline > 20) return malformed;
    auto [end, ec] = std::from_chars(body.data(), body.data() + newline, length);
    // from_chars must consume every character before the newline, a length too large for size_t
    // fails, and the length must fit in what follows.
    if (ec != std::errc() || end != body.data() + newline || length > body.size() - newline - 1) return malformed;
    std::string_view tail = body.substr(newline + 1 + length);
    PageMessage m = read_message(body.substr(newline + 1, length), [&](Json& args, const Json& paths) {
        if (!paths.is_array()) return false;
        for (const Json& path : paths) {
            Json* node = path.is_array() ? at_path(args, path) : nullptr;
            // Each listed path must hold a byte count, and counts take bytes from the tail in path
            // order: counts 3 and 5 over an 8-byte tail take bytes 0..2, then 3..7.
            if (!node || !node->is_number_unsigned() || node->get<std::uint64_t>() > tail.size()) return false;
            auto size = static_cast<std::size_t>(node->get<std::uint64_t>());
            auto* data = reinterpret_cast<const std::uint8_t*>(tail.data());
            *node = Json::binary(std::vector<std::uint8_t>(data, data + size));
            tail.remove_prefix(size);
        }
        // The counts must use up the tail exactly; leftover bytes make the call malformed.
        return tail.empty();
    });
    // Only calls may be uploaded, so an upload or ack message arriving here is refused too.
    return m.kind == PageMessage::Kind::Call ? m : malformed;
}

std::string answer_text(bool ok, Json value) {
    // On failure a string error is sent as it is and any other value as its JSON text, so "error"
    // is always a string.
    if (!ok) return json_text(Json{{"ok", false}, {"error", value.is_string() ? value : Json(json_text(value))}});
    Json bytes = pack_bytes(value);
    Json envelope{{"ok", true}, {"value", std::move(value)}};
    if (!bytes.empty()) envelope["bytes"] = std::move(bytes);
    return json_text(envelope);
}

EventWire event_entry(const std::string& name, Json payload, std::size_t counted, bool held) {
    EventWire wire;
    Json paths = Json::array();
    Json path = Json::array();
    // Event byte runs are appended to the entry's blob in the order pack meets them and are
    // replaced by their lengths, so the listed paths and lengths, taken in order, locate each run
    // in the blob.
    pack(payload, path, paths, [&](const std::uint8_t* data, std::size_t size) {
        wire.blob.append(reinterpret_cast<const char*>(data), size);
        return Json(size);
    });
    wire.json = json_text(Json::array({name, std::move(payload), counted, held, std::move(paths)}));
    return wire;
}

std::string batch_text(const std::vector<EventWire>& entries) {
    std::size_t size = 2 + entries.size();
    for (const auto& e : entries) size += e.json.size();
    std::string text;
    text.reserve(size);
    text += '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) text += ',';
        text += entries[i].json;
    }
    text += ']';
    return text;
}

std::string batch_blob(const std::vector<EventWire>& entries) {
    std::size_t size = 0;
    for (const auto& e : entries) size += e.blob.size();
    std::string blob;
    blob.reserve(size);
    for (const auto& e : entries) blob += e.blob;
    return blob;
}

}  // namespace k5::shell
