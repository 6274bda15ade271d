#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"
#include "tools/child_process.hpp"
#include "unit/tools/fake_programs.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;

std::string find_on_path(const std::string& name) {
    std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return (fs::path(dir) / name).string();
    return {};
}

std::string base64_decode(const std::string& text) {
    std::string out(text.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

// "SHA256:" and the unpadded base64 of the key blob's digest, as OpenSSH shows fingerprints.
std::string sha256_fingerprint(const std::string& blob) {
    unsigned char digest[32];
    unsigned int len = 0;
    EVP_Digest(blob.data(), blob.size(), digest, &len, EVP_sha256(), nullptr);
    std::string b64(64, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(len));
    b64.resize(static_cast<std::size_t>(n));
    return "SHA256:" + b64.substr(0, b64.find('='));
}

// The length-prefixed fields of an SSH wire-format key blob.
std::vector<std::string> blob_fields(const std::string& blob) {
    std::vector<std::string> fields;
    for (std::size_t at = 0; at + 4 <= blob.size();) {
        auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(blob[i])); };
        std::uint32_t len = b(at) << 24 | b(at + 1) << 16 | b(at + 2) << 8 | b(at + 3);
        fields.push_back(blob.substr(at + 4, len));
        at += 4 + len;
    }
    return fields;
}

std::size_t mpint_bits(const std::string& m) {
    std::size_t i = 0;
    while (i < m.size() && m[i] == 0) ++i;
    if (i == m.size()) return 0;
    std::size_t bits = (m.size() - i) * 8;
    for (unsigned char top = static_cast<unsigned char>(m[i]); !(top & 0x80); top <<= 1) --bits;
    return bits;
}

struct PublicKeyLine {
    std::string type, blob, comment;
};

PublicKeyLine parse_public_key(const std::string& text) {
    std::istringstream in(text);
    PublicKeyLine key;
    std::string b64;
    in >> key.type >> b64;
    std::getline(in >> std::ws, key.comment);
    key.blob = base64_decode(b64);
    return key;
}

std::vector<std::vector<std::string>> logged_runs(const fs::path& log) {
    std::vector<std::vector<std::string>> runs(1);
    std::istringstream in(test::read_file(log));
    for (std::string line; std::getline(in, line);) {
        if (line == "--end--")
            runs.emplace_back();
        else
            runs.back().push_back(line);
    }
    runs.pop_back();
    return runs;
}

// "ssh-keygen" first on PATH is a script that logs its arguments (one a line) and, beside, the mode of the
// key's folder, then runs the real program. `run` replaces how it hands over, to provoke the failure paths.
class SshKeygenGenerate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(real_keygen_.empty()) << "ssh-keygen is not installed";
        install_keygen("exec \"$real\" \"$@\"\n");
    }
    void TearDown() override {
        // Nothing of any run, successful or not, is left in the temporary directory.
        EXPECT_TRUE(fs::is_empty(tmp_.path()));
    }

    void install_keygen(const std::string& run) {
        test::write_script(bin_ / "ssh-keygen",
                           "PATH=/usr/bin:/bin\nreal='" + real_keygen_ + "'\nlog='" + log_.string() +
                               "'\nkey=\nprev=\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; "
                               "[ \"$prev\" = -f ] && key=$a; prev=$a; done\n"
                               "echo --end-- >> \"$log\"\n"
                               "awk '{print ($1 == $6) ? \"own session\" : \"shared session\"}' /proc/$$/stat "
                               ">> \"$log.sessions\"\n"
                               "[ -n \"$key\" ] && stat -c %a \"$(dirname \"$key\")\" >> \"$log.folders\"\n" +
                               run);
    }

    // The key file's path the generator chose, checked for where it lives.
    fs::path key_path_of(const std::vector<std::string>& argv) {
        auto f = std::find(argv.begin(), argv.end(), "-f");
        if (f == argv.end() || f + 1 == argv.end()) return {};
        fs::path key = *(f + 1);
        EXPECT_EQ(key.parent_path().parent_path(), tmp_.path());
        EXPECT_EQ(key.parent_path().filename().string().rfind("connectk5_temp_key_", 0), 0u) << key;
        EXPECT_EQ(key.filename().string().rfind("connectk5_temp_key_", 0), 0u) << key;
        return key;
    }

    // Runs the real ssh-keygen to read the private key back with a passphrase; answers its output or "".
    std::string public_from_private(const std::string& private_key, const std::string& passphrase) {
        fs::path file = keys_ / "id";
        std::ofstream(file) << private_key;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        ProgramResult r = run_program({real_keygen_, "-y", "-P", passphrase, "-f", file.string()});
        fs::remove(file);
        return r.success ? r.out : "";
    }

    std::string real_keygen_ = find_on_path("ssh-keygen");
    test::TempDir tmp_;   // the generator's temporary directory
    test::TempDir work_;  // the fake program, its log and keys read back
    fs::path bin_ = work_ / "bin";
    fs::path keys_ = work_ / "keys";
    fs::path log_ = work_ / "keygen.log";
    bool dirs_ = fs::create_directory(bin_) && fs::create_directory(keys_);
    test::CommandHarness h;  // before TMPDIR changes: its own folders live elsewhere
    test::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
    test::ScopedEnv path_{"PATH", bin_.string()};
};

