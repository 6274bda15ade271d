// Sealing and opening through the real dispatcher, as the archive screen calls them.
#include <gtest/gtest.h>

#include "support/command_harness.hpp"
#include "unit/arkseal/arkseal_fixtures.hpp"

namespace k5 {
namespace {

using namespace k5::arkseal::test;

TEST(ArksealCommands, SealAndOpenThroughTheBridge) {
    k5::test::CommandHarness h;
    const fs::path root = h.temp().path();
    write_file(root / "docs" / "a.txt", "through the bridge");
    write_file(root / "docs" / "b" / "c.txt", "");

    Json key = h.ok("encrypt_command", {{"paths", {(root / "docs").string()}}, {"output", nullptr}});
    ASSERT_TRUE(key.is_string());
    EXPECT_EQ(key.get<std::string>().size(), 74u);
    ASSERT_TRUE(fs::exists(root / "docs.enc.k5"));

    EXPECT_EQ(h.ok("decrypt_command", {{"container", (root / "docs.enc.k5").string()},
                                       {"output", (root / "restored").string()},
                                       {"recoveryKey", key}}),
              Json());
    EXPECT_EQ(read_file(root / "restored" / "docs" / "a.txt"), "through the bridge");
    EXPECT_TRUE(fs::is_regular_file(root / "restored" / "docs" / "b" / "c.txt"));
    EXPECT_TRUE(h.sink.events().empty());

    // Errors arrive as the archive's own texts, without a prefix.
    EXPECT_EQ(
        h.fails("decrypt_command", {{"container", (root / "docs.enc.k5").string()}, {"recoveryKey", "0000-0000"}}),
        "Invalid Recovery Key (decryption failed)");
    EXPECT_EQ(h.fails("encrypt_command", {{"paths", {(root / "nope").string()}}}),
              "Path does not exist: " + (root / "nope").string());
    EXPECT_EQ(h.fails("encrypt_command", {{"paths", (root / "docs").string()}}),
              "invalid args `paths` for command `encrypt_command`: invalid type: string \"" + (root / "docs").string() +
                  "\", expected a sequence");
    EXPECT_EQ(h.fails("decrypt_command", {{"container", "x"}}),
              "invalid args `recoveryKey` for command `decrypt_command`: command decrypt_command missing required key "
              "recoveryKey");
}

}  // namespace
}  // namespace k5
