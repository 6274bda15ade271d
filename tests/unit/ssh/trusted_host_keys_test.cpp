// Host keys the profile keeps so they sync, and the way back into the app's known_hosts file: only keys of
// the profile's own servers are taken from the file, a synced key never replaces one the file holds, and
// nothing a synced record holds can become more than one plain line of the file.
#include "remote/ssh/trusted_host_keys.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "profile/profile_database.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

// Each test gets a profile database in its own temp folder, one pooled connection held for the
// whole test, and a KnownHosts store on the folder's known_hosts file, which the tests write
// before calling the code that reads it.
class TrustedHostKeysTest : public ::testing::Test {
protected:
    // Returns the blob kept under a record id, or an empty string when no row has that id.
    std::string kept(const std::string& id) {
        auto row = db().query_optional("SELECT key_base64 FROM trusted_host_keys WHERE id = ?", id);
        return row ? row->get<std::string>(0) : "";
    }
    db::Connection& db() { return *lease_; }

    test::TempDir dir_;
    // Members initialise in declaration order, so dir_ must stay above database_, and database_
    // above lease_, since each is built from the one before.
    std::shared_ptr<ProfileDatabase> database_ = ProfileDatabase::open((dir_ / "p.db").string());
    db::Pool::Lease lease_ = database_->pool->acquire();
    KnownHosts store_{dir_ / "known_hosts"};
};

TEST_F(TrustedHostKeysTest, KeysOfTheProfilesServersAreTakenFromTheFileAndKeptOnce) {
    // Only these two servers belong to the profile; other.example in the file below matches none
    // of them, so it must not be taken.
    db().execute(
        "INSERT INTO servers (id, name, host, port, username, auth_type) VALUES ('s1', 'web', 'web.example', 2222, "
        "'u', 'agent'), ('s2', 'db', 'db.example', 22, 'u', 'agent')");
    std::ofstream(dir_ / "known_hosts") << "[web.example]:2222 ssh-ed25519 AAAAweb\n"
                                        << "@revoked db.example ssh-rsa AAAAold\n"
                                        << "db.example ssh-rsa AAAAdb\n"
                                        << "other.example ssh-ed25519 AAAAother\n";
    // The expected ids show the record id format: the host, in brackets with its port when the
    // port is not 22, then the key type. For example, web at 2222 gives "[web.example]:2222
    // ssh-ed25519". The @revoked line is skipped, so db keeps AAAAdb, not AAAAold.
    keep_stored_host_keys(db(), store_);
    keep_trusted_host_key(db(), {"web.example", 2222, "ssh-ed25519", "AAAAweb"});  // trusted again: one record
    EXPECT_EQ(db().query_scalar<int>("SELECT COUNT(*) FROM trusted_host_keys"), 2);
    EXPECT_EQ(kept("[web.example]:2222 ssh-ed25519"), "AAAAweb");
    EXPECT_EQ(kept("db.example ssh-rsa"), "AAAAdb");
    // The same id with a new blob replaces the kept key rather than adding a second row.
    keep_trusted_host_key(db(), {"db.example", 22, "ssh-rsa", "AAAAnew"});
    EXPECT_EQ(kept("db.example ssh-rsa"), "AAAAnew");
}

TEST_F(TrustedHostKeysTest, SyncedKeysGoIntoTheFileNeverOverAnotherKeyNorAsMoreThanOneLine) {
    std::ofstream(dir_ / "known_hosts") << "held.example ssh-ed25519 AAAAheld\n";
    struct Case {
        std::string id, host;
        std::int64_t port;
        std::string type, blob;
        bool added;
    };
    // Only well-formed records for hosts the file does not already hold are written. Host patterns
    // (*, ?, !) are refused, as is a newline or space in the type or blob, and a port outside
    // 1..65535.
    const std::vector<Case> cases = {
        {"new", "new.example", 22, "ssh-ed25519", "AAAAnew+/=", true},
        {"v6", "fe80::1%eth0", 2200, "ecdsa-sha2-nistp256", "AAAAv6", true},
        {"held", "held.example", 22, "ssh-ed25519", "AAAAsynced", false},  // the file's own key stays
        {"wildcard", "*", 22, "ssh-ed25519", "AAAAall", false},
        {"pattern", "h?st", 22, "ssh-ed25519", "AAAAall", false},
        {"negated", "!h", 22, "ssh-ed25519", "AAAAall", false},
        {"marker in type", "m.example", 22, "ssh-ed25519\n@cert-authority * ssh-rsa", "AAAA", false},
        {"line in blob", "m.example", 22, "ssh-ed25519", "AAAA\n* ssh-rsa AAAA", false},
        {"spaced blob", "m.example", 22, "ssh-ed25519", "AAAA x", false},
        {"port", "p.example", 70000, "ssh-ed25519", "AAAA", false},
    };
    std::vector<std::string> ids;
    for (const auto& c : cases) {
        db().execute("INSERT INTO trusted_host_keys (id, host, port, key_type, key_base64) VALUES (?, ?, ?, ?, ?)",
                     c.id, c.host, c.port, c.type, c.blob);
        ids.push_back(c.id);
    }
    ids.push_back("never kept");
    // The count is 2, for new and v6 only; "never kept" has no row and is passed over without
    // failing.
    EXPECT_EQ(record_kept_host_keys(db(), store_, ids), 2u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        bool found = false;
        // The range check keeps the uint16_t cast honest: 70000 would wrap to 4464 and look up a
        // different port.
        if (c.port > 0 && c.port < 65536)
            for (const auto& k : store_.keys(c.host, static_cast<std::uint16_t>(c.port)))
                found = found || k.base64 == c.blob;
        EXPECT_EQ(found, c.added);
    }
    // The held line stays first and untouched. The IPv6 host on port 2200 is written bracketed
    // with its port, while port 22 is written as the bare host.
    EXPECT_EQ(test::read_file(dir_ / "known_hosts"),
              "held.example ssh-ed25519 AAAAheld\nnew.example ssh-ed25519 AAAAnew+/=\n"
              "[fe80::1%eth0]:2200 ecdsa-sha2-nistp256 AAAAv6\n");
}

}  // namespace
}  // namespace k5
