/*
 * Seals text fields with the active profile's crypto service and stores them as Base64, and opens
 * them again with fallbacks instead of errors. open_stored sorts a stored value into three
 * outcomes. The optional decrypt turns a cipher failure into none, while the plain one hands back
 * the stored text.
 */
#include "vault/field_crypto.hpp"

#include "core/app_error.hpp"
#include "profile/base64.hpp"

namespace k5::vault {

namespace {

enum class Outcome {
    Plain,     // decrypted
    AsStored,  // not canonical Base64, or no open profile: not a value this profile sealed
    Failed,    // the cipher refused it (no key, short, wrong key, altered, not UTF-8)
};

struct Opened {
    Outcome outcome;
    SecretText plain;
};

Opened open_stored(const ActiveProfile& active, const std::string& stored) {
    auto sealed = base64_decode_canonical(stored);
    // Decoding comes first, so a value that is not canonical Base64 comes back as stored even when
    // no profile is open.
    if (!sealed) return {Outcome::AsStored, {}};
    auto profile = active.try_get();
    if (!profile) return {Outcome::AsStored, {}};
    try {
        return {Outcome::Plain, crypto::decrypt(*profile->crypto_service, *sealed)};
    } catch (const AppError&) {
        return {Outcome::Failed, {}};
    }
}

}  // namespace

std::optional<std::string> encrypt_optional_field(const ActiveProfile& active, std::optional<std::string_view> value) {
    if (!value || value->empty()) return std::nullopt;
    return encrypt_field(active, *value);
}

std::string encrypt_field(const ActiveProfile& active, std::string_view value) {
    auto profile = active.get();
    return base64_encode(crypto::encrypt(*profile->crypto_service, value));
}

std::optional<std::string> decrypt_optional_field(const ActiveProfile& active, std::optional<std::string> stored) {
    if (!stored || stored->empty()) return std::nullopt;
    Opened opened = open_stored(active, *stored);
    switch (opened.outcome) {
        case Outcome::Plain:
            return std::string(opened.plain.view());
        case Outcome::AsStored:
            return stored;
        case Outcome::Failed:
            break;
    }
    return std::nullopt;
}

std::string decrypt_field(const ActiveProfile& active, std::string stored) {
    Opened opened = open_stored(active, stored);
    // Failed and AsStored both fall back to the stored text, which is moved out rather than
    // copied.
    return opened.outcome == Outcome::Plain ? std::string(opened.plain.view()) : std::move(stored);
}

}  // namespace k5::vault
