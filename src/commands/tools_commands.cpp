/*
 * Registers three commands that decode their options from JSON, call the password, SSH-key or URL
 * helpers, and shape each result as the page's JSON answer; the two decoders turn the page's
 * camelCase records into the option structs those helpers take.
 */
#include "commands/commands.hpp"
#include "core/json_decode.hpp"
#include "tools/link_opener.hpp"
#include "tools/password_gen.hpp"
#include "tools/ssh_key_generator.hpp"

namespace k5 {

template <>
struct JsonDecode<PasswordOptions> {
    static PasswordOptions decode(const Json& v) {
        // 13 is the number of keys read below, each one through required(), so the page must send
        // the full record.
        RecordReader r(v, "PasswordOptions", 13);
        PasswordOptions o;
        o.length = r.required<std::uint64_t>("length");
        o.uppercase = r.required<bool>("uppercase");
        o.lowercase = r.required<bool>("lowercase");
        o.numbers = r.required<bool>("numbers");
        o.symbols = r.required<bool>("symbols");
        o.easy_to_read = r.required<bool>("easyToRead");
        o.easy_to_say = r.required<bool>("easyToSay");
        o.all_characters = r.required<bool>("allCharacters");
        o.exclude_chars = r.required<std::string>("excludeChars");
        o.min_uppercase = r.required<std::uint64_t>("minUppercase");
        o.min_lowercase = r.required<std::uint64_t>("minLowercase");
        o.min_numbers = r.required<std::uint64_t>("minNumbers");
        o.min_symbols = r.required<std::uint64_t>("minSymbols");
        return o;
    }
};

template <>
struct JsonDecode<SSHKeyGenOptions> {
    static SSHKeyGenOptions decode(const Json& v) {
        // 4 is the number of keys read; only keyType goes through required(), the other three
        // through optional().
        RecordReader r(v, "SSHKeyGenOptions", 4);
        SSHKeyGenOptions o;
        o.key_type = r.required<std::string>("keyType");
        o.key_size = r.optional<std::uint32_t>("keySize");
        o.comment = r.optional<std::string>("comment");
        o.passphrase = r.optional<SecretText>("passphrase");
        return o;
    }
};

void register_tools_commands(Dispatcher& d) {
    d.add("password_generate", CommandMode::Inline, StateAccess::None, [](const CommandArgs& args, CommandContext&) {
        GeneratedPassword p = generate_password(args.required<PasswordOptions>("options"));
        return Json{{"password", p.password.view()}, {"strength", p.strength}, {"entropy", p.entropy}};
    });
    d.add("ssh_keygen_generate", CommandMode::Inline, StateAccess::None, [](const CommandArgs& args, CommandContext&) {
        SSHKeyPair k = generate_ssh_key(args.required<SSHKeyGenOptions>("options"));
        // keySize and comment go out as null when the pair has none, so the page always sees all
        // six keys.
        return Json{{"privateKey", k.private_key.view()}, {"publicKey", k.public_key},
                    {"fingerprint", k.fingerprint},       {"keyType", k.key_type},
                    {"keySize", or_null(k.key_size)},     {"comment", or_null(k.comment)}};
    });
    d.add("open_url", CommandMode::Task, StateAccess::None, [](const CommandArgs& args, CommandContext&) {
        open_url(args.required<std::string>("url"));
        // Opening the link has nothing to answer, so the result is a null JSON value.
        return Json();
    });
}

}  // namespace k5
