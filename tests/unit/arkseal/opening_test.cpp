// Opening: where files land, and that nothing is written outside the destination.
#include <gtest/gtest.h>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/manifest.hpp"
#include "arkseal/open.hpp"
#include "arkseal/seal.hpp"
#include "support/temp_dir.hpp"
#include "unit/arkseal/arkseal_fixtures.hpp"

namespace k5::arkseal {
namespace {

using namespace k5::arkseal::test;

// Runs one open and returns "ok" or the ArksealError message, so header, key and filesystem
// failures all compare as text.
std::string open_error(const fs::path& container, std::optional<std::string> output, const std::string& key) {
    try {
        decrypt_container(container, output, key);
        return "ok";
    } catch (const ArksealError& e) {
        return e.what();
    }
}

class OpeningTest : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return tmp_ / name; }
    // Seals one input with no output path, which puts the container beside it as <input>.enc.k5.
    // Returns the recovery key in its dashed display form, the form a user types back.
    std::string seal(const std::string& input) {
        const SecretText key = encrypt_container({{path(input).string()}, std::nullopt, false});
        return std::string(format_recovery_key(key.view()).view());
    }
    k5::test::TempDir tmp_;
};

TEST_F(OpeningTest, DefaultDestinationIsTheRootNameBesideTheContainer) {
    write_file(path("docs") / "a.txt", "a");
    const std::string key = seal("docs");
    testing::internal::CaptureStdout();
    // With no destination, the root name beside the container is used, and here that is the
    // existing docs input folder itself. The tree therefore lands at docs/docs, and the chosen
    // path is printed once.
    EXPECT_EQ(open_error(path("docs.enc.k5"), std::nullopt, key), "ok");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Restoring to " + path("docs").string() + "\n");
    EXPECT_EQ(read_file(path("docs") / "docs" / "a.txt"), "a");
    // An explicit destination is used as the parent of the root folder.
    EXPECT_EQ(open_error(path("docs.enc.k5"), path("restore").string(), key), "ok");
    EXPECT_EQ(read_file(path("restore") / "docs" / "a.txt"), "a");

    // A single file's container opened beside that file: the folder cannot be made over the file.
    write_file(path("notes.txt"), "n");
    const std::string notes = seal("notes.txt");
    // The default destination here is the input file notes.txt itself, so making a folder there
    // fails with ENOTDIR. An explicit destination avoids the clash.
    EXPECT_EQ(open_error(path("notes.txt.enc.k5"), std::nullopt, notes), "Not a directory (os error 20)");
    EXPECT_EQ(open_error(path("notes.txt.enc.k5"), path("elsewhere").string(), notes), "ok");
    EXPECT_EQ(read_file(path("elsewhere") / "notes.txt"), "n");
}

TEST_F(OpeningTest, HeaderFaultsComeBeforeTheKeyIsLookedAt) {
    write_file(path("seven"), "ENCK5\0\0");
    write_file(path("magic-only"), std::string("ENCK5\0\0\0", 8));
    write_file(path("in") / "a", "a");
    const std::string key = seal("in");
    auto full = read_bytes(path("in.enc.k5"));
    // Copies a real container and overwrites bytes at one header offset, so each variant breaks
    // exactly the header field its expected message names.
    auto variant = [&](const char* name, std::size_t at, std::vector<std::uint8_t> bytes) {
        auto b = full;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        write_bytes(path(name), b);
        return path(name);
    };
    // "seven" holds fewer bytes than magic-only and fails the magic check. magic-only passes that
    // check and then runs out of bytes on the next read.
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {path("missing"), "No such file or directory (os error 2)"},
        {path("seven"), "Not a valid .enc.k5 container (invalid magic bytes)"},
        {path("magic-only"), "failed to fill whole buffer"},
        {variant("v2", 8, {2, 0}), "Unsupported container version: 2. Please upgrade encrypt-k5."},
        {variant("len", 10, {133}), "Invalid header length"},
        {variant("salt", 20, std::vector<std::uint8_t>(16, 0)), "Invalid header: KDF salt is all zeros"},
        {variant("nonce", 36, std::vector<std::uint8_t>(24, 0)), "Invalid header: base nonce is all zeros"},
    };
    // Every case gets text that cannot parse as a key, yet each still reports its header error, so
    // the header is checked before the key is looked at.
    for (const auto& [file, error] : cases) EXPECT_EQ(open_error(file, path("o").string(), "not a key"), error);
    // No case created the destination, so nothing is written before the header is accepted.
    EXPECT_FALSE(fs::exists(path("o")));
}

