// Writes one record of each kind the core sends the page, as the core writes it (its to_json, an event's
// emitter, or the answer of a real command), keyed by the name of its type in ui/src/lib/contract: the input of the
// check that both sides name the same fields. Every optional field is set, and away from its default, so that each key
// the core can send appears.
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "core/file_entry.hpp"
#include "inventory/folder.hpp"
#include "inventory/serial_settings.hpp"
#include "inventory/server.hpp"
#include "inventory/servers_backup_document.hpp"
#include "inventory/session_log_settings.hpp"
#include "local/external_editor.hpp"
#include "local/serial/serial_devices.hpp"
#include "profile/editor_preferences.hpp"
#include "profile/profile_registry.hpp"
#include "remote/foldersync/folder_sync.hpp"
#include "remote/foldersync/sync_runner.hpp"
#include "remote/ftp/ftp_listing.hpp"
#include "remote/insights/insights_records.hpp"
#include "remote/port_forward/port_forward.hpp"
#include "remote/queue/queue_entry.hpp"
#include "remote/queue/queue_store.hpp"
#include "remote/ssh/auth_questions.hpp"
#include "remote/ssh/host_key_questions.hpp"
#include "remote/ssh/host_trust.hpp"
#include "remote/transfer/transfer_progress.hpp"
#include "support/command_harness.hpp"
#include "support/files.hpp"
#include "support/recording_sink.hpp"
#include "vault/vault_kind.hpp"

