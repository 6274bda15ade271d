// A hostile scp answers with a flood of one-byte acknowledgements, each in a message of its own, while we
// send: the channel's queue holds them bounded by count as well as by bytes, and lets go of them once the
// channel is dropped.
#include <gtest/gtest.h>

#include "remote/ssh/ssh_actor.hpp"

namespace k5 {
namespace {

SshChannelMessage one_byte(SshChannelMessage::Kind kind) { return {kind, {0}, 0}; }

TEST(AcknowledgementFlood, OneByteMessagesFillTheQueueByCount) {
    using Kind = SshChannelMessage::Kind;
    struct Case {
        const char* label;
        bool alternate;  // stdout and stderr in turn, so no message can join the one before it
    };
    for (const Case& c : {Case{"one stream", false}, Case{"two streams in turn", true}}) {
        SCOPED_TRACE(c.label);
        ChannelInbox inbox;
        std::size_t taken = 0;
        for (std::size_t i = 0; i < 2'000'000; ++i) {
            auto m = one_byte(c.alternate && i % 2 ? Kind::ExtendedData : Kind::Data);
            if (!inbox.offer(m)) break;
            ++taken;
        }
        // Far fewer messages than a million: the queue is full by what they cost, not by their one byte.
        EXPECT_LT(inbox.items.size(), 8'192u);
        EXPECT_TRUE(inbox.throttled);
        if (!c.alternate) {
            EXPECT_LE(inbox.items.size(), 64u) << "bytes of one stream join the message before them";
            EXPECT_GE(taken, 512u * 1024u);
        }
        std::size_t bytes = 0;
        for (const auto& m : inbox.items) bytes += m.bytes.size();
        EXPECT_EQ(bytes, taken) << "nothing lost, nothing reordered across kinds";
        inbox.discard();
        EXPECT_TRUE(inbox.items.empty());
        inbox.push(one_byte(Kind::Data));
        EXPECT_TRUE(inbox.items.empty()) << "nothing is kept once the reader has gone";
    }
}

}  // namespace
}  // namespace k5
