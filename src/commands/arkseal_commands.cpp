#include "arkseal/open.hpp"
#include "arkseal/recovery_key.hpp"
#include "arkseal/seal.hpp"
#include "commands/commands.hpp"

namespace k5 {

void register_arkseal_commands(Dispatcher& d) {
    d.add({"encrypt_command", CommandMode::Task, [](const CommandArgs& args, CommandContext&) {
               arkseal::EncryptOptions options;
               options.paths = args.paths("paths");
               options.output = args.optional_path("output");
               std::string key = arkseal::encrypt_container(options);
               Json answer(arkseal::format_recovery_key(key));
               arkseal::wipe_text(key);
               return answer;
           }, false});
    d.add({"decrypt_command", CommandMode::Task, [](const CommandArgs& args, CommandContext&) {
               auto container = args.path("container");
               auto output = args.optional_path("output");
               auto key = args.required<std::string>("recoveryKey");
               arkseal::decrypt_container(container, output, key);
               arkseal::wipe_text(key);
               return Json();
           }, false});
}

}  // namespace k5
