// Where resumed transfers continue, from what their destination already holds.
#include "remote/transfer/resume_offset.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

constexpr std::optional<std::uint64_t> none = std::nullopt;

TEST(ResumeOffset, Downloads) {
    struct Case {
        bool resume;
        std::optional<std::uint64_t> part, remote;
        std::uint64_t start;
    } cases[] = {
        {false, 500, 1000, 0},                             // not asked: the part is overwritten
        {true, none, 1000, 0},                             // nothing left by an earlier run
        {true, 0, 1000, 0},       {true, 500, 1000, 500},  // the usual case
        {true, 1000, 1000, 1000},                          // complete already: only the rename is left
        {true, 1001, 1000, 0},                             // longer than the file: a part of something else
        {true, 500, none, 500},                            // size unknown: read on to the end
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.resume << " " << k.part.value_or(-1) << " " << k.remote.value_or(-1));
        EXPECT_EQ(download_start(k.resume, k.part, k.remote), k.start);
    }
}

TEST(ResumeOffset, Uploads) {
    struct Case {
        bool resume;
        std::optional<std::uint64_t> remote;
        std::uint64_t local;
        std::optional<std::uint64_t> start;
    } cases[] = {
        {false, 500, 1000, 0},                               // not asked: created or truncated
        {true, none, 1000, 0},                               // no remote file
        {true, 500, 1000, 500},                              // continued from its end
        {true, 1000, 1000, 1000},                            // complete already
        {true, 0, 0, 0},          {true, 1001, 1000, none},  // longer: never resumed onto
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.resume << " " << k.remote.value_or(-1) << " " << k.local);
        EXPECT_EQ(upload_start(k.resume, k.remote, k.local), k.start);
    }
}

TEST(ResumeOffset, FolderDownloadsPassOverFilesFinishedBefore) {
    test::TempDir tmp;
    test::write_file(tmp / "whole.bin", std::string(100, 'x'));
    test::write_file(tmp / "cut.bin", std::string(100, 'x'));
    test::write_file(tmp / "cut.bin.k5part", std::string(40, 'x'));
    std::filesystem::create_directories(tmp / "folder");
    struct Case {
        const char* name;
        bool resume;
        std::uint64_t remote;
        bool before;
    } cases[] = {
        {"whole.bin", true, 100, true},    // finished by the earlier run
        {"whole.bin", false, 100, false},  // not a resume: copied as asked
        {"whole.bin", true, 101, false},   // another size: the remote file changed
        {"cut.bin", true, 100, false},     // a part left: that run did not finish it
        {"missing.bin", true, 0, false},  {"folder", true, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.name << " " << k.resume << " " << k.remote);
        EXPECT_EQ(downloaded_before(k.resume, (tmp / k.name).string(), k.remote), k.before);
    }
}

}  // namespace
}  // namespace k5
