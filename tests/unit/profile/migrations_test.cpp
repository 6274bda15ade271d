#include "profile/db/migrations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "profile/profile_database.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

using db::Row;

// "name TYPE [NOT NULL] [DEFAULT x] [PK]" per column, in table order.
std::vector<std::string> columns_of(db::Pool& pool, const std::string& table) {
    std::vector<std::string> out;
    // "notnull" is quoted because it is an SQL keyword; the table name is bound as a parameter.
    for (const Row& r : pool.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", table)) {
        std::string c = r.get<std::string>("name") + " " + r.get<std::string>("type");
        // notnull is 0 or 1.
        if (r.get<bool>("notnull")) c += " NOT NULL";
        // dflt_value is the default's SQL text, or NULL when there is none; quotes stay, so a text
        // default reads as DEFAULT 'ssh'.
        if (auto d = r.get<std::optional<std::string>>("dflt_value")) c += " DEFAULT " + *d;
        // pk is the column's place in the primary key, 0 when not in it. Any nonzero place reads
        // as true, so every member of a composite key shows PK.
        if (r.get<bool>("pk")) c += " PK";
        out.push_back(c);
    }
    return out;
}

// "from -> table(to) ON DELETE action" per foreign key.
std::vector<std::string> foreign_keys_of(db::Pool& pool, const std::string& table) {
    // "from", "table" and "to" are keywords and must be quoted. Each foreign key column gives one
    // string.
    std::vector<std::string> out;
    for (const Row& r :
         pool.query("SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?)", table))
        out.push_back(r.get<std::string>("from") + " -> " + r.get<std::string>("table") + "(" +
                      r.get<std::string>("to") + ") ON DELETE " + r.get<std::string>("on_delete"));
    return out;
}

