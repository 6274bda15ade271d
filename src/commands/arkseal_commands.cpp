/*
 * Registers the commands that seal a container, open one, and list what opening it would collide
 * with. None of the three needs an open profile. Encryption answers the formatted recovery key,
 * and opening takes the user's per-path conflict choices as a map.
 */
#include "arkseal/open.hpp"
#include "arkseal/recovery_key.hpp"
#include "arkseal/seal.hpp"
#include "commands/commands.hpp"
#include "core/app_error.hpp"

namespace k5 {

namespace {

// {path: "overwrite" | "skip" | "rename"} for the paths the user was asked about.
std::map<std::string, arkseal::ConflictChoice> conflict_choices(const CommandArgs& args) {
    std::map<std::string, arkseal::ConflictChoice> out;
    auto given = args.optional<Json>("conflicts");
    // A missing or null conflicts argument gives no choices.
    if (!given || given->is_null()) return out;
    auto bad = [&] {
        throw PlainError("invalid args `conflicts` for command `" + args.command() +
                         "`: expected {path: \"overwrite\" | \"skip\" | \"rename\"}");
    };
    // Anything other than an object, or any value other than the three words, throws the same
    // error naming the expected shape.
    if (!given->is_object()) bad();
    for (const auto& [path, choice] : given->items()) {
        if (choice == "overwrite")
            out[path] = arkseal::ConflictChoice::Overwrite;
        else if (choice == "skip")
            out[path] = arkseal::ConflictChoice::Skip;
        else if (choice == "rename")
            out[path] = arkseal::ConflictChoice::Rename;
        else
            bad();
    }
    return out;
}

}  // namespace

void register_arkseal_commands(Dispatcher& d) {
    d.add("encrypt_command", CommandMode::Task, StateAccess::None, [](const CommandArgs& args, CommandContext&) {
        arkseal::EncryptOptions options;
        options.paths = args.paths("paths");
        options.output = args.optional_path("output");
        const SecretText key = arkseal::encrypt_container(options);
        // The only answer is the recovery key in its display format.
        return Json(arkseal::format_recovery_key(key.view()).view());
    });
    d.add("decrypt_command", CommandMode::Task, StateAccess::None, [](const CommandArgs& args, CommandContext&) {
        auto container = args.path("container");
        auto output = args.optional_path("output");
        const auto key = args.required<SecretText>("recoveryKey");
        arkseal::decrypt_container(container, output, key.view(), conflict_choices(args));
        return Json();
    });
    d.add("decrypt_conflicts", CommandMode::Task, StateAccess::None, [](const CommandArgs& args, CommandContext&) {
        auto container = args.path("container");
        auto output = args.optional_path("output");
        const auto key = args.required<SecretText>("recoveryKey");
        // The conflicts are found with the same container, output and key that opening will use,
        // so the page can ask about them before calling decrypt_command.
        return Json(arkseal::find_conflicts(container, output, key.view()));
    });
}

}  // namespace k5
