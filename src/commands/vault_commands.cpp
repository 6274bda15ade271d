#include <utility>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "core/json_decode.hpp"
#include "profile/db/sql_error.hpp"
#include "vault/vault_records.hpp"

namespace k5 {

namespace {

// The `input` of one kind's create and update; its decoding errors name the kind's input record.
template <const vault::VaultKind* Kind>
struct VaultInput {
    vault::InputValues values;
};

}  // namespace

template <const vault::VaultKind* Kind>
struct JsonDecode<VaultInput<Kind>> {
    static VaultInput<Kind> decode(const Json& v) { return {vault::read_input(*Kind, v)}; }
};

namespace {

// The vault answers the SQL layer's own texts, without the Database kind's prefix.
CommandBody with_bare_sql_texts(CommandBody body) {
    return [body = std::move(body)](const CommandArgs& args, CommandContext& ctx) -> Json {
        try {
            return body(args, ctx);
        } catch (const db::SqlError& e) {
            throw PlainError(e.detail());
        }
    };
}

// The five commands of one kind.
template <const vault::VaultKind* Kind>
void add_kind(Dispatcher& d) {
    const std::string singular(Kind->singular);
    const std::string plural(Kind->plural);
    const std::pair<std::string, CommandBody> bodies[] = {
        {"create_vault_" + singular,
         [](const CommandArgs& a, CommandContext& ctx) {
             auto input = a.required<VaultInput<Kind>>("input");
             return vault::create_record(*ctx.state().active_profile, *Kind, input.values);
         }},
        {"update_vault_" + singular,
         [](const CommandArgs& a, CommandContext& ctx) {
             auto id = a.required<std::string>("id");
             auto input = a.required<VaultInput<Kind>>("input");
             return vault::update_record(*ctx.state().active_profile, *Kind, id, input.values);
         }},
        {"list_vault_" + plural,
         [](const CommandArgs& a, CommandContext& ctx) {
             std::optional<std::string> project_id;
             if (Kind->listed_by_project) project_id = a.required<std::string>("projectId");
             return vault::list_records(*ctx.state().active_profile, *Kind, project_id);
         }},
        {"get_vault_" + singular,
         [](const CommandArgs& a, CommandContext& ctx) {
             auto id = a.required<std::string>("id");
             return vault::get_record(*ctx.state().active_profile, *Kind, id);
         }},
        {"delete_vault_" + singular,
         [](const CommandArgs& a, CommandContext& ctx) {
             auto id = a.required<std::string>("id");
             vault::delete_record(*ctx.state().active_profile, *Kind, id);
             return Json();
         }},
    };
    for (const auto& [name, body] : bodies)
        d.add(name, CommandMode::Task, StateAccess::Unlocked, with_bare_sql_texts(body));
}

}  // namespace

void register_vault_commands(Dispatcher& d) {
    add_kind<&vault::projects>(d);
    add_kind<&vault::notes>(d);
    add_kind<&vault::credentials>(d);
    add_kind<&vault::ssh_records>(d);
    add_kind<&vault::api_keys>(d);
    add_kind<&vault::commands>(d);
    add_kind<&vault::snippets>(d);
    add_kind<&vault::layouts>(d);
    add_kind<&vault::sync_pairs>(d);
    // Confirms the master password before a destructive step; the derived key is dropped, the session key
    // stays as it is, and every failure of the check is the answer false.
    d.add("verify_master_password", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        const auto password = a.required<SecretText>("password");
        auto profile = ctx.state().active_profile->get();
        try {
            verify_password_hash(*profile->auth_service, password.view());
            return Json(true);
        } catch (const AppError&) {
            return Json(false);
        }
    });
}

}  // namespace k5
