/*
 * Parses a PHC password-hash string by splitting it after the leading '$' and consuming fields in
 * a fixed order: the algorithm, an optional v= version, optional comma-separated parameters, then
 * an optional salt and hash. Each optional field is recognised by its shape rather than its
 * position, so a salt with no parameters still parses. Anything left over is rejected.
 */
#include "profile/phc_string.hpp"

#include <algorithm>
#include <charconv>

#include "profile/base64.hpp"

namespace k5 {

namespace {

bool all_of(std::string_view s, bool (*ok)(char)) { return std::all_of(s.begin(), s.end(), ok); }
bool ident_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool value_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '+' ||
           c == '.' || c == '-';
}
bool b64_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '+';
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0;;) {
        std::size_t next = s.find(sep, at);
        // Empty pieces are kept, so "a$$b" yields three fields and a trailing '$' yields an empty
        // last field.
        out.push_back(s.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos) return out;
        at = next + 1;
    }
}

}  // namespace

PhcString PhcString::parse(std::string_view text) {
    if (text.empty() || text.front() != '$') throw PhcError("password hash string must begin with '$'");
    std::vector<std::string_view> fields = split(text.substr(1), '$');
    PhcString out;
    std::size_t i = 0;

    // split returns at least one element, so fields[0] exists even for "$"; that empty id is
    // rejected here.
    std::string_view id = fields[i++];
    if (id.empty() || id.size() > 32 || !all_of(id, ident_char)) throw PhcError("invalid algorithm identifier");
    out.algorithm = id;

    // A version is only recognised right after the algorithm. from_chars rejects a sign, a value
    // past uint32 and trailing text such as "19x".
    if (i < fields.size() && fields[i].starts_with("v=")) {
        std::string_view v = fields[i++].substr(2);
        std::uint32_t version = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), version);
        if (v.empty() || ec != std::errc() || end != v.data() + v.size()) throw PhcError("invalid version");
        out.version = version;
    }

    // The salt alphabet has no '=', so a field containing '=' can only be the parameter list.
    if (i < fields.size() && fields[i].find('=') != std::string_view::npos) {
        for (std::string_view item : split(fields[i++], ',')) {
            std::size_t eq = item.find('=');
            if (eq == std::string_view::npos) throw PhcError("invalid parameter");
            std::string_view name = item.substr(0, eq), value = item.substr(eq + 1);
            if (name.empty() || name.size() > 32 || !all_of(name, ident_char) || value.empty() || value.size() > 64 ||
                !all_of(value, value_char))
                throw PhcError("invalid parameter");
            // Names are compared exactly, so "m=1,m=2" fails here, while "M=2" already fails as an
            // invalid parameter because uppercase is not an identifier character.
            if (out.param(name)) throw PhcError("duplicate parameter");
            out.params.emplace_back(name, value);
        }
    }

    if (i < fields.size()) {
        std::string_view salt = fields[i++];
        if (salt.size() < 4 || salt.size() > 64 || !all_of(salt, b64_char)) throw PhcError("invalid salt");
        out.salt = std::string(salt);
    }
    if (i < fields.size()) {
        // The hash must decode to between 10 and 64 bytes; for example, 43 unpadded characters
        // decode to 32 bytes.
        auto hash = base64_decode_unpadded(fields[i++]);
        if (!hash || hash->size() < 10 || hash->size() > 64) throw PhcError("invalid hash output");
        out.hash = std::move(hash);
    }
    if (i < fields.size()) throw PhcError("too many fields");
    return out;
}

const std::string* PhcString::param(std::string_view name) const {
    for (const auto& [n, v] : params)
        if (n == name) return &v;
    return nullptr;
}

}  // namespace k5
