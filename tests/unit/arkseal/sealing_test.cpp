// Sealing: where the container goes, what the manifest holds, and that no input is ever lost.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "arkseal/archive_builder.hpp"
#include "arkseal/arkseal_error.hpp"
#include "arkseal/open.hpp"
#include "arkseal/scanner.hpp"
#include "arkseal/seal.hpp"
#include "support/temp_dir.hpp"
#include "unit/arkseal/arkseal_fixtures.hpp"

namespace k5::arkseal {
namespace {

using namespace k5::arkseal::test;

// Seals with the given inputs and optional output, third field false, and answers "ok" or the
// error text.
std::string seal_error(const std::vector<std::string>& inputs, std::optional<std::string> output) {
    try {
        encrypt_container({inputs, std::move(output), false});
        return "ok";
    } catch (const ArksealError& e) {
        return e.what();
    }
}

// Lists entry paths in index order, for comparing whole manifests at once.
std::vector<std::string> entry_paths(const FileIndex& idx) {
    std::vector<std::string> out;
    for (const auto& e : idx.entries) out.push_back(e.path);
    return out;
}

// Runs the working directory change for one test and restores it.
struct InDirectory {
    // Saves the current directory before switching, and the destructor switches back however the
    // scope is left.
    explicit InDirectory(const fs::path& dir) : old(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(old); }
    fs::path old;
};

class SealingTest : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return tmp_ / name; }
    k5::test::TempDir tmp_;
};

TEST_F(SealingTest, OutputPathRules) {
    write_file(path("docs") / "a.txt", "a");
    write_file(path("one.txt"), "1");
    write_file(path("two.txt"), "2");
    fs::create_directories(path("out-folder"));

    // A single input is sealed beside itself, named after it.
    const auto key = format_recovery_key(encrypt_container({{path("docs").string()}, std::nullopt, false}).view());
    EXPECT_EQ(key.size(), 74u);
    EXPECT_TRUE(fs::exists(path("docs.enc.k5")));
    // Several inputs go to archive.enc.k5 in the working directory.
    {
        InDirectory cwd(path("out-folder"));
        // With two inputs and no output, the container name comes from the current directory,
        // which is why the directory is moved first.
        encrypt_container({{path("one.txt").string(), path("two.txt").string()}, std::nullopt, false});
    }
    EXPECT_TRUE(fs::exists(path("out-folder") / "archive.enc.k5"));
    // An existing folder receives the container inside it; any other path is used as it is.
    encrypt_container({{path("one.txt").string()}, path("out-folder").string(), false});
    EXPECT_TRUE(fs::exists(path("out-folder") / "one.txt.enc.k5"));
    encrypt_container({{path("one.txt").string()}, path("any-name.bin").string(), false});
    EXPECT_TRUE(fs::exists(path("any-name.bin")));
    // An empty output text is a path that cannot be written.
    EXPECT_EQ(seal_error({path("one.txt").string()}, ""), "No such file or directory (os error 2)");
    EXPECT_EQ(seal_error({path("missing").string()}, std::nullopt), "Path does not exist: " + path("missing").string());
}

