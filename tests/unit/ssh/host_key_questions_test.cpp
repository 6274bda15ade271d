// Host key questions shared by the connects that meet the same key at once (two clicks on a host never seen).
#include "remote/ssh/host_key_questions.hpp"

#include <gtest/gtest.h>

#include <future>

#include "support/recording_sink.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

HostKeyQuestion about(std::uint16_t port, const std::string& fingerprint = "SHA256:one") {
    return {"s1", "web", "127.0.0.1", port, false, {"ssh-ed25519", "AAAA", fingerprint, "+--+"}, {}};
}

std::vector<std::string> asked(test::RecordingSink& sink) {
    std::vector<std::string> ids;
    for (const auto& [name, payload] : sink.events())
        if (name == "ssh-host-key-question") ids.push_back(payload["question_id"]);
    return ids;
}

TEST(HostKeyQuestionsTest, ConnectsMeetingTheSameKeyShareOneQuestionAndItsAnswer) {
    for (bool trust : {true, false}) {
        SCOPED_TRACE(trust);
        HostKeyQuestions questions;
        test::RecordingSink sink;
        auto ask = [&](HostKeyQuestion q) {
            return std::async(std::launch::async, [&, q] { return questions.ask(sink, q); });
        };
        auto first = ask(about(2222));
        ASSERT_TRUE(test::eventually([&] { return questions.waiting() == 1; }));
        auto second = ask(about(2222));
        auto other_port = ask(about(2223));
        auto other_key = ask(about(2222, "SHA256:two"));
        // The same key of the same host is asked once.
        ASSERT_TRUE(test::eventually([&] { return questions.waiting() == 4 && asked(sink).size() == 3; }));

        ASSERT_TRUE(questions.answer(asked(sink)[0], trust));
        EXPECT_EQ(first.get(), trust);
        EXPECT_EQ(second.get(), trust);
        EXPECT_EQ(questions.waiting(), 2u);  // the others still wait for their own answers
        questions.close();
        EXPECT_FALSE(other_port.get());
        EXPECT_FALSE(other_key.get());
    }
}

}  // namespace
}  // namespace k5
