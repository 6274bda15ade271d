// Our containers against an independent Python reader and writer, so that a mistake made the same way
// in our sealing and our opening cannot hide.
#include <gtest/gtest.h>

#include <cstdio>

#include "arkseal/open.hpp"
#include "arkseal/seal.hpp"
#include "support/temp_dir.hpp"
#include "unit/arkseal/arkseal_fixtures.hpp"

namespace k5::arkseal {
namespace {

using namespace k5::arkseal::test;

// Runs the oracle with the arguments and answers its standard output; empty on failure.
std::string oracle(const std::vector<std::string>& args) {
    // K5_SOURCE_DIR is pasted in as a string literal at compile time, and each argument is wrapped
    // in single quotes for the shell.
    std::string cmd = "/usr/bin/python3 '" K5_SOURCE_DIR "/tests/unit/arkseal/arkseal_oracle.py'";
    for (const auto& a : args) cmd += " '" + a + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A nonzero exit status discards whatever was read, so a failing script yields the empty
    // string the callers test for.
    return ::pclose(p) == 0 ? out : "";
}

class OracleTest : public ::testing::Test {
protected:
    // The tree mixes an empty file, an empty folder, a file two chunks plus 333 bytes long, a long
    // text, a non-ASCII name, a non-default mode and a set mtime with nanoseconds. It is
    // snapshotted once so both directions compare against the same state.
    void SetUp() override {
        fs::path t = tmp_.path() / "tree";
        write_file(t / "hello.txt", "hello\n");
        write_file(t / "empty", "");
        fs::create_directories(t / "empty-folder");
        write_file(t / "sub" / "big.bin", random_text(kChunkSize * 2 + 333, 11));
        write_file(t / "sub" / "text.txt", std::string(300'000, 'q'));
        write_file(t / "sub" / "ünicode name", "u");
        fs::permissions(t / "sub" / "text.txt", static_cast<fs::perms>(0604));
        set_mtime(t / "hello.txt", 1'650'000'000, 42);
        before_ = read_tree(t);
    }
    fs::path path(const std::string& name) const { return tmp_ / name; }
    k5::test::TempDir tmp_;
    Tree before_;
};

TEST_F(OracleTest, OracleOpensOurContainers) {
    // Both modes are checked: the third field of the request is the negation of compress.
    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress);
        const fs::path container = path(compress ? "z.enc.k5" : "s.enc.k5");
        const std::string key(
            format_recovery_key(encrypt_container({{path("tree").string()}, container.string(), !compress}).view())
                .view());
        const fs::path dest = path(compress ? "py-z" : "py-s");
        // The oracle prints the manifest it read. Finding root_name "tree" there shows it decoded
        // the index, and the tree comparison checks what it wrote.
        std::string manifest = oracle({"open", container.string(), key, dest.string()});
        ASSERT_FALSE(manifest.empty()) << "the oracle could not open our container";
        EXPECT_NE(manifest.find("\"root_name\": \"tree\""), std::string::npos);
        EXPECT_EQ(read_tree(dest / "tree"), before_);
    }
}

TEST_F(OracleTest, WeOpenTheOraclesContainers) {
    const std::string key = oracle({"seal", path("tree").string(), path("py.enc.k5").string()});
    ASSERT_EQ(key.size(), 75u) << "the oracle could not seal: " << key;  // 74 and a line break
    // The trailing line break is cut before parsing, because a key followed by "\n" is refused.
    decrypt_container(path("py.enc.k5").string(), path("ours").string(), key.substr(0, 74));
    EXPECT_EQ(read_tree(path("ours") / "tree"), before_);
}

}  // namespace
}  // namespace k5::arkseal
