// The app's host-key record: keys the user trusted, keyed by host, port and key type, never rewritten
// behind our back.
#include "remote/ssh/known_hosts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "remote/ssh/ssh_failure.hpp"
#include "support/sshd_server.hpp"

namespace k5 {
namespace {

using R = KnownHosts::Recorded;

// The same store takes five records in turn, so the answers show what an entry is keyed by. A
// second port is its own entry. A differently cased host with the same key is already there. A new
// blob for a type already held answers OtherKeyOfType. A new type is added beside the old one.
TEST(KnownHosts, RecordsOneKeyPerHostPortAndType) {
    test::TempDir dir;
    KnownHosts store(dir / "known_hosts");
    EXPECT_EQ(store.record("example.org", 22, "ssh-ed25519", "AAAAkey1"), R::Added);
    EXPECT_EQ(store.record("example.org", 2222, "ssh-ed25519", "AAAAkey2"), R::Added);  // another port, another host
    EXPECT_EQ(store.record("Example.ORG", 22, "ssh-ed25519", "AAAAkey1"), R::AlreadyThere);
    EXPECT_EQ(store.record("example.org", 22, "ssh-ed25519", "AAAAkey2"), R::OtherKeyOfType);
    EXPECT_EQ(store.record("example.org", 22, "ssh-rsa", "AAAAkey3"), R::Added);  // another type is not a change

    // Entries are appended in order as "host type blob" lines, and a port other than 22 is written
    // as "[host]:port". The refused OtherKeyOfType record left no line.
    EXPECT_EQ(
        test::read_file(dir / "known_hosts"),
        "example.org ssh-ed25519 AAAAkey1\n[example.org]:2222 ssh-ed25519 AAAAkey2\nexample.org ssh-rsa AAAAkey3\n");
    // keys() matches the host case-insensitively and answers entries in file order, so index 1 is
    // the rsa key added last.
    ASSERT_EQ(store.keys("EXAMPLE.org", 22).size(), 2u);
    EXPECT_EQ(store.keys("example.org", 22)[1].type, "ssh-rsa");
    // Only the owner may read and write the file.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "known_hosts").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The file mixes a comment, a hashed host, a marker line, a comma list holding a bracketed host
// with text after the blob, and a last line with no newline.
TEST(KnownHosts, ReadsOpenSshLinesItDidNotWrite) {
    test::TempDir dir;
    std::ofstream(dir / "known_hosts") << "# a comment\n"
                                       << "|1|hashed|entry ssh-ed25519 AAAAhashed\n"
                                       << "@revoked * ssh-rsa AAAAold\n"
                                       << "alias,[10.0.0.1]:2200 ssh-ed25519 AAAAmulti comment text\n"
                                       << "last.example ssh-ed25519 AAAAnoeol";
    KnownHosts store(dir / "known_hosts");
    EXPECT_EQ(store.record("10.0.0.1", 2200, "ssh-ed25519", "AAAAmulti"), R::AlreadyThere);
    EXPECT_EQ(store.record("alias", 22, "ssh-ed25519", "AAAAother"), R::OtherKeyOfType);
    EXPECT_EQ(store.record("new.example", 22, "ssh-rsa", "AAAAnew"), R::Added);  // the @revoked line is no record
    std::string text = test::read_file(dir / "known_hosts");
    // The new entry starts on its own line even though the file did not end in a newline.
    EXPECT_NE(text.find("AAAAnoeol\nnew.example ssh-rsa AAAAnew\n"), std::string::npos) << text;
}

TEST(KnownHosts, HostsThatCannotBeAnEntryAreRefused) {
    test::TempDir dir;
    KnownHosts store(dir / "known_hosts");
    // A space, a comma, a newline, a leading "#" or an empty host would each break or change the
    // meaning of a line.
    for (std::string host : {"a b", "a,b", "a\nb", "#a", ""}) {
        SCOPED_TRACE(host);
        EXPECT_THROW(store.record(host, 22, "ssh-ed25519", "AAAA"), SshFailure);
    }
    // The parent directory does not exist, so the write fails and surfaces as SshFailure.
    KnownHosts unwritable(dir / "missing-dir" / "known_hosts");
    EXPECT_THROW(unwritable.record("h", 22, "ssh-ed25519", "AAAA"), SshFailure);
}

}  // namespace
}  // namespace k5
