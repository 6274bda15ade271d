// Decoding private key text: the accepted forms, and encrypted keys failing at once without a prompt.
#include "remote/ssh/private_key.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "remote/ssh/ssh_failure.hpp"
#include "support/sshd_server.hpp"

namespace k5 {
namespace {

using test::KeyForm;

const KeyForm kForms[] = {KeyForm::OpenSshEd25519, KeyForm::RsaPkcs1, KeyForm::RsaPkcs8};

TEST(PrivateKey, DecodesEveryAcceptedForm) {
    test::TempDir dir;
    for (KeyForm form : kForms) {
        SCOPED_TRACE(static_cast<int>(form));
        SshKey key = decode_private_key(test::make_key_pair(dir / ("k" + std::to_string(int(form))), form));
        EXPECT_TRUE(ssh_key_is_private(key.get()));
    }
    EXPECT_THROW(decode_private_key(""), SshFailure);
    EXPECT_THROW(decode_private_key("-----BEGIN NOTHING-----\nAAAA\n-----END NOTHING-----\n"), SshFailure);
}

// Decodes `text` in a child process whose controlling terminal is a pty we watch: a passphrase prompt
// would show up there (and the child would wait for an answer). Answers the child's output.
std::string decode_with_terminal_attached(const std::string& text, int& exit_code) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        try {
            decode_private_key(text);
            _exit(2);
        } catch (const SshFailure& e) {
            _exit(std::string(e.what()).find("passphrase") != std::string::npos ? 0 : 3);
        }
    }
    std::string seen;
    char buf[256];
    for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // the child is gone and the terminal closed
        seen.append(buf, static_cast<std::size_t>(n));
        if (seen.find("hrase") != std::string::npos) ::kill(pid, SIGKILL);  // it asked; do not let it wait
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return seen;
}

TEST(PrivateKey, EncryptedKeysFailAtOnceEvenWithATerminal) {
    test::TempDir dir;
    for (KeyForm form : kForms) {
        SCOPED_TRACE(static_cast<int>(form));
        std::string text = test::make_key_pair(dir / ("e" + std::to_string(int(form))), form, "secret");
        if (form == KeyForm::RsaPkcs1) {
            EXPECT_NE(text.find("Proc-Type: 4,ENCRYPTED"), std::string::npos);
        }
        if (form == KeyForm::RsaPkcs8) {
            EXPECT_NE(text.find("BEGIN ENCRYPTED PRIVATE KEY"), std::string::npos);
        }
        int code = -1;
        std::string terminal = decode_with_terminal_attached(text, code);
        EXPECT_EQ(terminal, "");
        EXPECT_EQ(code, 0);
    }
}

}  // namespace
}  // namespace k5