TEST_F(SshKeygenGenerate, EachKeyTypeIsGeneratedAndReadsBack) {
    struct Case {
        Json options;
        std::vector<std::string> args;  // before "-f" and the path
        std::string blob_type;
        std::size_t rsa_bits;        // 0 for other types
        std::string comment_in_key;  // "" means ssh-keygen's default (user@host)
    };
    const std::vector<Case> cases = {
        {{{"keyType", "ed25519"}}, {"-t", "ed25519", "-N", ""}, "ssh-ed25519", 0, ""},
        {{{"keyType", "ecdsa"}, {"keySize", 4096}}, {"-t", "ecdsa", "-N", ""}, "ecdsa-sha2-nistp256", 0, ""},
        {{{"keyType", "ecdsa"}, {"comment", "build box"}},
         {"-t", "ecdsa", "-C", "build box", "-N", ""},
         "ecdsa-sha2-nistp256",
         0,
         "build box"},
        {{{"keyType", "rsa"}, {"keySize", 2048}, {"comment", ""}, {"passphrase", ""}},
         {"-t", "rsa", "-b", "2048", "-N", ""},
         "ssh-rsa",
         2048,
         ""},
        {{{"keyType", "rsa"}, {"keySize", nullptr}}, {"-t", "rsa", "-b", "4096", "-N", ""}, "ssh-rsa", 4096, ""},
        {{{"keyType", "RSA"}, {"keySize", 2048}}, {"-t", "RSA", "-N", ""}, "ssh-rsa", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.dump());
        fs::remove(log_);
        fs::remove(log_.string() + ".folders");
        Json answer = h.ok("ssh_keygen_generate", {{"options", c.options}});

        std::vector<std::string> keys;
        for (const auto& [k, v] : answer.items()) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"privateKey", "publicKey", "fingerprint", "keyType", "keySize",
                                                  "comment"}));
        EXPECT_EQ(answer["keyType"], c.options["keyType"]);
        EXPECT_EQ(answer["keySize"], c.options.value("keySize", Json()));
        EXPECT_EQ(answer["comment"], c.options.value("comment", Json()));

        auto runs = logged_runs(log_);
        ASSERT_EQ(runs.size(), 2u);
        fs::path key = key_path_of(runs[0]);
        std::vector<std::string> expected = c.args;
        expected.insert(expected.end(), {"-f", key.string()});
        EXPECT_EQ(runs[0], expected);
        EXPECT_EQ(runs[1], (std::vector<std::string>{"-lf", key.string() + ".pub"}));
        EXPECT_EQ(test::read_file(log_.string() + ".folders"), "700\n");

        const std::string pub = answer["publicKey"];
        ASSERT_FALSE(pub.empty());
        EXPECT_EQ(pub.back(), '\n');
        PublicKeyLine line = parse_public_key(pub);
        auto fields = blob_fields(line.blob);
        ASSERT_FALSE(fields.empty());
        EXPECT_EQ(line.type, c.blob_type);
        EXPECT_EQ(fields[0], c.blob_type);
        if (c.rsa_bits) {
            ASSERT_EQ(fields.size(), 3u);  // type, e, n
            EXPECT_EQ(mpint_bits(fields[2]), c.rsa_bits);
        }
        if (c.comment_in_key.empty())
            EXPECT_FALSE(line.comment.empty());
        else
            EXPECT_EQ(line.comment, c.comment_in_key);
        EXPECT_EQ(answer["fingerprint"], sha256_fingerprint(line.blob));

        const std::string priv = answer["privateKey"];
        EXPECT_EQ(priv.rfind("-----BEGIN OPENSSH PRIVATE KEY-----\n", 0), 0u);
        PublicKeyLine derived = parse_public_key(public_from_private(priv, ""));
        EXPECT_EQ(derived.type, line.type);
        EXPECT_EQ(derived.blob, line.blob);
    }
}

