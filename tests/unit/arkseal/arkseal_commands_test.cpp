// Sealing and opening through the real dispatcher, as the archive screen calls them.
#include <gtest/gtest.h>

#include "support/command_harness.hpp"
#include "unit/arkseal/arkseal_fixtures.hpp"

namespace k5 {
namespace {

using namespace k5::arkseal::test;

// Seals a folder holding one text file and one empty file in a nested folder, opens it elsewhere,
// then checks how failing calls report their errors.
TEST(ArksealCommands, SealAndOpenThroughTheBridge) {
    k5::test::CommandHarness h;
    const fs::path root = h.temp().path();
    write_file(root / "docs" / "a.txt", "through the bridge");
    write_file(root / "docs" / "b" / "c.txt", "");

    // A null output lets the command choose the place: the assertion below expects docs.enc.k5
    // beside the sealed folder. The answer is the recovery key in display form, whose length the
    // test pins at 74 characters.
    Json key = h.ok("encrypt_command", {{"paths", {(root / "docs").string()}}, {"output", nullptr}});
    ASSERT_TRUE(key.is_string());
    EXPECT_EQ(key.get<std::string>().size(), 74u);
    ASSERT_TRUE(fs::exists(root / "docs.enc.k5"));

    // A successful open answers a null Json value, and the restored tree keeps the sealed folder's
    // own name under the output folder.
    EXPECT_EQ(h.ok("decrypt_command", {{"container", (root / "docs.enc.k5").string()},
                                       {"output", (root / "restored").string()},
                                       {"recoveryKey", key}}),
              Json());
    EXPECT_EQ(read_file(root / "restored" / "docs" / "a.txt"), "through the bridge");
    EXPECT_TRUE(fs::is_regular_file(root / "restored" / "docs" / "b" / "c.txt"));
    // Neither the seal nor the open is expected to push anything to the harness sink.
    EXPECT_TRUE(h.sink.events().empty());

    // Errors arrive as the archive's own texts, without a prefix.
    EXPECT_EQ(
        h.fails("decrypt_command", {{"container", (root / "docs.enc.k5").string()}, {"recoveryKey", "0000-0000"}}),
        "Invalid Recovery Key (decryption failed)");
    EXPECT_EQ(h.fails("encrypt_command", {{"paths", {(root / "nope").string()}}}),
              "Path does not exist: " + (root / "nope").string());
    // Passing paths as a single string instead of an array fails while the arguments are parsed,
    // and the text names the argument, the command and the expected sequence.
    EXPECT_EQ(h.fails("encrypt_command", {{"paths", (root / "docs").string()}}),
              "invalid args `paths` for command `encrypt_command`: invalid type: string \"" + (root / "docs").string() +
                  "\", expected a sequence");
    // A missing recoveryKey is reported by argument parsing, before the container path is looked
    // at.
    EXPECT_EQ(h.fails("decrypt_command", {{"container", "x"}}),
              "invalid args `recoveryKey` for command `decrypt_command`: command decrypt_command missing required key "
              "recoveryKey");
}

// Opens a container once, edits all three restored files, then opens it again with a different
// choice per file and checks each outcome.
TEST(ArksealCommands, OpeningOverTakenFilesDoesWhatWasChosenForEach) {
    k5::test::CommandHarness h;
    const fs::path root = h.temp().path();
    write_file(root / "docs" / "a.txt", "sealed a");
    write_file(root / "docs" / "b.txt", "sealed b");
    write_file(root / "docs" / "c.txt", "sealed c");
    Json key = h.ok("encrypt_command", {{"paths", {(root / "docs").string()}}});
    const Json where = {
        {"container", (root / "docs.enc.k5").string()}, {"output", (root / "out").string()}, {"recoveryKey", key}};

    // Nothing there yet: no question.
    EXPECT_EQ(h.ok("decrypt_conflicts", where), Json::array());
    h.ok("decrypt_command", where);
    const fs::path out = root / "out" / "docs";
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(out / name, std::string("edited ") + name);
    // Narrowing a.txt to owner read and write lets the check below show that a skipped file keeps
    // its own permissions rather than the ones stored in the container.
    fs::permissions(out / "a.txt", fs::perms::owner_read | fs::perms::owner_write);

    Json taken = h.ok("decrypt_conflicts", where);
    ASSERT_EQ(taken.size(), 3u) << taken.dump();
    Json choices = Json::object();
    for (const auto& path : taken) {
        const std::string p = path.get<std::string>();
        // Choices are keyed by the paths exactly as decrypt_conflicts returned them.
        choices[p] = p.ends_with("a.txt") ? "skip" : p.ends_with("b.txt") ? "rename" : "overwrite";
    }
    Json with_choices = where;
    with_choices["conflicts"] = choices;
    h.ok("decrypt_command", with_choices);

    EXPECT_EQ(read_file(out / "a.txt"), "edited a.txt");  // kept, with its own permissions
    EXPECT_EQ(fs::status(out / "a.txt").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Rename leaves the edited file in place and writes the sealed copy as "b (1).txt", with the
    // number placed before the extension.
    EXPECT_EQ(read_file(out / "b.txt"), "edited b.txt");
    EXPECT_EQ(read_file(out / "b (1).txt"), "sealed b");
    EXPECT_EQ(read_file(out / "c.txt"), "sealed c");

    // Renaming again finds the next free name.
    h.ok("decrypt_command", with_choices);
    EXPECT_EQ(read_file(out / "b (2).txt"), "sealed b");

    // A choice other than overwrite, skip or rename fails argument parsing, and the text lists the
    // allowed values.
    with_choices["conflicts"] = {{"docs/a.txt", "merge"}};
    EXPECT_EQ(h.fails("decrypt_command", with_choices),
              "invalid args `conflicts` for command `decrypt_command`: expected {path: \"overwrite\" | \"skip\" | "
              "\"rename\"}");
}

}  // namespace
}  // namespace k5