// The expected columns of every table a fresh profile has, leaving out sqlite_ internals and
// _migrations. A migration that adds a table or column must be reflected here, or
// FreshFileGetsTheWholeSchema fails. std::map keeps tables sorted by name, so the order in which
// the query lists them does not matter; columns stay in table order.
const std::map<std::string, std::vector<std::string>> kColumns = {
    {"users",
     {"id INTEGER PK", "password_hash TEXT NOT NULL", "salt BLOB NOT NULL",
      "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"sync_settings",
     {"id INTEGER PK", "enabled BOOLEAN NOT NULL DEFAULT 0", "capture BOOLEAN NOT NULL DEFAULT 0", "device_id TEXT",
      "backend TEXT", "encrypted_backend_secret BLOB", "encrypted_sync_key BLOB",
      "since_snapshot INTEGER NOT NULL DEFAULT 0", "last_synced_at TEXT", "last_error TEXT"}},
    {"sync_outbox", {"kind TEXT NOT NULL PK", "record_id TEXT NOT NULL PK"}},
    {"sync_versions",
     {"kind TEXT NOT NULL PK", "record_id TEXT NOT NULL PK", "wall INTEGER NOT NULL PK", "counter INTEGER NOT NULL PK",
      "device TEXT NOT NULL PK", "deleted BOOLEAN NOT NULL", "encrypted_version BLOB NOT NULL"}},
    {"sync_progress",
     {"device TEXT PK", "seq INTEGER NOT NULL", "wall INTEGER NOT NULL", "counter INTEGER NOT NULL", "ahead TEXT"}},
    {"trusted_host_keys",
     {"id TEXT PK", "host TEXT NOT NULL", "port INTEGER NOT NULL", "key_type TEXT NOT NULL", "key_base64 TEXT NOT NULL",
      "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP", "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"profile_preferences",
     {"id TEXT PK", "value TEXT NOT NULL", "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"sync_objects",
     {"name TEXT PK", "state TEXT NOT NULL", "position INTEGER NOT NULL DEFAULT 0", "encrypted_batch BLOB"}},
    {"folders",
     {"id TEXT PK", "name TEXT NOT NULL", "parent_id TEXT", "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP", "color TEXT", "label TEXT", "terminal_scheme TEXT"}},
    {"servers",
     {"id TEXT PK",
      "name TEXT NOT NULL",
      "host TEXT NOT NULL",
      "port INTEGER NOT NULL",
      "username TEXT NOT NULL",
      "auth_type TEXT NOT NULL",
      "encrypted_password BLOB",
      "encrypted_private_key BLOB",
      "folder_id TEXT",
      "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP",
      "protocol TEXT NOT NULL DEFAULT 'ssh'",
      "use_passive_mode INTEGER DEFAULT 1",
      "key_path TEXT",
      "encrypted_key_passphrase BLOB",
      "agent_forwarding INTEGER NOT NULL DEFAULT 0",
      "keep_alive_interval INTEGER NOT NULL DEFAULT 30",
      "jump_server_id TEXT",
      "x11_forwarding TEXT NOT NULL DEFAULT 'off'",
      "color TEXT",
      "label TEXT",
      "terminal_scheme TEXT",
      "serial_settings TEXT"}},
    {"external_editor_files",
     {"id TEXT PK", "session_id TEXT NOT NULL", "remote_path TEXT NOT NULL", "local_temp_path TEXT NOT NULL",
      "last_modified INTEGER NOT NULL", "is_synced BOOLEAN NOT NULL DEFAULT 1", "workspace_id TEXT NOT NULL",
      "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"editor_preferences",
     {"id INTEGER PK", "enabled BOOLEAN NOT NULL DEFAULT 1", "editor_type TEXT NOT NULL DEFAULT 'vscode'",
      "custom_command TEXT", "auto_sync BOOLEAN NOT NULL DEFAULT 1", "cleanup_on_close BOOLEAN NOT NULL DEFAULT 1"}},
    {"port_forwards",
     {"id TEXT PK", "server_id TEXT NOT NULL", "name TEXT NOT NULL", "type TEXT NOT NULL",
      "local_port INTEGER NOT NULL", "remote_host TEXT NOT NULL", "remote_port INTEGER NOT NULL",
      "auto_start BOOLEAN NOT NULL DEFAULT 0", "auto_reconnect BOOLEAN NOT NULL DEFAULT 0",
      "created_at TEXT NOT NULL"}},
    {"snippets",
     {"id TEXT PK", "name TEXT NOT NULL", "body TEXT NOT NULL", "description TEXT",
      "run_at_once BOOLEAN NOT NULL DEFAULT 0", "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"session_log_settings",
     {"server_id TEXT PK", "enabled BOOLEAN NOT NULL DEFAULT 0", "folder TEXT NOT NULL", "name_template TEXT NOT NULL",
      "raw BOOLEAN NOT NULL DEFAULT 0", "timestamps BOOLEAN NOT NULL DEFAULT 0", "max_bytes INTEGER NOT NULL DEFAULT 0",
      "keep_files INTEGER NOT NULL DEFAULT 5"}},
    {"saved_layouts",
     {"id TEXT PK", "name TEXT NOT NULL", "layout TEXT NOT NULL", "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"transfer_queue",
     {"id TEXT PK", "position INTEGER NOT NULL", "state TEXT NOT NULL", "record TEXT NOT NULL",
      "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"transfer_settings",
     {"server_id TEXT PK", "max_running INTEGER NOT NULL DEFAULT 0", "bytes_per_second INTEGER NOT NULL DEFAULT 0"}},
    {"sync_pairs",
     {"id TEXT PK", "name TEXT NOT NULL", "pair TEXT NOT NULL", "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"worker_jobs",
     {"id TEXT PK", "name TEXT NOT NULL", "request BLOB NOT NULL", "schedule TEXT", "last_run_at INTEGER",
      "missed_runs INTEGER NOT NULL DEFAULT 0", "last_missed_at INTEGER",
      "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP", "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP",
      "enabled INTEGER NOT NULL DEFAULT 1"}},
    {"worker_history",
     {"id TEXT PK", "job_id TEXT", "label TEXT NOT NULL", "started_at INTEGER NOT NULL", "finished_at INTEGER NOT NULL",
      "summary TEXT NOT NULL", "record BLOB NOT NULL", "size INTEGER NOT NULL"}},
    {"worker_settings", {"id INTEGER PK", "history_limit_mib INTEGER NOT NULL DEFAULT 64"}},
    {"command_history", {"id INTEGER PK", "server_id TEXT NOT NULL", "command BLOB NOT NULL"}},
    {"command_history_settings",
     {"id INTEGER PK", "enabled BOOLEAN NOT NULL DEFAULT 0", "per_server INTEGER NOT NULL DEFAULT 500"}},
    {"vault_projects",
     {"id TEXT PK", "name TEXT NOT NULL", "description TEXT", "icon TEXT", "color TEXT",
      "archived BOOLEAN NOT NULL DEFAULT 0", "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"vault_notes",
     {"id TEXT PK", "project_id TEXT NOT NULL", "title TEXT NOT NULL", "content TEXT",
      "pinned BOOLEAN NOT NULL DEFAULT 0", "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"vault_credentials",
     {"id TEXT PK", "project_id TEXT NOT NULL", "name TEXT NOT NULL", "username TEXT", "password TEXT", "url TEXT",
      "notes TEXT", "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"vault_ssh_records",
     {"id TEXT PK", "project_id TEXT NOT NULL", "name TEXT NOT NULL", "host TEXT NOT NULL",
      "port INTEGER NOT NULL DEFAULT 22", "username TEXT NOT NULL", "auth_type TEXT NOT NULL DEFAULT 'password'",
      "password TEXT", "private_key TEXT", "notes TEXT", "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"vault_api_keys",
     {"id TEXT PK", "project_id TEXT NOT NULL", "name TEXT NOT NULL", "key_value TEXT NOT NULL", "notes TEXT",
      "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP", "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
    {"vault_commands",
     {"id TEXT PK", "project_id TEXT NOT NULL", "name TEXT NOT NULL", "command TEXT NOT NULL", "description TEXT",
      "shell_type TEXT", "os_type TEXT", "risk_level TEXT", "tags TEXT",
      "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP", "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"}},
};

class MigrationsTest : public ::testing::Test {
protected:
    // Every test uses this one file inside its own temporary directory.
    std::filesystem::path file() const { return tmp / "profile.db"; }
    // Passes a "sqlite:" URL; UnopenableFilesFailWithTheConnectLine shows that a bare path gets
    // the prefix added.
    std::shared_ptr<ProfileDatabase> open() { return ProfileDatabase::open("sqlite:" + file().string()); }
    // The error of an open that must fail, with what it wrote to standard error.
    std::pair<std::string, std::string> open_fails(const std::string& url) {
        ::testing::internal::CaptureStderr();
        // Capture starts before open, so the line open writes on failure is caught. On the success
        // path the capture is ended too, before the failure is recorded.
        try {
            ProfileDatabase::open(url);
        } catch (const AppError& e) {
            // display() is the full text including its category prefix.
            return {e.display(), ::testing::internal::GetCapturedStderr()};
        }
        ::testing::internal::GetCapturedStderr();
        ADD_FAILURE() << "opened";
        // On success an empty pair comes back, so the caller's comparison fails as well.
        return {};
    }
    test::TempDir tmp;
};

TEST_F(MigrationsTest, FreshFileGetsTheWholeSchema) {
    // Holds the pool; the ProfileDatabase returned by open() is not kept.
    auto pool = open()->pool;
    std::map<std::string, std::vector<std::string>> columns;
    // Lists user tables. _migrations is left out because kColumns does not describe it.
    for (const Row& r : pool->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                    "AND name <> '_migrations'"))
        columns[r.get<std::string>("name")] = columns_of(*pool, r.get<std::string>("name"));
    // Compares every table and column at once, so a missing, extra or changed column shows in the
    // diff.
    EXPECT_EQ(columns, kColumns);

    std::vector<std::string> indexes;
    // One string per indexed column of each named index. i.sql IS NOT NULL drops the indexes
    // SQLite creates on its own for PRIMARY KEY and UNIQUE.
    for (const Row& r : pool->query("SELECT i.name || ' ON ' || i.tbl_name || '(' || c.name || ')' AS d FROM "
                                    "sqlite_master i, pragma_index_info(i.name) c WHERE i.type = 'index' AND i.sql IS "
                                    "NOT NULL ORDER BY i.name"))
        indexes.push_back(r.get<std::string>("d"));
    EXPECT_EQ(indexes, (std::vector<std::string>{
                           "idx_command_history_server_id ON command_history(server_id)",
                           "idx_external_editor_files_session_id ON external_editor_files(session_id)",
                           "idx_external_editor_files_workspace_id ON external_editor_files(workspace_id)",
                           "idx_folders_parent_id ON folders(parent_id)",
                           "idx_port_forwards_server_id ON port_forwards(server_id)",
                           "idx_servers_folder_id ON servers(folder_id)",
                           "idx_servers_name ON servers(name)",
                           "idx_servers_protocol ON servers(protocol)",
                           "idx_worker_history_started_at ON worker_history(started_at)",
                       }));

    // folders cascade to their subfolders, while servers only lose their folder reference.
    EXPECT_EQ(foreign_keys_of(*pool, "folders"),
              std::vector<std::string>{"parent_id -> folders(id) ON DELETE CASCADE"});
    EXPECT_EQ(foreign_keys_of(*pool, "servers"),
              std::vector<std::string>{"folder_id -> folders(id) ON DELETE SET NULL"});
    EXPECT_EQ(foreign_keys_of(*pool, "command_history"),
              std::vector<std::string>{"server_id -> servers(id) ON DELETE CASCADE"});
    for (const char* t : {"vault_notes", "vault_credentials", "vault_ssh_records", "vault_api_keys", "vault_commands"})
        EXPECT_EQ(foreign_keys_of(*pool, t),
                  std::vector<std::string>{"project_id -> vault_projects(id) ON DELETE CASCADE"})
            << t;
    EXPECT_TRUE(pool->query_one("SELECT sql FROM sqlite_master WHERE name = 'users'")
                    .get<std::string>("sql")
                    .find("AUTOINCREMENT") != std::string::npos);

    // The table holds exactly the row with id 1.
    Row prefs = pool->query_one("SELECT * FROM editor_preferences");
    EXPECT_EQ(prefs.get<int>("id"), 1);
    EXPECT_EQ(prefs.get<int>("enabled"), 1);
    EXPECT_EQ(prefs.get<std::string>("editor_type"), "vscode");
    EXPECT_TRUE(prefs.is_null("custom_command"));
    // The row's auto_sync is 0 although kColumns gives the column DEFAULT 1, so this value comes
    // from a later write and not from the column default.
    EXPECT_EQ(prefs.get<int>("auto_sync"), 0);
    EXPECT_EQ(prefs.get<int>("cleanup_on_close"), 1);

    std::vector<std::string> applied;
    // length(checksum) is in bytes. A row with success false would appear as FAILED and break the
    // comparison.
    for (const Row& r : pool->query("SELECT version, description, success, length(checksum) AS n FROM _migrations "
                                    "ORDER BY version"))
        applied.push_back(std::to_string(r.get<std::int64_t>("version")) + " " + r.get<std::string>("description") +
                          (r.get<bool>("success") ? " ok " : " FAILED ") + std::to_string(r.get<int>("n")));
    // Versions ascend, and each row records its description and a 48-byte checksum. A new
    // migration must be appended here with its version and description.
    EXPECT_EQ(applied, (std::vector<std::string>{
                           "20240101000001 create users table ok 48",
                           "20240101000002 create folders table ok 48",
                           "20240101000003 create servers table ok 48",
                           "20240101000004 create external editor files table ok 48",
                           "20240101000005 create editor preferences table ok 48",
                           "20240101000006 add protocol to servers ok 48",
                           "20240301000001 fix auto sync default ok 48",
                           "20240310000001 create vaultk5 tables ok 48",
                           "20261215040001 add ssh login settings to servers ok 48",
                           "20261215050001 create port forwards table ok 48",
                           "20261215210001 create snippets table ok 48",
                           "20261215220001 create session log settings table ok 48",
                           "20261216000001 create saved layouts table ok 48",
                           "20261216000002 add x11 forwarding to servers ok 48",
                           "20261216000003 create transfer queue tables ok 48",
                           "20261216010001 create sync pairs table ok 48",
                           "20261216020001 create worker tables ok 48",
                           "20261216030001 add enabled to worker jobs ok 48",
                           "20261216030002 create sync tables ok 48",
                           "20261216030003 add colour and label to servers and folders ok 48",
                           "20261216040001 create trusted host keys and profile preferences ok 48",
                           "20261216050001 add telnet protocol to servers ok 48",
                           "20261216060001 add terminal scheme to servers and folders ok 48",
                           "20261216060002 create command history tables ok 48",
                           "20261216070001 add serial lines to servers ok 48",
                           "20261216075801 add ahead to sync progress ok 48",
                       }));
}

// An upgrade from the schema as it stood after the first eight migrations must keep every stored
// server value and fill the new columns with their defaults.
TEST_F(MigrationsTest, ServersOfAnEarlierSchemaKeepEveryValueAndGainTheLoginSettings) {
    {
        // Opened in its own scope, so the raw pool is gone before ProfileDatabase opens the same
        // file.
        auto pool = db::Pool::open(file());
        const auto& all = db::profile_migrations();
        // The first eight migrations, ending with "create vaultk5 tables", before "add ssh login
        // settings to servers".
        db::run_migrations(*pool, std::vector<db::Migration>(all.begin(), all.begin() + 8));
        // Two rows put NULLs and blobs in opposite columns, with different protocols and
        // passive-mode values.
        pool->execute_script(
            "INSERT INTO folders (id, name) VALUES ('f', 'F');"
            "INSERT INTO servers (id, name, host, port, username, auth_type, encrypted_password, "
            " encrypted_private_key, folder_id, created_at, updated_at, protocol, use_passive_mode) VALUES "
            " ('s1', 'Key', 'h1', 2222, 'u1', 'privateKey', NULL, x'0102', 'f', '2024-01-01', '2024-01-02', 'ssh', 1),"
            " ('s2', 'Ftp', 'h2', 21, 'u2', 'password', x'0304', NULL, NULL, '2024-02-01', '2024-02-02', 'ftp', 0);");
    }
    auto pool = open()->pool;
    std::vector<std::string> rows;
    // || with a NULL gives NULL, so nullable columns go through coalesce. hex(NULL) gives an empty
    // string, so a NULL blob reads as empty rather than '-'.
    for (const Row& r : pool->query(
             "SELECT id || ',' || name || ',' || host || ',' || port || ',' || username || ',' || auth_type || ',' || "
             "coalesce(hex(encrypted_password), '-') || ',' || coalesce(hex(encrypted_private_key), '-') || ',' || "
             "coalesce(folder_id, '-') || ',' || created_at || ',' || updated_at || ',' || protocol || ',' || "
             "use_passive_mode || ',' || coalesce(key_path, '-') || ',' || coalesce(encrypted_key_passphrase, '-') || "
             "',' || agent_forwarding || ',' || keep_alive_interval || ',' || coalesce(jump_server_id, '-') AS r "
             "FROM servers ORDER BY id"))
        rows.push_back(r.get<std::string>("r"));
    // The columns added later read their defaults: key_path and encrypted_key_passphrase NULL
    // ('-'), agent_forwarding 0, keep_alive_interval 30, jump_server_id NULL.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "s1,Key,h1,2222,u1,privateKey,,0102,f,2024-01-01,2024-01-02,ssh,1,-,-,0,30,-",
                        "s2,Ftp,h2,21,u2,password,0304,,-,2024-02-01,2024-02-02,ftp,0,-,-,0,30,-",
                    }));
    // The folder reference still cascades as before.
    pool->execute("DELETE FROM folders WHERE id = ?", "f");
    // folder_id is ON DELETE SET NULL, so s1 stays but loses its folder.
    EXPECT_TRUE(pool->query_one("SELECT folder_id FROM servers WHERE id = 's1'").is_null("folder_id"));
}

// Telnet joining the protocols rebuilds the table: every value of every column comes through, and changes are
// still captured for sync.
TEST_F(MigrationsTest, ServersKeepEveryValueWhenTelnetJoinsTheProtocols) {
    // Each row as the quoted values of every column the table had before, in their order.
    auto rows_of = [](db::Pool& p) {
        // Builds quote(c0) || '|' || quote(c1) ... over cid 0 to 20, the 21 columns servers had
        // before telnet. Columns added later are ignored, and quote() keeps NULL, blobs and text
        // apart.
        std::string values;
        for (const Row& c : p.query("SELECT name FROM pragma_table_info('servers') WHERE cid < 21 ORDER BY cid"))
            values += (values.empty() ? "" : " || '|' || ") + std::string("quote(") + c.get<std::string>("name") + ")";
        std::vector<std::string> out;
        for (const Row& r : p.query("SELECT " + values + " AS r FROM servers ORDER BY id"))
            out.push_back(r.get<std::string>("r"));
        return out;
    };
    std::vector<std::string> before;
    {
        auto pool = db::Pool::open(file());
        // Every migration before the one that lets telnet in.
        const auto& all = db::profile_migrations();
        // Finds the telnet migration by its version; run_migrations gets every migration before
        // it.
        auto telnet = std::ranges::find(all, 20261216050001, &db::Migration::version);
        ASSERT_NE(telnet, all.end());
        db::run_migrations(*pool, std::vector<db::Migration>(all.begin(), telnet));
        // Positional inserts must fill all 21 columns. s1 sets every optional column, and s2
        // leaves most of them NULL.
        pool->execute_script(
            "INSERT INTO folders (id, name) VALUES ('f', 'F');"
            "INSERT INTO servers VALUES ('s1', 'Key', 'h1', 2222, 'u1', 'keyFile', x'01', x'0102', 'f', '2024-01-01', "
            " '2024-01-02', 'ftps', 0, '/k', x'03', 1, 60, 's2', 'trusted', '#ff0000', 'PROD'),"
            " ('s2', 'Plain', 'h2', 22, 'u2', 'password', NULL, NULL, NULL, '2024-02-01', '2024-02-02', 'ssh', NULL, "
            " NULL, NULL, 0, 30, NULL, 'off', NULL, NULL);");
        before = rows_of(*pool);
    }
    auto pool = open()->pool;
    // Each row is identical in all 21 columns after the table is rebuilt.
    EXPECT_EQ(rows_of(*pool), before);
    // With capture on, a fresh telnet server must queue exactly one sync_outbox entry, so change
    // capture on servers survives the rebuild.
    pool->execute_script(
        "UPDATE sync_settings SET capture = 1 WHERE id = 1;"
        "INSERT INTO servers (id, name, host, port, username, auth_type, protocol) VALUES "
        " ('t', 'Switch', 'h3', 23, 'admin', 'password', 'telnet');");
    EXPECT_EQ(pool->query_scalar<int>("SELECT count(*) FROM sync_outbox WHERE kind = 'servers' AND record_id = 't'"),
              1);
}

// Serial lines joining the protocols rebuild the table again: every value of every column comes through, and the
// command history, which the old table's drop would cascade away, is all still there.
TEST_F(MigrationsTest, ServersAndTheirCommandHistoryKeepEveryValueWhenSerialLinesJoin) {
    // Same quoting as in the telnet test, over the first `columns` columns of `table`. ORDER BY 1
    // sorts by the joined string, so both snapshots list rows alike.
    auto rows_of = [](db::Pool& p, const std::string& table, int columns) {
        std::string values;
        for (const Row& c : p.query("SELECT name FROM pragma_table_info(?) WHERE cid < ? ORDER BY cid", table, columns))
            values += (values.empty() ? "" : " || '|' || ") + std::string("quote(") + c.get<std::string>("name") + ")";
        std::vector<std::string> out;
        for (const Row& r : p.query("SELECT " + values + " AS r FROM " + table + " ORDER BY 1"))
            out.push_back(r.get<std::string>("r"));
        return out;
    };
    std::vector<std::string> servers, history;
    {
        auto pool = db::Pool::open(file());
        const auto& all = db::profile_migrations();
        auto serial = std::ranges::find(all, 20261216070001, &db::Migration::version);
        ASSERT_NE(serial, all.end());
        // Every migration before serial lines; servers then has 22 columns, the last being
        // terminal_scheme.
        db::run_migrations(*pool, std::vector<db::Migration>(all.begin(), serial));
        // command_history gets two entries for s1 and one for s2, so the cascade check below has
        // something to remove and something to keep.
        pool->execute_script(
            "INSERT INTO folders (id, name) VALUES ('f', 'F');"
            "INSERT INTO servers VALUES ('s1', 'Key', 'h1', 2222, 'u1', 'keyFile', x'01', x'0102', 'f', '2024-01-01', "
            " '2024-01-02', 'telnet', 0, '/k', x'03', 1, 60, 's2', 'trusted', '#ff0000', 'PROD', 'Nord'),"
            " ('s2', 'Plain', 'h2', 22, 'u2', 'password', NULL, NULL, NULL, '2024-02-01', '2024-02-02', 'ssh', NULL, "
            " NULL, NULL, 0, 30, NULL, 'off', NULL, NULL, NULL);"
            "INSERT INTO command_history (server_id, command) VALUES ('s1', x'aa'), ('s2', x'bb'), ('s1', x'cc');");
        // Taken before the raw pool closes; the ProfileDatabase opened next then runs the serial
        // migration.
        servers = rows_of(*pool, "servers", 22);
        history = rows_of(*pool, "command_history", 3);
    }
    auto pool = open()->pool;
    // The first 22 columns match after the rebuild.
    EXPECT_EQ(rows_of(*pool, "servers", 22), servers);
    EXPECT_EQ(rows_of(*pool, "command_history", 3), history);
    // Guards against an empty history, which would make the comparison above pass trivially.
    ASSERT_EQ(history.size(), 3u);
    // Existing rows get NULL settings; their protocols are not serial, which the CHECK on
    // serial_settings requires.
    EXPECT_EQ(pool->query_scalar<int>("SELECT count(*) FROM servers WHERE serial_settings IS NOT NULL"), 0);
    // The history still goes with its server.
    pool->execute("DELETE FROM servers WHERE id = 's1'");
    // Only s2's entry remains, so command_history now cascades from the rebuilt servers table.
    EXPECT_EQ(pool->query_scalar<int>("SELECT count(*) FROM command_history"), 1);
    // A serial server must carry valid JSON settings, and with capture on its insert is queued for
    // sync like any other.
    pool->execute_script(
        "UPDATE sync_settings SET capture = 1 WHERE id = 1;"
        "INSERT INTO servers (id, name, host, port, username, auth_type, protocol, serial_settings) VALUES "
        " ('t', 'Switch', '/dev/ttyS0', 0, '', 'password', 'serial', '{\"device\": \"/dev/ttyS0\"}');");
    EXPECT_EQ(pool->query_scalar<int>("SELECT count(*) FROM sync_outbox WHERE kind = 'servers' AND record_id = 't'"),
              1);
}

TEST_F(MigrationsTest, ReopeningRunsNothingAgain) {
    // installed_on and execution_time are written when a migration runs, so any rerun would change
    // the snapshot.
    auto snapshot = [](db::Pool& p) {
        std::string s;
        for (const Row& r : p.query("SELECT version, installed_on, execution_time FROM _migrations ORDER BY version"))
            s += std::to_string(r.get<std::int64_t>(std::size_t{0})) + r.get<std::string>(1) +
                 std::to_string(r.get<std::int64_t>(2)) + ";";
        return s;
    };
    std::string before;
    {
        auto pool = open()->pool;
        // A value that a rerun of the migration changing auto_sync would overwrite.
        pool->execute("UPDATE editor_preferences SET auto_sync = 1");
        before = snapshot(*pool);
    }
    auto pool = open()->pool;
    EXPECT_EQ(snapshot(*pool), before);
    EXPECT_EQ(pool->query_scalar<int>("SELECT auto_sync FROM editor_preferences"), 1);  // migration 7 did not run again
}

// A fresh schema enforces its defaults, cascades and CHECK and foreign key constraints, and each
// failure carries the CHECK's text as written in the schema.
TEST_F(MigrationsTest, ConstraintsAndCascadesHold) {
    auto pool = open()->pool;
    pool->execute_script(
        "INSERT INTO folders (id, name) VALUES ('top', 'Top');"
        "INSERT INTO folders (id, name, parent_id) VALUES ('sub', 'Sub', 'top');"
        "INSERT INTO servers (id, name, host, port, username, auth_type, folder_id) VALUES "
        " ('s1', 'S', 'h', 22, 'u', 'password', 'sub');"
        "INSERT INTO vault_projects (id, name) VALUES ('p', 'P');"
        "INSERT INTO vault_notes (id, project_id, title) VALUES ('n', 'p', 't');"
        "INSERT INTO vault_credentials (id, project_id, name) VALUES ('c', 'p', 'n');"
        "INSERT INTO vault_ssh_records (id, project_id, name, host, username) VALUES ('r', 'p', 'n', 'h', 'u');"
        "INSERT INTO vault_api_keys (id, project_id, name, key_value) VALUES ('k', 'p', 'n', 'v');"
        "INSERT INTO vault_commands (id, project_id, name, command) VALUES ('m', 'p', 'n', 'ls');");
    // The server was inserted without protocol or use_passive_mode, so both read their defaults.
    Row s = pool->query_one("SELECT protocol, use_passive_mode FROM servers");
    EXPECT_EQ(s.get<std::string>("protocol"), "ssh");
    EXPECT_EQ(s.get<int>("use_passive_mode"), 1);

    // Deleting 'top' cascades to 'sub'. The server in 'sub' is kept with folder_id set to NULL.
    pool->execute("DELETE FROM folders WHERE id = ?", "top");
    EXPECT_EQ(pool->query_scalar<int>("SELECT COUNT(*) FROM folders"), 0);
    EXPECT_TRUE(pool->query_one("SELECT folder_id FROM servers").is_null("folder_id"));
    // Every vault table cascades from vault_projects, so all five end up empty.
    pool->execute("DELETE FROM vault_projects WHERE id = ?", "p");
    for (const char* t : {"vault_notes", "vault_credentials", "vault_ssh_records", "vault_api_keys", "vault_commands"})
        EXPECT_EQ(pool->query_scalar<int>(std::string("SELECT COUNT(*) FROM ") + t), 0) << t;

    // Each statement breaks exactly one rule. The message repeats the CHECK as written in the
    // schema, so rewording a CHECK changes these strings.
    struct Case {
        const char* sql;
        const char* text;
    } cases[] = {
        {"INSERT INTO editor_preferences (id) VALUES (2)",
         "error returned from database: (code: 275) CHECK constraint failed: id = 1"},
        {"INSERT INTO servers (id, name, host, port, username, auth_type) VALUES ('x', 'n', 'h', 1, 'u', 'key')",
         "error returned from database: (code: 275) CHECK constraint failed: auth_type IN ('password', 'privateKey', "
         "'agent', 'keyFile')"},
        {"INSERT INTO servers (id, name, host, port, username, auth_type, keep_alive_interval) VALUES ('x', 'n', 'h', "
         "1, 'u', 'agent', 86401)",
         "error returned from database: (code: 275) CHECK constraint failed: keep_alive_interval BETWEEN 0 AND 86400"},
        {"INSERT INTO servers (id, name, host, port, username, auth_type, x11_forwarding) VALUES ('x', 'n', 'h', 1, "
         "'u', 'agent', 'yes')",
         "error returned from database: (code: 275) CHECK constraint failed: x11_forwarding IN ('off', 'untrusted', "
         "'trusted')"},
        {"INSERT INTO servers (id, name, host, port, username, auth_type, protocol) VALUES ('x', 'n', 'h', 1, 'u', "
         "'password', 'sftp')",
         "error returned from database: (code: 275) CHECK constraint failed: protocol IN ('ssh', 'ftp', 'ftps', "
         "'telnet', 'serial')"},
        {"INSERT INTO servers (id, name, host, port, username, auth_type, protocol) VALUES ('x', 'n', '/dev/ttyS0', "
         "0, '', 'password', 'serial')",
         "error returned from database: (code: 275) CHECK constraint failed: (protocol = 'serial') = "
         "(serial_settings IS NOT NULL)"},
        {"INSERT INTO servers (id, name, host, port, username, auth_type, serial_settings) VALUES ('x', 'n', 'h', 22, "
         "'u', 'password', '{\"device\": \"/dev/ttyS0\"}')",
         "error returned from database: (code: 275) CHECK constraint failed: (protocol = 'serial') = "
         "(serial_settings IS NOT NULL)"},
        {"INSERT INTO servers (id, name, host, port, username, auth_type, protocol, serial_settings) VALUES ('x', "
         "'n', '/dev/ttyS0', 0, '', 'password', 'serial', '{device')",
         "error returned from database: (code: 275) CHECK constraint failed: serial_settings IS NULL OR "
         "json_valid(serial_settings)"},
        {"INSERT INTO vault_notes (id, project_id, title) VALUES ('n', 'missing', 't')",
         "error returned from database: (code: 787) FOREIGN KEY constraint failed"},
        {"INSERT INTO servers (id, name, host, port, username, auth_type, folder_id) VALUES ('x', 'n', 'h', 1, 'u', "
         "'password', 'missing')",
         "error returned from database: (code: 787) FOREIGN KEY constraint failed"},
    };
    // The serial cases show the CHECK ties protocol and settings both ways: serial needs settings,
    // settings need serial, and settings must be valid JSON.
    for (const auto& c : cases) {
        try {
            // Reaching the next line means the statement was accepted.
            pool->execute(c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const AppError& e) {
            EXPECT_EQ(e.display(), std::string("Database error: ") + c.text);
        }
    }
}

TEST_F(MigrationsTest, RefusesBookkeepingItDoesNotRecognise) {
    // Builds the full schema; the returned database is dropped at once, closing the file.
    open();
    {
        auto pool = db::Pool::open(file());
        // A version that no migration in the list has is recorded as applied.
        pool->execute(
            "INSERT INTO _migrations (version, description, success, checksum, execution_time) "
            "VALUES (20990101000001, 'from the future', 1, x'00', 0)");
    }
    // The same failure goes to standard error, with "Failed to run migrations: " where the display
    // text has the category prefix.
    auto [error, line] = open_fails(file().string());
    EXPECT_EQ(
        error,
        "Migration error: migration 20990101000001 was previously applied but is missing in the resolved migrations");
    EXPECT_EQ(
        line,
        "Failed to run migrations: migration 20990101000001 was previously applied but is missing in the resolved "
        "migrations\n");

    // This raw pool stays open while open_fails opens the same file again.
    auto pool = db::Pool::open(file());
    pool->execute("DELETE FROM _migrations WHERE version = 20990101000001");
    // A stored checksum that differs from the migration's own is reported as modified.
    pool->execute("UPDATE _migrations SET checksum = x'00' WHERE version = 20240101000003");
    EXPECT_EQ(open_fails(file().string()).first,
              "Migration error: migration 20240101000003 was previously applied but has been modified");
    // Migration 2 is reported as partially applied even though 3's checksum is still wrong.
    pool->execute("UPDATE _migrations SET success = 0 WHERE version = 20240101000002");
    EXPECT_EQ(open_fails(file().string()).first,
              "Migration error: migration 20240101000002 is partially applied; fix and remove row from `_migrations` "
              "table");
}

TEST_F(MigrationsTest, AFailingMigrationStopsAndKeepsTheEarlierOnes) {
    {
        auto pool = db::Pool::open(file());
        // A servers table that already has protocol makes migration 6, which adds that column,
        // fail. Migrations 1 to 5 still succeed over this table, as the recorded maximum shows.
        pool->execute_script(
            "CREATE TABLE servers (id TEXT PRIMARY KEY, name TEXT NOT NULL, host TEXT NOT NULL, port INTEGER NOT NULL,"
            " username TEXT NOT NULL, auth_type TEXT NOT NULL, encrypted_password BLOB, encrypted_private_key BLOB,"
            " folder_id TEXT, created_at TEXT, updated_at TEXT, protocol TEXT)");
    }
    auto [error, line] = open_fails(file().string());
    // The display text names the failing version and repeats the database error.
    EXPECT_EQ(error,
              "Migration error: while executing migration 20240101000006: error returned from database: (code: 1) "
              "duplicate column name: protocol");
    // rfind(prefix, 0) == 0 checks that the stderr line starts with the prefix.
    EXPECT_EQ(line.rfind("Failed to run migrations: while executing migration 20240101000006", 0), 0u);
    auto pool = db::Pool::open(file());
    // Migrations 1 to 5 stay recorded, and nothing is recorded for 6.
    EXPECT_EQ(pool->query_scalar<std::int64_t>("SELECT MAX(version) FROM _migrations"), 20240101000005);
    // The failed migration left nothing behind: its index was rolled back with it.
    EXPECT_EQ(pool->query_scalar<int>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_servers_protocol'"), 0);
}

TEST_F(MigrationsTest, UnopenableFilesFailWithTheConnectLine) {
    std::ofstream(tmp / "garbage.db") << std::string(4096, 'g');
    auto [error, line] = open_fails((tmp / "garbage.db").string());  // no "sqlite:" prefix: it is added
    // The same code 26 as a raw pool gives, but stderr names the connect step.
    EXPECT_EQ(error, "Database error: error returned from database: (code: 26) file is not a database");
    EXPECT_EQ(line, "Failed to connect to database: error returned from database: (code: 26) file is not a database\n");
    // "sqlite:" with nothing after it names no path and fails while parsing, before any connect.
    EXPECT_EQ(open_fails("sqlite:").second,
              "Failed to parse database path: error with configuration: the database path is empty\n");
}

}  // namespace
}  // namespace k5