TEST_F(SshKeygenGenerate, PassphraseProtectsTheKeyWithoutShowingOnACommandLine) {
    const std::string passphrase = "correct horse $(battery) 'staple'";
    Json answer = h.ok("ssh_keygen_generate",
                       {{"options", {{"keyType", "ed25519"}, {"comment", "laptop"}, {"passphrase", passphrase}}}});

    auto runs = logged_runs(log_);
    ASSERT_EQ(runs.size(), 2u);
    fs::path key = key_path_of(runs[0]);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"-t", "ed25519", "-C", "laptop", "-f", key.string()}));
    EXPECT_EQ(test::read_file(log_).find("horse"), std::string::npos);
    EXPECT_EQ(answer.dump().find("horse"), std::string::npos);
    // Without a terminal of its own ssh-keygen cannot prompt anywhere but on the standard input it is fed.
    EXPECT_EQ(test::read_file(log_.string() + ".sessions").substr(0, 12), "own session\n");

    PublicKeyLine line = parse_public_key(answer["publicKey"]);
    EXPECT_EQ(line.comment, "laptop");
    EXPECT_EQ(answer["fingerprint"], sha256_fingerprint(line.blob));
    EXPECT_EQ(parse_public_key(public_from_private(answer["privateKey"], passphrase)).blob, line.blob);
    EXPECT_EQ(public_from_private(answer["privateKey"], ""), "");
    EXPECT_EQ(public_from_private(answer["privateKey"], "correct horse"), "");

    // The longest passphrase ssh-keygen reads whole still works; longer ones or line breaks are refused.
    const std::string longest(1023, 'p');
    Json long_answer = h.ok("ssh_keygen_generate", {{"options", {{"keyType", "ed25519"}, {"passphrase", longest}}}});
    EXPECT_EQ(public_from_private(long_answer["privateKey"], longest.substr(0, 1022)), "");
    EXPECT_NE(public_from_private(long_answer["privateKey"], longest), "");

    fs::remove(log_);
    for (const std::string& bad :
         {std::string(1024, 'p'), std::string("two\nlines"), std::string("cr\r"), std::string("nul\0x", 5)}) {
        std::string error =
            h.fails("ssh_keygen_generate", {{"options", {{"keyType", "ed25519"}, {"passphrase", bad}}}});
        EXPECT_EQ(error.rfind("The passphrase must", 0), 0u) << error;
    }
    EXPECT_FALSE(fs::exists(log_));
}

