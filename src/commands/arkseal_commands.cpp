#include "arkseal/open.hpp"
#include "arkseal/recovery_key.hpp"
#include "arkseal/seal.hpp"
#include "commands/commands.hpp"

namespace k5 {

void register_arkseal_commands(Dispatcher& d) {
    d.add("encrypt_command", CommandMode::Task, StateAccess::None, [](const CommandArgs& args, CommandContext&) {
        arkseal::EncryptOptions options;
        options.paths = args.paths("paths");
        options.output = args.optional_path("output");
        const SecretText key = arkseal::encrypt_container(options);
        return Json(arkseal::format_recovery_key(key.view()).view());
    });
    d.add("decrypt_command", CommandMode::Task, StateAccess::None, [](const CommandArgs& args, CommandContext&) {
        auto container = args.path("container");
        auto output = args.optional_path("output");
        const auto key = args.required<SecretText>("recoveryKey");
        arkseal::decrypt_container(container, output, key.view());
        return Json();
    });
}

}  // namespace k5