TEST_F(OpeningTest, SymbolicLinksAtTheDestinationAreNeverFollowed) {
    write_file(path("docs") / "a.txt", "payload");
    write_file(path("docs") / "sub" / "b.txt", "payload");
    const std::string key = seal("docs");
    write_file(path("outside") / "a.txt", "untouched");
    // The outside file gets a distinct mode so that a chmod through a link would show in the final
    // check.
    fs::permissions(path("outside") / "a.txt", static_cast<fs::perms>(0640));

    // A link where a folder goes, and a link where a file goes.
    fs::create_directories(path("d1"));
    // A link stands in place of the root folder. Opening stops there and names the link relative
    // to the destination.
    fs::create_directory_symlink(path("outside"), path("d1") / "docs");
    EXPECT_EQ(open_error(path("docs.enc.k5"), path("d1").string(), key), "Refusing to follow symbolic link at docs");
    fs::create_directories(path("d2") / "docs");
    // A link stands in place of a file; writing through it would overwrite outside/a.txt.
    fs::create_symlink(path("outside") / "a.txt", path("d2") / "docs" / "a.txt");
    EXPECT_EQ(open_error(path("docs.enc.k5"), path("d2").string(), key),
              "Refusing to follow symbolic link at docs/a.txt");
    fs::create_directories(path("d3") / "docs");
    // A link stands in place of a subfolder; following it would put b.txt into outside.
    fs::create_directory_symlink(path("outside"), path("d3") / "docs" / "sub");
    EXPECT_EQ(open_error(path("docs.enc.k5"), path("d3").string(), key),
              "Refusing to follow symbolic link at docs/sub");

    // The contents, the absence of b.txt and the unchanged mode together show that none of the
    // three opens wrote, created or changed anything through a link.
    EXPECT_EQ(read_file(path("outside") / "a.txt"), "untouched");
    EXPECT_FALSE(fs::exists(path("outside") / "b.txt"));
    EXPECT_EQ(fs::status(path("outside") / "a.txt").permissions(), static_cast<fs::perms>(0640));
}

TEST_F(OpeningTest, PrivilegeBitsAreNotRestored) {
    FileIndex idx;
    idx.root_name = "r";
    // Both modes carry bits above the 0777 permission bits, and only the low bits must come back:
    // 0106755 opens as 0755 and 041777 as 0777.
    idx.entries = {{"r", std::nullopt, 0, 041777, {1'600'000'000, 0}, true},
                   {"r/tool", std::nullopt, 4, 0106755, {1'600'000'000, 0}, false}};
    idx.total_size = 4;
    // The container is written straight from this manifest and one four-byte piece rather than by
    // sealing a tree, so the stored modes are exactly the ones above.
    Forge f;
    f.manifest = encode_file_index(idx);
    f.pieces = {bytes_of("tool")};
    const std::string key = f.write(path("priv.enc.k5"));
    ASSERT_EQ(open_error(path("priv.enc.k5"), path("o").string(), key), "ok");
    EXPECT_EQ(fs::status(path("o") / "r" / "tool").permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(path("o") / "r").permissions(), static_cast<fs::perms>(0777));
}

TEST_F(OpeningTest, OpeningTwiceReplacesTheFilesAndLeavesOthersAlone) {
    write_file(path("docs") / "a.txt", "first");
    write_file(path("docs") / "b.txt", "");
    write_file(path("docs") / "c.txt", "third");
    const std::string key = seal("docs");
    ASSERT_EQ(open_error(path("docs.enc.k5"), path("o").string(), key), "ok");
    // The edited content is longer than "first", so a second open that did not truncate would
    // leave a tail behind.
    write_file(path("o") / "docs" / "a.txt", "edited since, and longer");
    // This file is not in the manifest and must survive the second open.
    write_file(path("o") / "docs" / "mine.txt", "mine");
    ASSERT_EQ(open_error(path("docs.enc.k5"), path("o").string(), key), "ok");
    EXPECT_EQ(read_file(path("o") / "docs" / "a.txt"), "first");
    EXPECT_EQ(read_file(path("o") / "docs" / "b.txt"), "");
    EXPECT_EQ(read_file(path("o") / "docs" / "c.txt"), "third");
    EXPECT_EQ(read_file(path("o") / "docs" / "mine.txt"), "mine");
}

}  // namespace
}  // namespace k5::arkseal