TEST_F(SshKeygenGenerate, FailuresAnswerTheirTextAndLeaveNothingBehind) {
    const std::string ed25519 = R"({"keyType": "ed25519"})";
    struct Case {
        const char* name;
        std::string run;  // how the fake hands over; empty: no ssh-keygen on PATH at all
        Json options;
        std::string error;  // expected prefix of the error; empty: the call succeeds
        std::string fingerprint;
    };
    const std::vector<Case> cases = {
        {"unknown key type",
         "exec \"$real\" \"$@\"\n",
         {{"keyType", "bogus"}},
         "ssh-keygen failed: unknown key type bogus",
         ""},
        {"not installed",
         "",
         {{"keyType", "ed25519"}},
         "Failed to execute ssh-keygen: No such file or directory (os error 2)",
         ""},
        {"private key unreadable",
         "\"$real\" \"$@\" || exit $?\n[ -n \"$key\" ] && rm -f \"$key\"\nexit 0\n",
         {{"keyType", "ed25519"}},
         "Failed to read private key: No such file or directory (os error 2)",
         ""},
        {"public key unreadable",
         "\"$real\" \"$@\" || exit $?\n[ -n \"$key\" ] && rm -f \"$key.pub\"\nexit 0\n",
         {{"keyType", "ed25519"}},
         "Failed to read public key: No such file or directory (os error 2)",
         ""},
        {"fingerprint run cannot start",
         "\"$real\" \"$@\" || exit $?\nrm -f \"$0\"\nexit 0\n",
         {{"keyType", "ed25519"}},
         "Failed to get fingerprint: No such file or directory (os error 2)",
         ""},
        {"fingerprint run fails",
         "[ \"$1\" = -lf ] && exit 1\nexec \"$real\" \"$@\"\n",
         {{"keyType", "ed25519"}},
         "",
         "Unknown"},
        {"fingerprint run prints one word",
         "[ \"$1\" = -lf ] && { echo 256; exit 0; }\nexec \"$real\" \"$@\"\n",
         {{"keyType", "ed25519"}},
         "",
         "Unknown"},
        // ssh-keygen's passphrase prompts on standard error are not part of the failure text.
        {"failure after reading the passphrase",
         "\"$real\" \"$@\" || exit $?\necho 'disk full' >&2\nexit 1\n",
         {{"keyType", "ed25519"}, {"passphrase", "secret"}},
         "ssh-keygen failed: disk full\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bin_ / "ssh-keygen");
        if (!c.run.empty()) install_keygen(c.run);
        Json args = {{"options", c.options}};
        if (c.error.empty()) {
            EXPECT_EQ(h.ok("ssh_keygen_generate", args)["fingerprint"], c.fingerprint);
        } else {
            std::string error = h.fails("ssh_keygen_generate", args);
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
            if (c.error.back() == '\n') {
                EXPECT_EQ(error, c.error);
            }
        }
        EXPECT_TRUE(fs::is_empty(tmp_.path()));
    }
}

TEST_F(SshKeygenGenerate, DsaIsRefusedWithoutRunningAnything) {
    for (const char* type : {"dsa", "DSA"}) {
        EXPECT_EQ(h.fails("ssh_keygen_generate", {{"options", {{"keyType", type}}}}),
                  "DSA keys are no longer supported by OpenSSH; choose ED25519, ECDSA or RSA");
    }
    EXPECT_FALSE(fs::exists(log_));
}

TEST_F(SshKeygenGenerate, OptionsThatCannotBeReadAreRefused) {
    const std::string prefix = "invalid args `options` for command `ssh_keygen_generate`: ";
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"keySize", 2048}}, "missing field `keyType`"},
        {{{"keyType", "rsa"}, {"keySize", -1}}, "invalid value: integer `-1`, expected u32"},
        {{{"keyType", "rsa"}, {"keySize", 2048.5}}, "invalid type: floating point `2048.5`, expected u32"},
        {{{"keyType", "rsa"}, {"keySize", 4294967296}}, "invalid value: integer `4294967296`, expected u32"},
        {{{"keyType", "rsa"}, {"comment", 5}}, "invalid type: integer `5`, expected a string"},
        {true, "invalid type: boolean `true`, expected struct SSHKeyGenOptions"},
    };
    for (const auto& [options, detail] : cases)
        EXPECT_EQ(h.fails("ssh_keygen_generate", {{"options", options}}), prefix + detail);
    EXPECT_FALSE(fs::exists(log_));
}

}  // namespace
}  // namespace k5