TEST_F(SealingTest, ScanBuildsTheManifestInWalkOrder) {
    write_file(path("docs") / "a.txt", "12345");
    fs::create_directories(path("docs") / "sub");
    write_file(path("docs") / "sub" / ".hidden", "");
    fs::create_symlink(path("docs") / "a.txt", path("docs") / "link-inside");
    fs::create_symlink(path("docs") / "a.txt", path("top-link"));
    set_mtime(path("docs") / "a.txt", -1000, 0);  // before 1970

    // The trailing slash does not change the root name. The link inside the tree is left out, the
    // folder comes first, and the total counts only a.txt's 5 bytes.
    ScanResult one = scan_paths({path("docs").string() + "/"});
    EXPECT_EQ(one.index.root_name, "docs");
    EXPECT_TRUE(one.archive);
    auto paths = entry_paths(one.index);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"docs", "docs/a.txt", "docs/sub", "docs/sub/.hidden"}));  // no link
    EXPECT_EQ(one.index.entries.front().path, "docs");  // a folder before its contents
    EXPECT_EQ(one.index.total_size, 5u);
    for (const auto& e : one.index.entries) {
        if (e.path == "docs/a.txt") {
            // An mtime of -1000 seconds becomes 0, so the scan succeeds where encode_file_index
            // would reject a pre-epoch time.
            EXPECT_EQ(e.modified, (FileTime{0, 0}));  // clamped, not fatal
            // The source is the input text joined with "/a.txt", not a normalised path.
            EXPECT_EQ(e.source, path("docs").string() + "/a.txt");
        }
    }

    // A link given as an input is followed and keeps its own name.
    ScanResult link = scan_paths({path("top-link").string()});
    ASSERT_EQ(link.index.entries.size(), 1u);
    EXPECT_EQ(link.index.entries[0].path, "top-link");
    EXPECT_EQ(link.index.entries[0].size, 5u);
    EXPECT_FALSE(link.archive);

    // Globs: sorted matches, dot files included; a lone pattern without matches names the container.
    write_file(path("g") / "b.txt", "");
    write_file(path("g") / "a.txt", "");
    write_file(path("g") / ".c.txt", "");
    write_file(path("g") / "d.log", "");
    // Only the pattern's last component, "*.txt", becomes root_name. Matches sort by name and
    // include .c.txt, while d.log is left out.
    ScanResult glob = scan_paths({path("g").string() + "/*.txt"});
    EXPECT_EQ(entry_paths(glob.index), (std::vector<std::string>{".c.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(glob.index.root_name, "*.txt");
    ScanResult none = scan_paths({path("g").string() + "/*.none"});
    EXPECT_TRUE(none.index.entries.empty());
    EXPECT_EQ(none.index.root_name, "*.none");

    // The position is the zero-based index of '[' in the whole input: the folder text, then '/' at
    // index size, then '[' at size + 1.
    EXPECT_EQ(seal_error({path("g").string() + "/[a"}, std::nullopt),
              "Invalid glob pattern: Pattern syntax error near position " +
                  std::to_string(path("g").string().size() + 1) + ": invalid range pattern");
    // Only the first 44 characters are compared, up to the "n" of "near"; the rest of this message
    // is not fixed by the test.
    EXPECT_EQ(seal_error({path("g").string() + "/***"}, std::nullopt).substr(0, 44),
              "Invalid glob pattern: Pattern syntax error n");
}

TEST_F(SealingTest, DuplicateEntryPathsAreRefused) {
    write_file(path("x") / "same.txt", "one");
    write_file(path("y") / "same.txt", "two");
    // Both inputs become a top-level entry named same.txt. The clash is reported without creating
    // the output file.
    EXPECT_EQ(
        seal_error({(path("x") / "same.txt").string(), (path("y") / "same.txt").string()}, path("dup.enc.k5").string()),
        "Duplicate entry path in archive: same.txt");
    EXPECT_FALSE(fs::exists(path("dup.enc.k5")));
}

TEST_F(SealingTest, OutputAmongTheInputsIsRefusedAndTheInputKept) {
    write_file(path("docs") / "a.txt", "precious");
    write_file(path("file.txt"), "also precious");
    const std::string refused = "Output path is one of the inputs or lies inside one: ";
    // The output is refused when it equals an input, lies under an input folder, would be created
    // there, resolves into one through "." and "..", or sits under the second of several inputs.
    // The message echoes the output text as given.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{path("file.txt").string()}, path("file.txt").string()},
        {{path("docs").string()}, (path("docs") / "a.txt").string()},
        {{path("docs").string()}, (path("docs") / "new.enc.k5").string()},
        {{path("docs").string()}, path("docs").string() + "/./../docs/a.txt"},
        {{path("file.txt").string(), path("docs").string()}, (path("docs") / "sub").string()},
    };
    for (const auto& [inputs, output] : cases) EXPECT_EQ(seal_error(inputs, output), refused + output);
    // An existing folder as output means "inside it": refused when that folder is being sealed.
    EXPECT_EQ(seal_error({path("docs").string()}, path("docs").string()),
              refused + (path("docs") / "docs.enc.k5").string());
    EXPECT_EQ(read_file(path("docs") / "a.txt"), "precious");
    EXPECT_EQ(read_file(path("file.txt")), "also precious");
    // docs still holds only a.txt, so no refused seal left a file inside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("docs")), fs::directory_iterator()), 1);
}

// A pseudo-file that claims 4096 bytes and holds a few: it reads short, like a file that shrank.
const char* kShortReadingFile = "/sys/devices/system/cpu/online";

TEST_F(SealingTest, AFailedSealLeavesNoPartialFileAndKeepsTheOldContainer) {
    if (!fs::exists(kShortReadingFile)) GTEST_SKIP() << "no " << kShortReadingFile;
    write_file(path("in.txt"), random_text(3 * kChunkSize, 5));
    write_file(path("out.enc.k5"), "the older container");
    EXPECT_EQ(seal_error({path("in.txt").string(), kShortReadingFile}, path("out.enc.k5").string()),
              std::string("File changed during sealing: ") + kShortReadingFile);
    // The old file at the output path survives the failed seal unchanged.
    EXPECT_EQ(read_file(path("out.enc.k5")), "the older container");
    std::vector<std::string> left;
    // Only the two original names remain in the temporary folder, so no partial or temporary file
    // was left beside the output.
    for (const auto& e : fs::directory_iterator(tmp_.path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in.txt", "out.enc.k5"}));
}

TEST_F(SealingTest, FilesThatChangeAfterTheScanFailTheSeal) {
    // Each change lands after scan_paths recorded the file and before the builder reads it. The
    // cases are a shorter file, a longer one, one flipped byte at the same size with a different
    // mtime, and a deleted and recreated file with the same bytes.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> changes = {
        {"shrank", [](const fs::path& p) { fs::resize_file(p, 10); }},
        {"grew", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; }},
        {"rewritten",
         [](const fs::path& p) {
             std::string s = read_file(p);
             s[0] ^= 1;
             write_file(p, s);
             set_mtime(p, 1'234'567'890, 0);
         }},
        {"replaced",
         [](const fs::path& p) {
             std::string s = read_file(p);
             fs::remove(p);
             write_file(p, s);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Both files are rewritten at the start of each round, so every change starts from the
        // same contents and mtime.
        const fs::path file = path("in") / "b.txt";
        write_file(path("in") / "a.txt", "unchanged");
        write_file(file, random_text(kChunkSize + 100, 9));
        set_mtime(file, 1'600'000'000, 0);
        ScanResult scan = scan_paths({path("in").string()});
        change(file);
        // The builder gets the scan's entries and stamps, and each failure must name the changed
        // file.
        ArchiveBuilder builder(scan.index.entries, scan.stamps, "", kChunkSize);
        std::vector<std::uint8_t> piece;
        try {
            while (builder.next_piece(piece)) {
            }
            FAIL() << "no error";
        } catch (const ArksealError& e) {
            EXPECT_EQ(std::string(e.what()), "File changed during sealing: " + file.string());
        }
    }
}

TEST_F(SealingTest, PiecesNeverSpanFilesAndEmptyFilesGiveEmptyPieces) {
    write_file(path("in") / "big", std::string(2'500'000, 'b'));
    ScanResult big = scan_paths({(path("in") / "big").string()});
    write_file(path("in2") / "x", "xx");
    ArchiveBuilder builder(big.index.entries, big.stamps, "", kChunkSize);
    std::vector<std::size_t> sizes;
    std::vector<std::uint8_t> piece;
    while (builder.next_piece(piece)) sizes.push_back(piece.size());
    // 2,500,000 bytes in chunks of kChunkSize give 1,048,576 twice and then 402,848, since
    // 2,500,000 - 2,097,152 = 402,848.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1'048'576, 1'048'576, 402'848}));

    FileIndex idx;
    idx.entries = {{"a", (path("in2") / "x").string(), 2, 0100644, {}, false},
                   {"d", std::nullopt, 0, 040755, {}, true},
                   {"e", std::nullopt, 0, 0100644, {}, false},
                   {"a2", (path("in2") / "x").string(), 2, 0100644, {}, false}};
    // No stamps are given here. The folder yields no piece, the empty file yields an empty piece,
    // and the two entries reading the same source each get their own piece.
    ArchiveBuilder mixed(idx.entries, {}, "", kChunkSize);
    std::vector<std::string> pieces;
    while (mixed.next_piece(piece)) pieces.emplace_back(piece.begin(), piece.end());
    EXPECT_EQ(pieces, (std::vector<std::string>{"xx", "", "xx"}));
}

// Runs `body` in a child process that has given up root, and answers what it wrote to the pipe.
std::string as_nobody(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        // Supplementary groups, then the group, then the user are dropped in that order, because
        // once the user id changes the others can no longer be changed. The child writes its
        // answer to the pipe and leaves with _exit, so it never runs the test framework's teardown
        // in its copy of the process.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            out = "could not drop root";
        else
            out = body();
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its write end, so read sees end of file once the child exits, and
    // waitpid then reaps the child.
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return out;
}

TEST_F(SealingTest, UnreadableItemsFailTheSealWithTheirPath) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
    // The temporary folder and the output folder are opened up so the unprivileged child can reach
    // the inputs and write the output. Only the three items below stay closed.
    fs::permissions(tmp_.path(), static_cast<fs::perms>(0755));
    fs::create_directories(path("out"));
    fs::permissions(path("out"), static_cast<fs::perms>(0777));
    write_file(path("closed-folder") / "inside" / "x", "x");
    // A folder with mode 0 cannot be listed.
    fs::permissions(path("closed-folder") / "inside", static_cast<fs::perms>(0));
    write_file(path("closed-file") / "secret", "s");
    // A file with mode 0 cannot be read.
    fs::permissions(path("closed-file") / "secret", static_cast<fs::perms>(0));
    write_file(path("no-search") / "inner" / "y", "y");
    // Mode 0444 lets the folder be listed but not entered, so the failure comes on y inside it.
    fs::permissions(path("no-search") / "inner", static_cast<fs::perms>(0444));

    auto seal_as_nobody = [&](const std::string& input) {
        return as_nobody([&] { return seal_error({path(input).string()}, (path("out") / "c.enc.k5").string()); });
    };
    // Each failure names the exact item that could not be read.
    EXPECT_EQ(seal_as_nobody("closed-folder"),
              "Failed to read " + (path("closed-folder") / "inside").string() + ": Permission denied (os error 13)");
    EXPECT_EQ(seal_as_nobody("closed-file"),
              "Failed to read " + (path("closed-file") / "secret").string() + ": Permission denied (os error 13)");
    EXPECT_EQ(seal_as_nobody("no-search"),
              "Failed to read " + (path("no-search") / "inner" / "y").string() + ": Permission denied (os error 13)");
    EXPECT_FALSE(fs::exists(path("out") / "c.enc.k5"));
}

}  // namespace
}  // namespace k5::arkseal
