/*
 * Tests backup folder naming, the parser for the desktop's user-dirs file, and the full backup
 * export and import commands as seen through a CommandHarness. The FullBackup fixture sets HOME,
 * XDG_CONFIG_HOME and TZ, opens a profile, and can fill a fixed inventory whose exported text must
 * match the golden strings kSettings and kConnections byte for byte. Export tests check where the
 * folder lands, its file modes, and what is refused. Import tests check conflict choices, folder
 * merging, id remapping for jobs, and that any unreadable file stops the restore before anything
 * is written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/user_dirs.hpp"
#include "inventory/backup_location.hpp"
#include "inventory_fixture.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"

namespace k5::test {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so a directory created with mode 0700 compares equal to 0700u.
    return st.st_mode & 07777;
}

// Each case pins TZ and checks the name against a hand-worked time. For example, 1741183629 is
// 2025-03-05 14:07:09 UTC, which gives "02_07_09_pm". Midnight gives "12 am" and noon gives "12
// pm". POSIX TZ offsets have the sign inverted, so "UTC-9" gives 23:07 ("11 pm") and "UTC+5" gives
// 09:07 ("am").
TEST(BackupLocation, FolderNameIsEnglishTwelveHourLocalTime) {
    struct Case {
        const char* tz;
        std::time_t when;
        const char* name;
    } cases[] = {
        {"UTC", 1741183629, "Backup_March_05_2025_02_07_09_pm"},
        {"UTC", 1735689600, "Backup_January_01_2025_12_00_00_am"},
        {"UTC", 1735732800, "Backup_January_01_2025_12_00_00_pm"},
        {"UTC", 1767225599, "Backup_December_31_2025_11_59_59_pm"},
        {"UTC-9", 1741183629, "Backup_March_05_2025_11_07_09_pm"},
        {"UTC+5", 1741183629, "Backup_March_05_2025_09_07_09_am"},
    };
    for (const auto& c : cases) {
        // TZ is set anew for each case before the name is computed, so every case reads local time
        // in its own zone.
        ScopedEnv tz("TZ", c.tz);
        // The streamed zone and timestamp identify which case failed.
        EXPECT_EQ(backup_folder_name(c.when), c.name) << c.tz << " " << c.when;
    }
}

// Every case rewrites the same file and reads back the download directory. The expected values
// show that a quoted "$HOME" prefix is expanded, surrounding whitespace and a trailing slash are
// dropped, the last assignment wins, and escaped quotes are unescaped. Comments, relative paths,
// "$HOMEWARD", a misspelled key and an unquoted value all give no directory.
TEST(BackupLocation, UserDirsFileAsTheDesktopWritesIt) {
    TempDir home;
    ScopedEnv home_env("HOME", home.path().string());
    // A relative XDG_CONFIG_HOME is ignored, which is why the file under $HOME/.config is the one
    // that gets read.
    ScopedEnv config_env("XDG_CONFIG_HOME", "relative/is/ignored");
    const fs::path file = home.path() / ".config" / "user-dirs.dirs";
    // With no file written yet, the lookup must come back empty rather than fail.
    EXPECT_EQ(xdg_user_dir("DOWNLOAD"), std::nullopt) << "no file";
    struct Case {
        const char* text;
        std::optional<fs::path> download;
    } cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", home.path() / "Downloads"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOWNLOAD_DIR = \"/srv/dl/\"\n", fs::path("/srv/dl")},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"", home.path()},
        {"XDG_DOWNLOAD_DIR=\"$HOME/A\"\nXDG_DOWNLOAD_DIR=\"$HOME/B\"\n", home.path() / "B"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", home.path() / "My \"Files\""},
        {"#XDG_DOWNLOAD_DIR=\"/x\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"relative\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEWARD\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIRS=\"/x\"\nXDG_DOWNLOAD_DIR=/unquoted\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // The file is overwritten each time, so no case sees text from an earlier one.
        write_file(file, c.text);
        EXPECT_EQ(xdg_user_dir("DOWNLOAD"), c.download) << c.text;
    }
}

// A temp home with a downloads directory, a fixed time zone and a profile holding a small inventory with
// fixed ids and times: Clients/acme, three servers with every kind of credential.
class FullBackup : public ::testing::Test {
protected:
    // The environment guards are fields, so HOME, XDG_CONFIG_HOME and TZ are already set here. The
    // user-dirs text goes under the cfg directory that XDG_CONFIG_HOME points at. The profile id
    // is kept so a later test can reload the profile in a second harness.
    void SetUp() override {
        use_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        profile = open_profile(h, "alpha");
    }

    // Overwrites the whole file; tests call this mid-test to move the export's base directory.
    void use_dirs(const std::string& text) { write_file(home.path() / "cfg" / "user-dirs.dirs", text); }

    // Writes rows straight into the database, with fixed ids and timestamps, so the exported JSON
    // can be compared with the golden strings. The three servers cover a password with quote and
    // backslash, a multi-line private key, and an empty password. kConnections lists them in this
    // same insertion order.
    void fill_inventory() {
        db::Pool& pool = active_pool(h);
        // Credentials must be encrypted with the active profile's crypto service, because export
        // decrypts them with that same service.
        const CryptoService& crypto = *h.state->active_profile->get()->crypto_service;
        const char* t = "2025-01-02 03:04:05";
        // The root folder has a NULL parent; "f-acme" below names it as its parent.
        pool.execute("INSERT INTO folders (id, name, parent_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
                     "f-clients", "Clients", db::null, t, t);
        pool.execute("INSERT INTO folders (id, name, parent_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
                     "f-acme", "acme", "f-clients", t, t);
        // passive and folder arrive as Json so nullptr can mean SQL NULL. The optionals left empty
        // bind as NULL too, which is how a missing credential differs from an empty one.
        auto insert = [&](const char* id, const char* name, const char* auth, const char* protocol, Json passive,
                          std::optional<std::string> password, std::optional<std::string> key, Json folder) {
            std::optional<db::Blob> pw, pk;
            if (password) pw = crypto::encrypt(crypto, *password);
            if (key) pk = crypto::encrypt(crypto, *key);
            std::optional<std::int64_t> pm;
            // The boolean is stored as the integer 1 or 0; null stays NULL and exports as
            // "usePassiveMode": null.
            if (!passive.is_null()) pm = passive.get<bool>() ? 1 : 0;
            std::optional<std::string> fid;
            if (!folder.is_null()) fid = folder.get<std::string>();
            pool.execute(
                "INSERT INTO servers (id, name, host, port, username, auth_type, protocol, use_passive_mode, "
                "encrypted_password, encrypted_private_key, folder_id, created_at, updated_at) "
                "VALUES (?, ?, 'h.example', 22, 'root', ?, ?, ?, ?, ?, ?, ?, ?)",
                id, name, auth, protocol, pm, pw, pk, fid, t, t);
        };
        // The quote and backslash in this password check JSON escaping; kConnections expects
        // "p\"w\\1".
        insert("s-zeta", "Zeta", "password", "ssh", nullptr, "p\"w\\1", std::nullopt, "f-acme");
        insert("s-alpha", "alpha", "privateKey", "ftp", false, std::nullopt, "-----BEGIN-----\nabc\n", "f-clients");
        // An empty password is still encrypted and stored, so it exports as "" rather than null.
        insert("s-beta", "beta", "password", "ftps", true, "", std::nullopt, nullptr);
        // This preference row is what becomes the "externalEditor" block of kSettings.
        pool.execute("UPDATE editor_preferences SET editor_type = 'custom', custom_command = 'subl -w {file}'");
    }

    // Runs the export with no destination and returns the path of the folder it created.
    fs::path export_backup() { return h.ok("export_full_backup").get<std::string>(); }

    // Declaration order matters: home comes before the guards that read its path, and the guards
    // come before the harness.
    TempDir home;
    ScopedEnv home_env{"HOME", home.path().string()};
    ScopedEnv config_env{"XDG_CONFIG_HOME", (home.path() / "cfg").string()};
    ScopedEnv tz_env{"TZ", "UTC"};
    // Built after the environment guards, so the harness starts with HOME, XDG_CONFIG_HOME and TZ
    // already set.
    CommandHarness h;
    std::string profile;
};

// Golden settings.json: two-space indentation and no trailing newline. The top-level keys come in
// a fixed order, while the keys inside nested objects are alphabetical.
const char* const kSettings = R"({
  "theme": null,
  "editor": null,
  "externalEditor": {
    "autoSync": false,
    "cleanupOnClose": true,
    "customCommand": "subl -w {file}",
    "editorType": "custom",
    "enabled": true
  },
  "folders": [
    {
      "createdAt": "2025-01-02 03:04:05",
      "id": "f-clients",
      "name": "Clients",
      "parentId": null,
      "updatedAt": "2025-01-02 03:04:05"
    },
    {
      "createdAt": "2025-01-02 03:04:05",
      "id": "f-acme",
      "name": "acme",
      "parentId": "f-clients",
      "updatedAt": "2025-01-02 03:04:05"
    }
  ]
})";

// Golden server_connections.json: credentials are in clear, the key's newlines are escaped as \n,
// and null is kept distinct from an empty string.
const char* const kConnections = R"([
  {
    "id": "s-zeta",
    "name": "Zeta",
    "host": "h.example",
    "port": 22,
    "username": "root",
    "authType": "password",
    "protocol": "ssh",
    "usePassiveMode": null,
    "password": "p\"w\\1",
    "privateKey": null,
    "folderId": "f-acme",
    "createdAt": "2025-01-02 03:04:05",
    "updatedAt": "2025-01-02 03:04:05"
  },
  {
    "id": "s-alpha",
    "name": "alpha",
    "host": "h.example",
    "port": 22,
    "username": "root",
    "authType": "privateKey",
    "protocol": "ftp",
    "usePassiveMode": false,
    "password": null,
    "privateKey": "-----BEGIN-----\nabc\n",
    "folderId": "f-clients",
    "createdAt": "2025-01-02 03:04:05",
    "updatedAt": "2025-01-02 03:04:05"
  },
  {
    "id": "s-beta",
    "name": "beta",
    "host": "h.example",
    "port": 22,
    "username": "root",
    "authType": "password",
    "protocol": "ftps",
    "usePassiveMode": true,
    "password": "",
    "privateKey": null,
    "folderId": null,
    "createdAt": "2025-01-02 03:04:05",
    "updatedAt": "2025-01-02 03:04:05"
  }
])";

// Checks the full export against the golden text, the folder's location and name, the private file
// modes, and that only the six expected files remain.
TEST_F(FullBackup, ExportWritesPrivateFilesWithTheGoldenText) {
    fill_inventory();
    // With the umask at zero, the checked modes can only come from modes the export sets
    // explicitly; the old mask is restored right after.
    const mode_t old_mask = ::umask(0);  // the modes must not depend on the umask
    fs::path folder = export_backup();
    ::umask(old_mask);
    // Downloads comes from the user-dirs text written in SetUp.
    EXPECT_EQ(folder.parent_path(), home.path() / "Downloads");
    // The hour group allows only 01 to 12, matching the twelve-hour name.
    EXPECT_TRUE(std::regex_match(folder.filename().string(),
                                 std::regex(R"(Backup_[A-Z][a-z]+_\d\d_\d{4}_(0[1-9]|1[0-2])_\d\d_\d\d_(am|pm))")))
        << folder;
    EXPECT_EQ(read_file(folder / "settings.json"), kSettings);
    EXPECT_EQ(read_file(folder / "server_connections.json"), kConnections);
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / "settings.json"), 0600u);
    EXPECT_EQ(mode_of(folder / "server_connections.json"), 0600u);
    // The listing is sorted so the comparison does not depend on directory order; exactly six
    // names means no temporary file was left behind.
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(folder)) entries.push_back(e.path().filename());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"layouts.json", "server_connections.json", "settings.json",
                                                 "snippets.json", "sync_pairs.json", "worker_jobs.json"}))
        << "no temp file left";
    EXPECT_EQ(mode_of(folder / "snippets.json"), 0600u);
    EXPECT_EQ(mode_of(folder / "layouts.json"), 0600u);
}

// Snippets, saved layouts and sync pairs travel in the backup in clear, and come back under their ids: one the profile
// still has is rewritten, a deleted one returns; a backup from before them restores the rest.
TEST_F(FullBackup, SnippetsAndLayoutsGoIntoTheBackupAndComeBack) {
    // The layout and pair bodies are opaque strings here; the test only checks that they come back
    // unchanged.
    const std::string tree = R"({"kind":"pane","id":"p","content":{"type":"terminal","serverId":"s1"}})";
    const Json layout = h.ok("create_vault_layout", {{"input", {{"name", "web: 1 pane on web1"}, {"layout", tree}}}});
    const std::string pair_text = R"({"left":{"serverId":null,"path":"/srv"},"right":{"serverId":"s1","path":"/x"}})";
    const Json pair = h.ok("create_vault_sync_pair", {{"input", {{"name", "site"}, {"pair", pair_text}}}});
    const Json kept = h.ok("create_vault_snippet", {{"input", {{"name", "logs"}, {"body", "tail -f {{file}}"}}}});
    const Json gone = h.ok("create_vault_snippet",
                           {{"input", {{"name", "deploy"}, {"body", "TOKEN=s3cret ./go"}, {"runAtOnce", true}}}});
    // The database column must differ from the plain body, while snippets.json below holds it in
    // clear.
    EXPECT_NE(active_pool(h).query_scalar<std::string>("SELECT body FROM snippets WHERE id = ?",
                                                       gone["id"].get<std::string>()),
              "TOKEN=s3cret ./go")
        << "stored encrypted";
    EXPECT_NE(active_pool(h).query_scalar<std::string>("SELECT layout FROM saved_layouts"), tree) << "stored encrypted";
    const fs::path folder = export_backup();
    // The exported records must equal what the create commands returned, ids included.
    EXPECT_EQ(Json::parse(read_file(folder / "snippets.json")), Json::array({gone, kept}));
    EXPECT_EQ(Json::parse(read_file(folder / "layouts.json")), Json::array({layout}));
    EXPECT_EQ(Json::parse(read_file(folder / "sync_pairs.json")), Json::array({pair}));
    // The layout and pair are deleted and one snippet is changed, so the import has to recreate
    // some records and rewrite others.
    h.ok("delete_vault_layout", {{"id", layout["id"]}});
    h.ok("delete_vault_sync_pair", {{"id", pair["id"]}});

    h.ok("update_vault_snippet", {{"id", kept["id"]}, {"input", {{"name", "logs"}, {"body", "changed"}}}});
    h.ok("delete_vault_snippet", {{"id", gone["id"]}});
    h.ok("import_full_backup", {{"folderPath", folder.string()}});
    const Json back = h.ok("list_vault_snippets");
    ASSERT_EQ(back.size(), 2u);
    // The deleted snippet returns with its body and its runAtOnce flag.
    EXPECT_EQ(back[0]["body"], "TOKEN=s3cret ./go");
    EXPECT_EQ(back[0]["runAtOnce"], true);
    // The edited snippet is rewritten back to the body in the backup.
    EXPECT_EQ(back[1]["body"], "tail -f {{file}}");
    const Json layouts = h.ok("list_vault_layouts");
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0]["id"], layout["id"]);
    EXPECT_EQ(layouts[0]["layout"], tree);
    const Json pairs = h.ok("list_vault_sync_pairs");
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0]["pair"], pair_text);

    // A wrong field type must fail with this prefix; rfind at position 0 returns 0 only when the
    // text starts with it.
    write_file(folder / "snippets.json", R"([{"id": "x", "name": 3}])");
    EXPECT_EQ(
        h.fails("import_full_backup", {{"folderPath", folder.string()}}).rfind("Failed to parse snippets.json: ", 0),
        0u);
    // Still two snippets, so the failed parse happened before anything was written.
    EXPECT_EQ(h.ok("list_vault_snippets").size(), 2u) << "nothing written";
    // Snippets are reset to a valid empty list so that this failure can only come from
    // layouts.json.
    write_file(folder / "snippets.json", "[]");
    write_file(folder / "layouts.json", R"([{"id": "y", "name": "n"}])");
    EXPECT_EQ(
        h.fails("import_full_backup", {{"folderPath", folder.string()}}).rfind("Failed to parse layouts.json: ", 0),
        0u);
    // With both files gone, the import still succeeds, as it would for a backup made before these
    // files existed.
    fs::remove(folder / "snippets.json");
    fs::remove(folder / "layouts.json");
    h.ok("import_full_backup", {{"folderPath", folder.string()}});
}

// With the preference row deleted, export falls back to defaults: editorType "vscode",
// customCommand null, cleanupOnClose and enabled true. An empty inventory gives "folders": [] and
// a bare "[]" with no newline.
TEST_F(FullBackup, EmptyProfileExportsEmptyLists) {
    active_pool(h).execute("DELETE FROM editor_preferences");
    fs::path folder = export_backup();
    EXPECT_EQ(read_file(folder / "settings.json"),
              "{\n  \"theme\": null,\n  \"editor\": null,\n  \"externalEditor\": {\n    \"autoSync\": false,\n"
              "    \"cleanupOnClose\": true,\n    \"customCommand\": null,\n    \"editorType\": \"vscode\",\n"
              "    \"enabled\": true\n  },\n  \"folders\": []\n}");
    EXPECT_EQ(read_file(folder / "server_connections.json"), "[]");
}

// Forty zero bytes cannot be decrypted. The error names the field and the server, and starts with
// this exact text.
TEST_F(FullBackup, ExportRefusesACredentialItCannotDecrypt) {
    fill_inventory();
    active_pool(h).execute("UPDATE servers SET encrypted_password = zeroblob(40) WHERE id = 's-zeta'");
    std::string error = h.fails("export_full_backup");
    EXPECT_EQ(error.rfind("Failed to decrypt password for 'Zeta': Encryption error: Decryption failed", 0), 0u)
        << error;
    // The Downloads directory is never created, so every credential is decrypted before anything
    // goes to disk.
    EXPECT_FALSE(fs::exists(home.path() / "Downloads")) << "nothing is written";
}

// The base directory falls back from DOWNLOAD to DOCUMENTS, then to the current directory when the
// file has no entries.
TEST_F(FullBackup, BaseDirectoryFallsBack) {
    use_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(export_backup().parent_path(), home.path() / "Docs");

    use_dirs("");
    // The working directory is moved to home only for this one export and then put back, so later
    // code sees the old one.
    const fs::path cwd = fs::current_path();
    fs::current_path(home.path());
    fs::path folder = export_backup();
    fs::current_path(cwd);
    EXPECT_EQ(folder.parent_path(), home.path());

    // A path below a regular file cannot be created; the error carries the OS text and error
    // number 20.
    write_file(home.path() / "plain-file", "x");
    use_dirs("XDG_DOWNLOAD_DIR=\"$HOME/plain-file/below\"\n");
    EXPECT_EQ(h.fails("export_full_backup"), "Failed to create backup directory: Not a directory (os error 20)");
}

// An explicit destination is created with all its missing parents, gets the same private modes,
// and nothing is written under Downloads.
TEST_F(FullBackup, ExportGoesWhereTheUserChose) {
    fill_inventory();
    const fs::path chosen = home.path() / "chosen" / "nested";
    const mode_t old_mask = ::umask(0);
    fs::path folder = h.ok("export_full_backup", {{"destination", chosen.string()}}).get<std::string>();
    ::umask(old_mask);
    EXPECT_EQ(folder.parent_path(), chosen);
    EXPECT_EQ(read_file(folder / "server_connections.json"), kConnections);
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / "settings.json"), 0600u);
    EXPECT_EQ(mode_of(folder / "server_connections.json"), 0600u);
    EXPECT_FALSE(fs::exists(home.path() / "Downloads")) << "nothing beside the chosen place";

    write_file(home.path() / "plain-file", "x");
    EXPECT_EQ(h.fails("export_full_backup", {{"destination", (home.path() / "plain-file").string()}}),
              "Failed to create backup directory: Not a directory (os error 20)");
    // The string holds "/tmp", a NUL, "x" and the literal's own terminating NUL. Argument parsing
    // rejects it before the command runs.
    EXPECT_EQ(h.fails("export_full_backup", {{"destination", std::string("/tmp\0x", 7)}}),
              "invalid args `destination` for command `export_full_backup`: a path may not contain a NUL byte");
}

// The backup holds Zeta, alpha and beta; the profile holds its own "Zeta" and "beta" when the restore runs.
TEST_F(FullBackup, RestoreDoesWithEachClashWhatTheUserChose) {
    fill_inventory();
    fs::path folder = export_backup();
    // A second profile becomes active, so the restore goes into an inventory that shares two names
    // with the backup.
    open_profile(h, "beta");
    const std::string zeta = create_server(h, "Zeta", {{"host", "old.example"}, {"password", "old"}});
    const std::string beta = create_server(h, "beta", {{"host", "old.example"}});

    // Only backup servers whose names already exist are listed, with fields that identify them but
    // no credentials.
    Json conflicts = h.ok("full_backup_conflicts", {{"folderPath", folder.string()}});
    EXPECT_EQ(conflicts, Json::parse(R"([
        {"id": "s-zeta", "name": "Zeta", "host": "h.example", "port": 22, "username": "root", "protocol": "ssh"},
        {"id": "s-beta", "name": "beta", "host": "h.example", "port": 22, "username": "root", "protocol": "ftps"}])"));

    // With no choice the clashes behave like keepBoth: the incoming copy is renamed with " (1)".
    // With skip the present server stays and the incoming one is dropped. With replace the present
    // server keeps its id but takes the backup's host and password.
    struct Case {
        const char* what;
        Json choices;
        std::vector<std::string> names;  // after the import, by name
        const char* zeta_host;           // the server of this profile named "Zeta"
        Json zeta_credentials;
    } cases[] = {
        {"no choice keeps both",
         nullptr,
         {"Zeta", "Zeta (1)", "alpha", "beta", "beta (1)"},
         "old.example",
         {{"password", "old"}}},
        {"skip",
         {{"s-zeta", "skip"}, {"s-beta", "skip"}},
         {"Zeta", "alpha", "beta"},
         "old.example",
         {{"password", "old"}}},
        {"keep both",
         {{"s-zeta", "keepBoth"}, {"s-beta", "keepBoth"}},
         {"Zeta", "Zeta (1)", "alpha", "beta", "beta (1)"},
         "old.example",
         {{"password", "old"}}},
        {"replace one, skip the other",
         {{"s-zeta", "replace"}, {"s-beta", "skip"}},
         {"Zeta", "alpha", "beta"},
         "h.example",
         {{"password", "p\"w\\1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the two present servers.
        active_pool(h).execute("DELETE FROM servers WHERE id NOT IN (?, ?)", zeta, beta);
        // Resets Zeta's host and password, which a replace case overwrites.
        h.ok("update_server",
             {{"id", zeta}, {"server", server_input("Zeta", {{"host", "old.example"}, {"password", "old"}})}});
        Json args = {{"folderPath", folder.string()}};
        if (!c.choices.is_null()) args["conflictChoices"] = c.choices;
        // A successful import answers with the backup's settings text.
        EXPECT_EQ(h.ok("import_full_backup", args), kSettings);

        std::vector<std::string> names;
        Json present_zeta;
        // The expected names are in byte order, uppercase before lowercase, and the list is
        // compared in the order list_servers returns it.
        for (const auto& s : h.ok("list_servers")) {
            names.push_back(s["name"]);
            if (s["name"] == "Zeta") present_zeta = s;
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(present_zeta["id"], zeta) << "a replaced server keeps its id";
        EXPECT_EQ(present_zeta["host"], c.zeta_host);
        EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", zeta}}), c.zeta_credentials);
    }

    // An unknown choice fails at argument parsing, and the server count shows nothing was
    // imported.
    const std::size_t before = h.ok("list_servers").size();
    EXPECT_EQ(
        h.fails("import_full_backup", {{"folderPath", folder.string()}, {"conflictChoices", {{"s-zeta", "merge"}}}}),
        "invalid args `conflictChoices` for command `import_full_backup`: invalid type: string \"merge\", "
        "expected one of \"skip\", \"replace\", \"keepBoth\"");
    EXPECT_EQ(h.ok("list_servers").size(), before) << "a bad choice imports nothing";
}

// Jobs come back under their ids, their targets following the servers and folders as the restore placed them.
TEST_F(FullBackup, RestoreBringsBackServersInTheirFolders) {
    fill_inventory();
    // The targets name one real server, one id that is in no backup ("s-gone"), and a folder, so
    // the restore has to remap or drop each of them.
    const Json request = {{"targets", {{"serverIds", {"s-zeta", "s-gone"}}, {"folderIds", {"f-clients"}}}},
                          {"kind", "command"},
                          {"text", "uptime"},
                          {"env", {{"TOKEN", "s3cret"}}},
                          {"sudo", false},
                          {"timeoutSeconds", 30},
                          {"concurrency", 4}};
    const Json job = h.ok("worker_job_save", {{"name", "check"}, {"request", request}, {"schedule", "every 5"}});
    // The job is disabled before export, so the restored job must stay disabled.
    h.ok("worker_job_enable", {{"id", job["id"]}, {"enabled", false}});
    fs::path folder = export_backup();
    // The job's environment is stored in clear in the backup file.
    EXPECT_EQ(Json::parse(read_file(folder / "worker_jobs.json"))[0]["request"]["env"]["TOKEN"], "s3cret");

    open_profile(h, "beta");
    std::string existing = create_folder(h, "Clients");  // merged with the backup's folder of that name
    create_server(h, "beta");
    // The import answers with kSettings even though folders were merged.
    EXPECT_EQ(h.ok("import_full_backup", {{"folderPath", folder.string()}}), kSettings);

    // The existing "Clients" keeps its own id. "f-acme" keeps the backup's id, and its parent is
    // remapped to the existing folder.
    Json folders = h.ok("list_folders");
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0]["id"], existing);
    EXPECT_EQ(folders[1]["id"], "f-acme");
    EXPECT_EQ(folders[1]["parentId"], existing);

    std::map<std::string, Json> by_name;
    for (const auto& s : h.ok("list_servers")) by_name[s["name"]] = s;
    // Four servers: the present "beta", plus Zeta, alpha and a renamed "beta (1)" from the backup.
    ASSERT_EQ(by_name.size(), 4u);
    EXPECT_EQ(by_name["Zeta"]["folderId"], "f-acme");
    EXPECT_EQ(by_name["alpha"]["folderId"], existing);
    EXPECT_TRUE(by_name["beta (1)"]["folderId"].is_null());
    EXPECT_EQ(by_name["alpha"]["usePassiveMode"], false);
    EXPECT_EQ(by_name["beta (1)"]["protocol"], "ftps");
    // Folders keep the backup's ids, but restored servers get new ones.
    EXPECT_NE(by_name["Zeta"]["id"], "s-zeta");
    // createdAt is a new UTC timestamp with an explicit +00:00 offset, not the backup's
    // "2025-01-02 03:04:05".
    EXPECT_TRUE(std::regex_match(by_name["Zeta"]["createdAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)")));
    EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", by_name["Zeta"]["id"]}}), Json({{"password", "p\"w\\1"}}));
    EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", by_name["alpha"]["id"]}}),
              Json({{"privateKey", "-----BEGIN-----\nabc\n"}}));
    EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", by_name["beta (1)"]["id"]}}), Json({{"password", ""}}));
    const Json jobs = h.ok("worker_job_list");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["id"], job["id"]);
    // Server and folder targets follow their new ids, "s-gone" is dropped, and an empty labels
    // list is added.
    EXPECT_EQ(jobs[0]["request"]["targets"], Json({{"serverIds", {by_name["Zeta"]["id"]}},
                                                   {"folderIds", {existing}},
                                                   {"labels", Json::array()}}));  // "s-gone" left out
    EXPECT_EQ(jobs[0]["request"]["env"]["TOKEN"], "s3cret");
    EXPECT_EQ(jobs[0]["schedule"], "every 5");
    EXPECT_EQ(jobs[0]["enabled"], false);

    // A job the restore cannot take stops it before anything is written.
    const std::string jobs_text = read_file(folder / "worker_jobs.json");
    // A schedule of "every 0" is refused while parsing, so the server count stays at four.
    write_file(folder / "worker_jobs.json",
               R"([{"id": "j", "name": "x", "request": )" + request.dump() + R"(, "schedule": "every 0"}])");
    EXPECT_EQ(h.fails("import_full_backup", {{"folderPath", folder.string()}})
                  .rfind("Failed to parse worker_jobs.json: job 'x': ", 0),
              0u);
    EXPECT_EQ(h.ok("list_servers").size(), 4u) << "nothing written";
    write_file(folder / "worker_jobs.json", jobs_text);

    // Again: the folders are found, not doubled; the servers take the next free names; the job is written over.
    h.ok("import_full_backup", {{"folderPath", folder.string()}});
    EXPECT_EQ(h.ok("worker_job_list").size(), 1u);
    EXPECT_EQ(h.ok("list_folders").size(), 2u);
    Json names = Json::array();
    for (const auto& s : h.ok("list_servers")) names.push_back(s["name"]);
    // The second import adds the next free suffix for every clashing name: (1) for Zeta and alpha,
    // (2) for beta.
    EXPECT_EQ(names, Json::array({"Zeta", "Zeta (1)", "alpha", "alpha (1)", "beta", "beta (1)", "beta (2)"}));
}

// The terminal schemes of a folder and a server stay across a restart and come back from a backup.
TEST_F(FullBackup, TerminalSchemesSurviveARestartAndTravelWithTheBackup) {
    const std::string folder = create_folder(h, "Prod");
    h.ok("set_folder_marks", {{"id", folder}, {"color", "#16a34a"}, {"terminalScheme", "Nord"}});
    create_server(h, "web", {{"folderId", folder}, {"terminalScheme", "Imported One"}});
    create_server(h, "plain");
    // Collects the first folder's scheme, then each server's scheme in list order; expected lists
    // "plain" before "web".
    const auto schemes = [](CommandHarness& on) {
        Json out = Json::array({on.ok("list_folders")[0]["terminalScheme"]});
        for (const auto& s : on.ok("list_servers")) out.push_back(s["terminalScheme"]);
        return out;
    };
    const Json expected = {"Nord", nullptr, "Imported One"};  // servers by name: plain, web

    // A second harness on the same data directory acts as a restart; the profile must be loaded
    // and unlocked before it can be read.
    CommandHarness again(h.data_dir());
    again.ok("load_profile", {{"id", profile}});
    ASSERT_EQ(again.ok("authenticate", {{"password", kPassword}}), Json(true));
    EXPECT_EQ(schemes(again), expected);

    // The same schemes, and the folder's colour, must come back in a fresh profile from the
    // backup.
    const fs::path backup = export_backup();
    open_profile(h, "restored");
    h.ok("import_full_backup", {{"folderPath", backup.string()}});
    EXPECT_EQ(schemes(h), expected);
    EXPECT_EQ(h.ok("list_folders")[0]["color"], "#16a34a");
}

// A serial server's line settings round-trip through the backup, and its host is the device path.
TEST_F(FullBackup, ASerialLineTravelsWithItsSettings) {
    const Json line = {
        {"device", "/dev/ttyUSB0"}, {"speed", 9600}, {"dataBits", 8}, {"parity", "none"}, {"stopBits", 1},
        {"flowControl", "none"},    {"enter", "lf"}};
    h.ok("create_server", {{"server", serial_server_input("console", line)}});
    const fs::path backup = export_backup();
    open_profile(h, "restored");
    h.ok("import_full_backup", {{"folderPath", backup.string()}});
    for (const auto& s : h.ok("list_servers"))
        if (s["name"] == "console") {
            EXPECT_EQ(s["serial"], line);
            EXPECT_EQ(s["host"], "/dev/ttyUSB0");
            return;
        }
    ADD_FAILURE() << "the serial line was not restored";
}

// A handmade backup mixes good and bad records. Each bad record is skipped or moved to the root
// with a message on stderr, while the rest are restored. The settings text, with odd values and an
// extra key, is answered back verbatim.
TEST_F(FullBackup, RestoreSkipsOnlyWhatTheDatabaseRefusesAndSaysSo) {
    const fs::path folder = home.path() / "handmade";
    write_file(folder / "settings.json",
               R"({"theme": 1, "editor": "x", "externalEditor": null, "extra": true, "folders": [
                   {"id": "child", "name": "child", "parentId": "parent"},
                   {"id": "parent", "name": "parent", "parentId": "gone"},
                   {"id": "loop-a", "name": "a", "parentId": "loop-b"},
                   {"id": "loop-b", "name": "b", "parentId": "loop-a"},
                   42]})");
    // Every entry shares the id "x"; changes overrides or adds fields on top of the base record.
    auto entry = [](const std::string& name, Json changes) {
        Json e = {{"id", "x"},         {"name", name},     {"host", "h"},
                  {"port", 22},        {"username", "u"},  {"authType", "password"},
                  {"protocol", "ssh"}, {"createdAt", "c"}, {"updatedAt", "u"}};
        for (const auto& [k, v] : changes.items()) e[k] = v;
        return e;
    };
    Json servers = Json::array({
        entry("in-child", {{"folderId", "child"}}),
        entry("in-loop", {{"folderId", "loop-a"}}),
        entry("lost-folder", {{"folderId", "never-listed"}}),
        entry("capital", {{"authType", "Password"}}),
        entry("sftp", {{"protocol", "sftp"}}),
        entry("dup", {}),
        entry("dup", {}),
    });
    write_file(folder / "server_connections.json", servers.dump());
    // A present "dup" makes both incoming "dup" entries clash, and both are renamed against the
    // names that existed before the import.
    create_server(h, "dup");

    // The skip messages go to stderr, so it is captured around the import only.
    testing::internal::CaptureStderr();
    std::string answer = h.ok("import_full_backup", {{"folderPath", folder.string()}});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, read_file(folder / "settings.json"));
    // "Entry 5" counts from one, so it is the bare 42 at the end of the folder list.
    for (const char* line : {"Folder entry 5 skipped: not a folder record",
                             "Folder 'parent' restored at the root: its parent gone is not in the backup",
                             "Server 'lost-folder' placed at the root: its folder never-listed could not be restored",
                             "Server 'capital' not restored: Database error: error returned from database: (code: 275)",
                             "Server 'sftp' not restored: Database error: error returned from database: (code: 275)"})
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;

    std::map<std::string, Json> folders;
    for (const auto& f : h.ok("list_folders")) folders[f["id"]] = f;
    // Four folders: child, parent, loop-a and loop-b. The 42 entry is not a folder.
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders["child"]["parentId"], "parent");
    EXPECT_TRUE(folders["parent"]["parentId"].is_null());
    // The inequality of the two null checks holds only when exactly one member of the loop lost
    // its parent.
    EXPECT_TRUE(folders["loop-a"]["parentId"].is_null() != folders["loop-b"]["parentId"].is_null())
        << "a parent cycle is broken once";

    std::multimap<std::string, Json> by_name;
    for (const auto& s : h.ok("list_servers")) by_name.emplace(s["name"], s);
    EXPECT_EQ(by_name.find("in-child")->second["folderId"], "child");
    EXPECT_EQ(by_name.find("in-loop")->second["folderId"], "loop-a");
    EXPECT_TRUE(by_name.find("lost-folder")->second["folderId"].is_null());
    EXPECT_EQ(by_name.count("capital"), 0u);
    EXPECT_EQ(by_name.count("sftp"), 0u);
    // Both copies end up as "dup (1)", since names added during the import are not checked
    // against.
    EXPECT_EQ(by_name.count("dup (1)"), 2u) << "the clash set holds the names present before the import";
}

// Each case gets its own folder and must fail with the given prefix; a bare prefix like "Failed to
// parse settings.json: " only pins which file failed.
TEST_F(FullBackup, UnreadableBackupsImportNothing) {
    const std::string valid_settings = R"({"theme": null, "editor": null, "externalEditor": null, "folders": []})";
    const std::string valid_servers =
        R"([{"id": "x", "name": "n", "host": "h", "port": 22, "username": "u", "authType": "password",
             "protocol": "ssh", "createdAt": "c", "updatedAt": "u"}])";
    struct Case {
        std::optional<std::string> settings;
        std::optional<std::string> servers;
        std::string error;
    } cases[] = {
        {std::nullopt, valid_servers, "Failed to read settings.json: No such file or directory (os error 2)"},
        {"{}", valid_servers, "Failed to parse settings.json: missing field `theme`"},
        {R"({"theme": null, "editor": null, "externalEditor": null, "folders": null})", valid_servers,
         "Failed to parse settings.json: invalid type: null, expected a sequence"},
        {valid_settings + " x", valid_servers, "Failed to parse settings.json: "},
        {std::string("{\"theme\": \"\xff\"}"), valid_servers,
         "Failed to read settings.json: stream did not contain valid UTF-8"},
        {valid_settings, std::nullopt,
         "Failed to read server_connections.json: No such file or directory (os error 2)"},
        {valid_settings, "{}", "Failed to parse server_connections.json: invalid type: map, expected a sequence"},
        {valid_settings, Json::parse(valid_servers).dump().insert(1, R"({"name": 1},)"),
         "Failed to parse server_connections.json: missing field `id`"},
    };
    // The counter gives each case a fresh folder, so files from an earlier case never remain.
    int n = 0;
    for (const auto& c : cases) {
        const fs::path folder = home.path() / ("case" + std::to_string(n++));
        fs::create_directories(folder);
        if (c.settings) write_file(folder / "settings.json", *c.settings);
        if (c.servers) write_file(folder / "server_connections.json", *c.servers);
        std::string error = h.fails("import_full_backup", {{"folderPath", folder.string()}});
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << folder;
    }
    // The first server is valid and the second lacks createdAt. The failure shows that the whole
    // file is parsed before any server is written, and the empty list confirms it.
    Json no_created_at = Json::parse(valid_servers);
    no_created_at.push_back(no_created_at[0]);
    no_created_at[1].erase("createdAt");
    write_file(home.path() / "last" / "settings.json", valid_settings);
    write_file(home.path() / "last" / "server_connections.json", no_created_at.dump());
    EXPECT_EQ(h.fails("import_full_backup", {{"folderPath", (home.path() / "last").string()}}),
              "Failed to parse server_connections.json: missing field `createdAt`");
    EXPECT_EQ(h.ok("list_servers"), Json::array());
}

TEST_F(FullBackup, NeedsAnUnlockedProfile) {
    // Loading without authenticating leaves the profile locked.
    h.ok("load_profile", {{"id", profile}});
    EXPECT_EQ(h.fails("export_full_backup"), "Authentication error: Profile is locked");
    const fs::path folder = home.path() / "ok";
    write_file(folder / "settings.json", R"({"theme": null, "editor": null, "externalEditor": null, "folders": []})");
    write_file(folder / "server_connections.json", "[]");
    EXPECT_EQ(h.fails("import_full_backup", {{"folderPath", folder.string()}}),
              "Authentication error: Profile is locked");
    // A missing folder reports the read error instead of the lock, so the files are read first.
    EXPECT_EQ(h.fails("import_full_backup", {{"folderPath", (home.path() / "missing").string()}}),
              "Failed to read settings.json: No such file or directory (os error 2)")
        << "the files are read before the profile is looked at";
    EXPECT_EQ(h.fails("full_backup_conflicts", {{"folderPath", folder.string()}}),
              "Authentication error: Profile is locked");
}

}  // namespace
}  // namespace k5::test
