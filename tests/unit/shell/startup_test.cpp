/*
 * Checks two things. The app context needs an "/index.html" entry and carries the app's identity
 * and icon. run_on_thread_with_stack gives its thread the stack asked for, and reports both an
 * escaping exception and a thread that could not be created.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "shell/app_context.hpp"

namespace k5::shell {
namespace {

TEST(StartUp, ContextNeedsTheEntryPage) {
    // An empty list of embedded files has no entry page, so building throws.
    EXPECT_THROW(build_app_context({}), std::runtime_error);
    static const unsigned char empty_brotli[] = {0x06};
    EmbeddedFile index{"/index.html", empty_brotli, sizeof empty_brotli};
    AppContext ctx = build_app_context({&index, 1});
    EXPECT_EQ(ctx.identity.identifier, "dev.k5.workspace");
    // 4096 bytes at four bytes per RGBA pixel make 1024 pixels.
    EXPECT_EQ(ctx.icon_rgba.size(), 4096u);
}

TEST(StartUp, ContextThreadHasAnEightMebibyteStackAndReportsHowItEnded) {
    size_t stack = 0;
    ThreadOutcome ok = run_on_thread_with_stack(kContextThreadStack, [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    });
    EXPECT_EQ(ok.create_error, 0);
    EXPECT_FALSE(ok.ended_abnormally);
    // At least 8 × 1024 × 1024 = 8388608 bytes, as read from the running thread's own attributes.
    EXPECT_GE(stack, size_t(8 * 1024 * 1024));

    // The exception is reported as ended_abnormally and the test goes on, so it does not end the
    // process.
    ThreadOutcome threw = run_on_thread_with_stack(kContextThreadStack, [] { throw std::runtime_error("bad table"); });
    EXPECT_EQ(threw.create_error, 0);
    EXPECT_TRUE(threw.ended_abnormally);

    // A stack no machine can give: the thread is never started.
    bool ran = false;
    // 1 << 46 bytes is 64 TiB.
    ThreadOutcome refused = run_on_thread_with_stack(size_t(1) << 46, [&] { ran = true; });
    EXPECT_NE(refused.create_error, 0);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace k5::shell
