// The app's host-key record: trust on first use, keyed by host and port, never rewritten behind our back.
#include "remote/ssh/known_hosts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "remote/ssh/ssh_failure.hpp"
#include "support/sshd_server.hpp"

namespace k5 {
namespace {

using V = KnownHosts::Verdict;

TEST(KnownHosts, FirstKeyIsRecordedThenOnlyThatKeyIsTrusted) {
    test::TempDir dir;
    KnownHosts store(dir / "known_hosts");
    EXPECT_EQ(store.check("example.org", 22, "ssh-ed25519", "AAAAkey1"), V::Recorded);
    EXPECT_EQ(store.check("example.org", 2222, "ssh-ed25519", "AAAAkey2"), V::Recorded);  // another port, another host
    EXPECT_EQ(store.check("Example.ORG", 22, "ssh-ed25519", "AAAAkey1"), V::Trusted);
    EXPECT_EQ(store.check("example.org", 22, "ssh-ed25519", "AAAAkey2"), V::Changed);
    EXPECT_EQ(store.check("example.org", 22, "ssh-rsa", "AAAAkey1"), V::Changed);  // another type counts as changed
    EXPECT_EQ(store.check("example.org", 2222, "ssh-ed25519", "AAAAkey2"), V::Trusted);

    EXPECT_EQ(test::read_file(dir / "known_hosts"),
              "example.org ssh-ed25519 AAAAkey1\n[example.org]:2222 ssh-ed25519 AAAAkey2\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "known_hosts").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(KnownHosts, ReadsOpenSshLinesItDidNotWrite) {
    test::TempDir dir;
    std::ofstream(dir / "known_hosts") << "# a comment\n"
                                       << "|1|hashed|entry ssh-ed25519 AAAAhashed\n"
                                       << "@revoked * ssh-rsa AAAAold\n"
                                       << "alias,[10.0.0.1]:2200 ssh-ed25519 AAAAmulti comment text\n"
                                       << "last.example ssh-ed25519 AAAAnoeol";
    KnownHosts store(dir / "known_hosts");
    EXPECT_EQ(store.check("10.0.0.1", 2200, "ssh-ed25519", "AAAAmulti"), V::Trusted);
    EXPECT_EQ(store.check("alias", 22, "ssh-ed25519", "AAAAother"), V::Changed);
    EXPECT_EQ(store.check("new.example", 22, "ssh-ed25519", "AAAAnew"), V::Recorded);
    std::string text = test::read_file(dir / "known_hosts");
    EXPECT_NE(text.find("AAAAnoeol\nnew.example ssh-ed25519 AAAAnew\n"), std::string::npos) << text;
}

TEST(KnownHosts, HostsThatCannotBeAnEntryAreRefused) {
    test::TempDir dir;
    KnownHosts store(dir / "known_hosts");
    for (std::string host : {"a b", "a,b", "a\nb", "#a", ""}) {
        SCOPED_TRACE(host);
        EXPECT_THROW(store.check(host, 22, "ssh-ed25519", "AAAA"), SshFailure);
    }
    KnownHosts unwritable(dir / "missing-dir" / "known_hosts");
    EXPECT_THROW(unwritable.check("h", 22, "ssh-ed25519", "AAAA"), SshFailure);
}

}  // namespace
}  // namespace k5
