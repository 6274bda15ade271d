#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/json_decode.hpp"

namespace k5 {

// The arguments of one command call. Every decoding failure becomes the dispatcher's text
// "invalid args `<key>` for command `<name>`: <detail>" and ends the call before its body runs.
class CommandArgs {
public:
    // body: the call's JSON object; nullopt when the page sent a raw byte payload.
    CommandArgs(std::string command, std::optional<Json> body) : command_(std::move(command)), body_(std::move(body)) {}

    template <class T>
    T required(const char* key) const {
        const Json* v = lookup(key);
        if (!v) fail(key, "command " + command_ + " missing required key " + key);
        return decode(key, *v, static_cast<T*>(nullptr));
    }

    // Absent and null both mean none.
    template <class T>
    std::optional<T> optional(const char* key) const {
        const Json* v = lookup(key);
        if (!v || v->is_null()) return std::nullopt;
        return decode(key, *v, static_cast<T*>(nullptr));
    }

    // A file-system path: text that holds no NUL byte, since the system would end the path there and act
    // on a shorter one.
    std::string path(const char* key) const { return checked_path(key, required<std::string>(key)); }
    std::optional<std::string> optional_path(const char* key) const {
        auto p = optional<std::string>(key);
        if (p) checked_path(key, *p);
        return p;
    }
    std::vector<std::string> paths(const char* key) const {
        auto list = required<std::vector<std::string>>(key);
        for (const auto& p : list) checked_path(key, p);
        return list;
    }

    const std::string& command() const { return command_; }

private:
    const Json* lookup(const char* key) const;
    [[noreturn]] void fail(const char* key, const std::string& detail) const {
        throw PlainError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + detail);
    }
    const std::string& checked_path(const char* key, const std::string& p) const {
        if (p.find('\0') != std::string::npos) fail(key, "a path may not contain a NUL byte");
        return p;
    }
    template <class T>
    T decode(const char* key, const Json& v, T*) const {
        try {
            return decode_json<T>(v);
        } catch (const DecodeError& e) {
            fail(key, e.what());
        }
    }

    std::string command_;
    std::optional<Json> body_;
};

}  // namespace k5
