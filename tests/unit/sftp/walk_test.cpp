// Directory trees both ways over OpenSSH's sftp server: merging, link loops, pipes, failures.
#include <sys/stat.h>

#include <future>

#include "remote/sftp/dir_transfer.hpp"
#include "unit/sftp/sftp_fixture.hpp"

namespace k5 {
namespace {

using test::read_file;
using test::write_shared;
namespace fs = std::filesystem;

class SftpWalkTest : public test::SftpFixture {};

// Every regular file under `root`, relative path to content.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink()) continue;
        if (it->is_regular_file()) out[fs::relative(it->path(), root).string()] = read_file(it->path());
        if (it->is_directory()) out[fs::relative(it->path(), root).string() + "/"] = "";
    }
    return out;
}

TEST_F(SftpWalkTest, TreesRoundTripAndMergeIntoExistingDirectories) {
    fs::path src = local / "src";
    test::write_file(src / "top.txt", "top");
    test::write_file(src / "a" / "b" / "deep.bin", test::random_bytes(70'000));
    fs::create_directories(src / "empty");
    test::write_file(src / std::string("bad\xff"), "skipped: not UTF-8");
    fs::create_symlink(".", src / "a" / "loop");  // a link loop is not followed
    ::mkfifo((src / "pipe").c_str(), 0644);       // nor a named pipe opened
    write_shared(remote / "dst" / "other.txt", "stays");
    ::chmod((remote / "dst").c_str(), 0777);
    write_shared(remote / "dst" / "top.txt", "replaced");

    auto upload = std::async(std::launch::async, [&] { upload_dir(*client(), src.string(), r("dst")); });
    ASSERT_EQ(upload.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    upload.get();
    std::map<std::string, std::string> expected = {{"top.txt", "top"}, {"a/", ""},
                                                   {"a/b/", ""},       {"a/b/deep.bin", test::random_bytes(70'000)},
                                                   {"empty/", ""},     {"other.txt", "stays"}};
    EXPECT_EQ(tree(remote / "dst"), expected);

    download_dir(*client(), r("dst"), l("back/here"));
    EXPECT_EQ(tree(local / "back" / "here"), expected);
}

TEST_F(SftpWalkTest, RemoteLinkLoopsAndPipesAreNotFollowed) {
    write_shared(remote / "t" / "f.txt", "f");
    ::chmod((remote / "t").c_str(), 0777);
    fs::create_symlink(remote / "t", remote / "t" / "again");
    ::mkfifo((remote / "t" / "pipe").c_str(), 0666);
    auto download = std::async(std::launch::async, [&] { download_dir(*client(), r("t"), l("t")); });
    ASSERT_EQ(download.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    download.get();
    EXPECT_EQ(tree(local / "t"), (std::map<std::string, std::string>{{"f.txt", "f"}}));
}

TEST_F(SftpWalkTest, FailuresStopTheWalkWithTheirText) {
    // A remote directory that cannot be made (a file has the name) is reported, not skipped.
    write_shared(remote / "taken", "a file");
    test::write_file(local / "src" / "x.txt", "x");
    EXPECT_EQ(test::error_text([&] { upload_dir(*client(), l("src"), r("taken")); }),
              "SSH error: Failed to create directory: Failure: Failure");
    EXPECT_EQ(test::error_text([&] { upload_dir(*client(), l("missing"), r("m")); }),
              "SSH error: Failed to read local directory: No such file or directory (os error 2)");
    EXPECT_EQ(test::error_text([&] { download_dir(*client(), r("missing"), l("m")); }),
              "SSH error: Failed to read directory: No such file: No such file");
    fs::path deep = local / "deep";
    for (int i = 0; i <= kMaxDepth + 1; ++i) deep /= "d";
    fs::create_directories(deep);
    std::string too_deep = test::error_text([&] { upload_dir(*client(), l("deep"), r("deep")); });
    EXPECT_EQ(too_deep.rfind("SSH error: Directory tree too deep: more than 256 levels at ", 0), 0u) << too_deep;
    test::write_file(local / "blocker", "");
    EXPECT_EQ(test::error_text([&] { download_dir(*client(), remote.string(), l("blocker/sub")); }),
              "SSH error: Failed to create local directory: Not a directory (os error 20)");
}

}  // namespace
}  // namespace k5