namespace k5 {
namespace {

// One text reused for every free-text and time field, so each such key carries a non-empty value.
const std::string kText = "text";
// Shared by the exported server and the server record, so both carry a login block with each of
// these options set.
const SshLoginSettings kLogin{.key_path = "/home/ops/.ssh/id_ed25519",
                              .agent_forwarding = true,
                              .x11_forwarding = X11Mode::Untrusted,
                              .keep_alive_interval = 60,
                              .jump_server_id = "s0"};

ExportedServer exported_server() {
    // The auth type is given here as the text "keyFile", while the Server below takes the enum
    // AuthType::KeyFile.
    return {"s1", "web", "web.example", 22, "ops", "keyFile", "ssh", true, "f1", kText, kText, kLogin};
}

Json servers_and_folders() {
    Server server{"s1", "web", "web.example", 22,     "ops", AuthType::KeyFile, "ssh", true,
                  "f1", kText, kText,         kLogin, true};
    // Each byte vector holds one distinct byte, so none of the three is empty.
    ServerBackup backup{exported_server(), std::vector<std::uint8_t>{1}, std::vector<std::uint8_t>{2},
                        std::vector<std::uint8_t>{3}};
    // Each key is a type name of the page's contract, and each value is that record as the core's
    // to_json writes it.
    return {{"Server", to_json(server)},
            {"Folder", to_json(Folder{"f1", "prod", "f0", kText, kText})},
            {"ServerBackup", to_json(backup)},
            {"BackupFile", to_json(BackupFile{"1.0", "1.0", kText, 1, {backup}})},
            {"ImportResult", to_json(ImportResult{true, 1, 1, {"one failed"}})},
            {"SessionLogSettings", to_json(SessionLogSetting{true, "/logs", "{server}.log", true, true, 1024, 5})}};
}

QueueEntry queue_entry() {
    QueueEntry e;
    e.id = "q1";
    e.source = {EndpointKind::Sftp, "s1", "/a.txt"};
    // The local end has an empty server id.
    e.destination = {EndpointKind::Local, "", "/tmp/a.txt"};
    // Failed is paired with an error text and a finish time, so the sample carries those keys as
    // well.
    e.state = QueueState::Failed;
    e.error = "refused";
    e.created_at = kText;
    e.finished_at = kText;
    return e;
}

Json remote_records() {
    SystemInfo info;
    // One interface, so the interface list is not empty.
    info.network_interfaces = {{"eth0", "10.0.0.2", "10.0.0.2/24"}};
    PortForward forward{
        "p1", {"web", "local-to-remote", 8080, "localhost", 80, true, true}, "error", 10, "refused", kText, "s1"};
    // Service and NetworkConnection are written as one-element vectors and the first element is
    // taken. TransferQueueEntry goes through page_json rather than to_json.
    return {{"FileEntry", to_json(FileEntry{"a.txt", "/a.txt", 1, kText, false, "rw-r--r--"})},
            {"FtpFile", to_json(ftp::FtpFile{"a.txt", "/a.txt", 1, false, kText, "rw-r--r--"})},
            {"PortForward", to_json(forward)},
            {"SystemInfo", to_json(info)},
            {"CurrentMetrics", to_json(CurrentMetrics{1.0, {1, 2, 50.0}, {1, 2, 50.0}, 1, 1})},
            {"Service", to_json(std::vector<Service>{{"ssh", "loaded", "active", "running", "OpenSSH"}})[0]},
            {"NetworkConnection", to_json(std::vector<NetworkConnection>{{"tcp", "a:22", "b:1", "ESTAB", "sshd"}})[0]},
            {"TransferQueueEntry", page_json(queue_entry())},
            {"TransferQueueSettings", to_json(QueueSettings{3, {{"s1", 1024}}})}};
}

// A comparison with an entry skipped on one side (its reason) and a file on the other, and its plan.
Json folder_sync_records() {
    Comparison c;
    c.entries.push_back({"a", CompareState::Skipped, false, TreeItem{TreeItem::Kind::Skipped, 0, 0, "a link"},
                         TreeItem{TreeItem::Kind::File, 1, 2, {}}});
    SyncPlan plan;
    // One copy action plus one left-alone entry, so both lists of the plan are non-empty.
    plan.actions.push_back({SyncAction::Op::Copy, true, "b", 1, 2, false});
    plan.left_alone.push_back({"a", "skipped"});
    // FolderCompareResult is put together here from two outputs, under the keys comparison and
    // plan.
    return {{"FolderCompareResult", {{"comparison", to_json(c)}, {"plan", to_json(plan)}}},
            {"SyncOutcome", to_json(SyncOutcome{1, 2, 3, 4})}};
}

Json local_records() {
    return {
        {"ProfileMetadata", to_json(ProfileMetadata{"p1", "Work", kText, "/data/p1.db"})},
        {"EditorPreferences", to_json(EditorPreferences{true, "custom", "edit {file}", true, true})},
        {"ExternalEditorFile", to_json(ExternalEditorFile{"e1", "s1", "/a.txt", "/tmp/a.txt", 1, true, "w1", kText})},
        {"SerialDevice", to_json(SerialDevice{"/dev/ttyUSB0", "FT232R USB UART"})},
        {"SerialSettings",
         to_json(SerialSettings{"/dev/ttyUSB0", 9600, 7, Parity::Even, 2, FlowControl::RtsCts, LineEnding::CrLf})}};
}

// The vault's records come from its commands: each kind's create answers one.
Json vault_records(test::CommandHarness& h) {
    // Pairs each vault kind with its page type name. The last three kinds map to names without the
    // Vault prefix.
    const std::pair<const vault::VaultKind*, const char*> kinds[] = {{&vault::projects, "VaultProject"},
                                                                     {&vault::notes, "VaultNote"},
                                                                     {&vault::credentials, "VaultCredential"},
                                                                     {&vault::ssh_records, "VaultSshRecord"},
                                                                     {&vault::api_keys, "VaultApiKey"},
                                                                     {&vault::commands, "VaultCommand"},
                                                                     {&vault::snippets, "Snippet"},
                                                                     {&vault::layouts, "SavedLayout"},
                                                                     {&vault::sync_pairs, "SyncPair"}};
    Json out = Json::object();
    std::string project_id;
    // Order matters: projects comes first, so project_id is filled before any later kind's
    // projectId field reads it.
    for (const auto& [kind, name] : kinds) {
        Json input = Json::object();
        for (const vault::VaultField& f : kind->fields) {
            // Fields marked RecordOnly are left out of the create input.
            if (f.use == vault::FieldUse::RecordOnly) continue;
            // Each field gets a sample by type: projectId gets the created project's id, flags get
            // true, ports get 22, and everything else gets kText.
            if (std::string_view(f.key) == "projectId")
                input[f.key] = project_id;
            else if (f.type == vault::FieldType::Flag)
                input[f.key] = true;
            else if (f.type == vault::FieldType::Port)
                input[f.key] = 22;
            else
                input[f.key] = kText;
        }
        // The command name is "create_vault_" followed by the kind's singular, and its answer is
        // stored as the sample.
        out[name] = h.ok("create_vault_" + std::string(kind->singular), {{"input", input}});
        // Only the projects answer supplies an id, which is reused by the later kinds.
        if (kind == &vault::projects) project_id = out[name]["id"].get<std::string>();
    }
    return out;
}

// Answers the commands build themselves: imports, credentials, generators.
Json command_answers(test::CommandHarness& h) {
    const auto ssh_config = h.temp() / "ssh_config";
    // Two hosts, with web jumping through gw. The file is read by both ssh_config_hosts and
    // ssh_config_import, and the import takes only the alias gw.
    test::write_file(ssh_config,
                     "Host web\n  HostName web.example\n  User ops\n  Port 2222\n  IdentityFile /k/id\n"
                     "  ProxyJump gw\nHost gw\n  HostName gw.example\n");
    const auto csv = h.temp() / "hosts.csv";
    // A header row and one data row.
    test::write_file(csv, "name,host,port,user,folder,password\ndb,db.example,5432,pg,Data,s3cret\n");
    Json server = {{"name", "kept"},         {"host", "kept.example"}, {"port", 22},          {"username", "ops"},
                   {"authType", "password"}, {"protocol", "ssh"},      {"password", "s3cret"}};
    // A password server is created so that its id can be asked for its credentials.
    std::string server_id = h.ok("create_server", {{"server", server}})["id"].get<std::string>();
    // Every generator option is given, and excludeChars is empty.
    Json password_options = {{"length", 16},       {"uppercase", true},   {"lowercase", true},  {"numbers", true},
                             {"symbols", true},    {"easyToRead", false}, {"easyToSay", false}, {"allCharacters", true},
                             {"excludeChars", ""}, {"minUppercase", 1},   {"minLowercase", 1},  {"minNumbers", 1},
                             {"minSymbols", 1}};
    return {
        {"ServerCredentials", h.ok("get_server_credentials", {{"serverId", server_id}})},
        {"SshConfigHosts", h.ok("ssh_config_hosts", {{"path", ssh_config.string()}})},
        {"ToolImportHosts", h.ok("tool_import_hosts", {{"path", csv.string()}})},
        {"SshConfigImport",
         h.ok("ssh_config_import", {{"path", ssh_config.string()}, {"aliases", {"gw"}}, {"folderId", nullptr}})},
        {"GeneratedPassword", h.ok("password_generate", {{"options", password_options}})},
        {"SshKeyPair", h.ok("ssh_keygen_generate", {{"options", {{"keyType", "ed25519"}, {"comment", "c"}}}})},
    };
}

// The sync's records, from a sync to a folder of its own.
Json sync_answers(test::CommandHarness& h) {
    // The folder backend lives under the harness's temp dir.
    const Json backend = {{"kind", "folder"}, {"folder", (h.temp() / "sync").string()}};
    h.ok("sync_enable", {{"backend", backend}});
    // sync_now runs before sync_status, so the status is read after a sync.
    Json out = {{"ProfileSyncOutcome", h.ok("sync_now")}, {"ProfileSyncStatus", h.ok("sync_status")}};
    // This relies on servers created earlier in profile_answers: command_answers and
    // worker_answers both add one before this runs, so the list and its history are not empty.
    const auto server_id = h.ok("list_servers")[0]["id"].get<std::string>();
    out["ProfileSyncVersion"] = h.ok("sync_history", {{"kind", "servers"}, {"id", server_id}})[0];
    return out;
}

// Event payloads, as the core's emitters write them (questions asked with no time to wait for an answer).
Json event_payloads() {
    // The sink records every event in order. The map below turns event names into type names, and
    // types.at throws for a name not listed.
    test::RecordingSink sink;
    TransferProgress progress(sink, "t1");
    progress(10, 10);
    emit_transfer_complete(sink, "t1", TransferStatus::Failed, "refused");
    HostKeyQuestion question{"s1",       "web", "web.example", 2222, true, {"ssh-ed25519", "AAAA", "SHA256:x", "+--+"},
                             {"ssh-rsa"}};
    // With a 1 ms wait no answer comes in time, so each question records both its own event and
    // its "-ended" event, and both names are in the map.
    HostKeyQuestions(std::chrono::milliseconds(1)).ask(sink, question);
    AuthQuestions(std::chrono::milliseconds(1)).ask(sink, "s1", "web", {"login", "code", {{"Code: ", false}}});
    emit_compare_progress(sink, "c1", "left", {10, 2, 4});
    const std::map<std::string, std::string> types = {{"transfer-progress", "TransferProgress"},
                                                      {"transfer-complete", "TransferComplete"},
                                                      {"ssh-host-key-question", "HostKeyQuestion"},
                                                      {"ssh-host-key-question-ended", "HostKeyQuestionEnded"},
                                                      {"ssh-auth-prompt", "SshAuthPrompt"},
                                                      {"ssh-auth-prompt-ended", "SshAuthPromptEnded"},
                                                      {"folder-compare-progress", "FolderCompareProgress"}};
    Json out = Json::object();
    // A later event with the same name replaces an earlier one.
    for (const auto& [name, payload] : sink.events()) out[types.at(name)] = payload;
    return out;
}

// Polls until `done`, for at most ten seconds.
void wait_for(const std::function<bool()>& done) {
    // 500 polls of 20 ms make ten seconds. On timeout it returns quietly, and the caller keeps the
    // last value it read.
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Worker-K5's records, from a job run on a server it cannot reach (FTP only): the run ends at once, on no network.
Json worker_answers(test::CommandHarness& h) {
    // An FTP server, so the worker's run cannot reach it.
    Json files = {{"name", "files"},        {"host", "files.example"}, {"port", 21},          {"username", "ops"},
                  {"authType", "password"}, {"protocol", "ftp"},       {"password", "s3cret"}};
    const std::string id = h.ok("create_server", {{"server", files}})["id"].get<std::string>();
    // Every request field is filled, and folderIds is an empty array so only the server id selects
    // targets.
    const Json request = {{"targets", {{"serverIds", {id}}, {"folderIds", Json::array()}}},
                          {"kind", "command"},
                          {"text", "uptime"},
                          {"env", {{"LANG", "C"}}},
                          {"sudo", false},
                          {"timeoutSeconds", 5},
                          {"concurrency", 2}};
    // The job is saved with a schedule, then started at once by worker_job_run, which answers with
    // the run's id.
    const Json job = h.ok("worker_job_save", {{"name", "check"}, {"request", request}, {"schedule", "every 5"}});
    const std::string run_id = h.ok("worker_job_run", {{"id", job["id"]}})["runId"].get<std::string>();
    Json run;
    // The assignment inside the lambda keeps the latest status in run, and polling stops once
    // finishedAt is no longer null.
    wait_for([&] { return !(run = h.ok("worker_run_status", {{"runId", run_id}}))["finishedAt"].is_null(); });
    Json history;
    // The history list is polled on its own until it has an entry.
    wait_for([&] { return !(history = h.ok("worker_history_list")).empty(); });
    Json event;
    // The last worker-run event wins.
    for (const auto& [name, payload] : h.sink.events())
        if (name == "worker-run") event = payload;
    // The target and host output samples are each the first entry (index 0) of their answers.
    return {{"WorkerTarget", h.ok("worker_resolve_targets", {{"targets", request["targets"]}})[0]},
            {"WorkerJob", job},
            {"WorkerRun", run},
            {"WorkerHostOutput", h.ok("worker_run_output", {{"runId", run_id}, {"index", 0}})},
            {"WorkerHistoryEntry", history[0]},
            {"WorkerHistoryRun", h.ok("worker_history_get", {{"id", history[0]["id"]}})},
            {"WorkerRunEvent", event}};
}

// Records the core answers from an unlocked profile of their own.
Json profile_answers() {
    // A harness of its own, with a fresh data directory.
    test::CommandHarness h;
    // The profile is created and then authenticated with the same password, so the later commands
    // run on an unlocked profile.
    h.ok("create_profile", {{"displayName", "Samples"}, {"password", "Samples-Pass-7"}, {"migrateLegacy", false}});
    h.ok("authenticate", {{"password", "Samples-Pass-7"}});
    Json out = vault_records(h);
    out.update(command_answers(h));
    out["TransferQueue"] = h.ok("transfer_queue_list");
    // The worker samples come before the sync samples; sync_answers reads the server list that
    // this and command_answers filled.
    out.update(worker_answers(h));
    out.update(sync_answers(h));
    return out;
}

}  // namespace
}  // namespace k5

// Writes the samples to the file named (the core logs to standard output meanwhile).
int main(int argc, char** argv) {
    // Any argument count other than one output path gives the usage text and exit code 2.
    if (argc != 2) {
        std::cerr << "usage: contract_samples OUT.json\n";
        return 2;
    }
    k5::Json samples = k5::Json::object();
    // The parts are merged by key, so a key repeated in a later part would replace the earlier
    // one.
    for (const auto& part : {k5::servers_and_folders(), k5::remote_records(), k5::folder_sync_records(),
                             k5::local_records(), k5::event_payloads(), k5::profile_answers()})
        samples.update(part);
    // Written with two-space indentation and a final newline.
    std::ofstream(argv[1]) << samples.dump(2) << "\n";
}
