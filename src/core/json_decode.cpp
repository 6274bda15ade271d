/*
 * Supports decoding JSON: it describes values for error messages, expands binary values into
 * number arrays, and implements RecordReader. The reader's constructor checks the value's shape
 * and length. Each required() or optional() call advances next() by one field, by position for
 * arrays and by key for objects. The destructor then checks that the declared field count was read
 * exactly, unless an exception raised during decoding is already unwinding.
 */
#include "core/json_decode.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "core/echoed.hpp"

namespace k5 {

std::string describe_json(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case Json::value_t::number_float: {
            double d = v.get<double>();
            char buf[64];
            // Whole floats below 1e16 print with one decimal, so 22 reads "22.0" and is visibly a
            // float. Others use %.17g: for example, 0.1 gives "0.10000000000000001".
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e16)
                std::snprintf(buf, sizeof buf, "%.1f", d);
            else
                std::snprintf(buf, sizeof buf, "%.17g", d);
            return std::string("floating point `") + buf + "`";
        }
        case Json::value_t::string:
            // Shortens the text with echoed() before quoting, then dumps it as JSON, so quotes and
            // control characters come out escaped.
            return "string " + Json(echoed(v.get<std::string>())).dump();
        case Json::value_t::array:
        // A binary value stands for a byte array, so it is named like one.
        case Json::value_t::binary:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

Json with_byte_arrays(const Json& v) {
    switch (v.type()) {
        case Json::value_t::binary: {
            Json out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            items.reserve(v.get_binary().size());
            // Each byte becomes an unsigned integer element: binary bytes 1 and 255 become
            // [1,255].
            for (std::uint8_t b : v.get_binary()) items.emplace_back(b);
            return out;
        }
        case Json::value_t::array: {
            Json out = Json::array();
            for (const auto& item : v) out.push_back(with_byte_arrays(item));
            return out;
        }
        case Json::value_t::object: {
            Json out = Json::object();
            // Rebuilds objects key by key in their existing order, converting binary values nested
            // at any depth.
            for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = with_byte_arrays(it.value());
            return out;
        }
        default:
            return v;
    }
}

void throw_invalid_type(const Json& v, const std::string& expected) {
    throw DecodeError("invalid type: " + describe_json(v) + ", expected " + expected);
}

RecordReader::RecordReader(const Json& v, std::string record_name, std::size_t field_count)
    : value_(v),
      record_name_(std::move(record_name)),
      field_count_(field_count),
      positional_(v.is_array()),
      exceptions_at_start_(std::uncaught_exceptions()) {
    if (positional_) {
        // Arrays must hold exactly field_count elements. Objects may carry extra keys, because
        // next() only looks up the keys it is asked for.
        if (v.size() < field_count)
            throw DecodeError("invalid length " + std::to_string(v.size()) + ", expected struct " + record_name_ +
                              " with " + std::to_string(field_count) + " elements");
        if (v.size() > field_count)
            throw DecodeError("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    } else if (!v.is_object()) {
        throw_invalid_type(v, "struct " + record_name_);
    }
}

RecordReader::~RecordReader() noexcept(false) {
    // A throw during unwinding would call std::terminate, so the count check is skipped while a
    // decode error propagates.
    if (index_ != field_count_ && std::uncaught_exceptions() == exceptions_at_start_)
        throw std::logic_error(record_name_ + " declares " + std::to_string(field_count_) + " fields but reads " +
                               std::to_string(index_));
}

const Json* RecordReader::next(const char* key) {
    if (index_ == field_count_)
        throw std::logic_error(record_name_ + " declares " + std::to_string(field_count_) + " fields but reads more");
    // In positional mode the key is ignored; index_ advances in both modes so the count check
    // works the same way.
    if (positional_) return &value_[index_++];
    ++index_;
    auto it = value_.find(key);
    // A missing key yields null: required() turns it into "missing field", and optional() into
    // nullopt.
    return it == value_.end() ? nullptr : &*it;
}

}  // namespace k5
