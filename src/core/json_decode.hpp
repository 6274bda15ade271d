#pragma once
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "core/json.hpp"
#include "core/secret.hpp"

namespace k5 {

// A value that does not fit its declared type; the message is the JSON reader's text
// ("invalid type: ..., expected ...", "missing field `x`", "invalid length ...").
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "integer `5`", "floating point `22.0`", "string \"x\"", "boolean `true`", "null", "sequence", "map"
std::string describe_json(const Json& v);
[[noreturn]] void throw_invalid_type(const Json& v, const std::string& expected);

template <class T, class = void>
struct JsonDecode;  // specialise for records: static T decode(const Json&)

template <class T>
T decode_json(const Json& v) {
    return JsonDecode<T>::decode(v);
}

// Byte arrays may arrive as JSON binary values (the bridge carries them compactly); whoever takes a value
// as plain JSON sees them as the arrays of numbers they stand for.
Json with_byte_arrays(const Json& v);

template <>
struct JsonDecode<Json> {
    static Json decode(const Json& v) { return with_byte_arrays(v); }
};

template <>
struct JsonDecode<std::string> {
    static std::string decode(const Json& v) {
        if (!v.is_string()) throw_invalid_type(v, "a string");
        return v.get<std::string>();
    }
};

// Read straight from the JSON value's own text, so no unwiped copy is made on the way.
template <>
struct JsonDecode<SecretText> {
    static SecretText decode(const Json& v) {
        if (!v.is_string()) throw_invalid_type(v, "a string");
        return SecretText(v.get_ref<const std::string&>());
    }
};

template <>
struct JsonDecode<bool> {
    static bool decode(const Json& v) {
        if (!v.is_boolean()) throw_invalid_type(v, "a boolean");
        return v.get<bool>();
    }
};

template <>
struct JsonDecode<double> {
    static double decode(const Json& v) {
        if (!v.is_number()) throw_invalid_type(v, "f64");
        return v.get<double>();
    }
};

template <class T>
constexpr const char* integer_name() {
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return "u8";
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return "u64";
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return "i32";
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return "i64";
    else
        return "integer";
}

// Integers refuse fractions and exponents (22.0 is a float to the reader) and values out of range.
template <class T>
struct JsonDecode<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T decode(const Json& v) {
        const std::string expected = integer_name<T>();
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                throw DecodeError("invalid value: integer `" + std::to_string(u) + "`, expected " + expected);
            return static_cast<T>(u);
        }
        if (v.is_number_integer()) {
            auto s = v.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (s < 0 || static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                    throw DecodeError("invalid value: integer `" + std::to_string(s) + "`, expected " + expected);
                return static_cast<T>(s);
            } else {
                if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                    s > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                    throw DecodeError("invalid value: integer `" + std::to_string(s) + "`, expected " + expected);
                return static_cast<T>(s);
            }
        }
        throw_invalid_type(v, expected);
    }
};

template <class T>
struct JsonDecode<std::optional<T>> {
    static std::optional<T> decode(const Json& v) {
        if (v.is_null()) return std::nullopt;
        return decode_json<T>(v);
    }
};

// An object whose every value is a T.
template <class T>
struct JsonDecode<std::map<std::string, T>> {
    static std::map<std::string, T> decode(const Json& v) {
        if (!v.is_object()) throw_invalid_type(v, "a map");
        std::map<std::string, T> out;
        for (const auto& [key, value] : v.items()) out.emplace(key, decode_json<T>(value));
        return out;
    }
};

template <class T>
struct JsonDecode<std::vector<T>> {
    static std::vector<T> decode(const Json& v) {
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            if (v.is_binary()) return std::vector<T>(v.get_binary().begin(), v.get_binary().end());
        } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            if (v.is_binary()) return decode(with_byte_arrays(v));
        }
        if (!v.is_array()) throw_invalid_type(v, "a sequence");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v) out.push_back(decode_json<T>(item));
        return out;
    }
};

// Reads a record's members in declared order, from an object by key or from an array by position.
class RecordReader {
public:
    RecordReader(const Json& v, std::string record_name, std::size_t field_count);
    // The declared count must be the number of fields read: reading more, or fewer by the end of the
    // decoding (no exception in flight), throws std::logic_error, so a field added without its count fails
    // the first test that decodes the record.
    ~RecordReader() noexcept(false);
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    template <class T>
    T required(const char* key) {
        const Json* v = next(key);
        if (!v) throw DecodeError(std::string("missing field `") + key + "`");
        return decode_json<T>(*v);
    }

    template <class T>
    std::optional<T> optional(const char* key) {
        const Json* v = next(key);
        if (!v || v->is_null()) return std::nullopt;
        return decode_json<T>(*v);
    }

private:
    const Json* next(const char* key);
    const Json& value_;
    std::string record_name_;
    std::size_t field_count_;
    bool positional_;
    std::size_t index_ = 0;  // fields read so far
    int exceptions_at_start_;
};

}  // namespace k5
