/*
 * Builds the host's start-up context, paints the window icon pixel by pixel, and runs a function
 * synchronously on a new thread with a chosen stack size.
 */
#include "shell/app_context.hpp"

#include <pthread.h>

#include <cmath>
#include <stdexcept>

#include "core/app_id.hpp"

namespace k5::shell {

AppContext build_app_context(std::span<const EmbeddedFile> files) {
    AppContext ctx;
    ctx.identity.identifier = kAppId;
    ctx.files = files;
    // Stops start-up here, naming the missing path, when the table lacks the window's entry page.
    if (!AssetTable(files).contains(ctx.window.entry))
        throw std::runtime_error("the front-end table has no " + ctx.window.entry);
    ctx.icon_rgba = draw_window_icon();
    return ctx;
}

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// 3 x 5 glyphs for the icon's lettering, one row per entry, high bit = left pixel.
constexpr std::uint8_t kGlyphK[5] = {0b101, 0b110, 0b100, 0b110, 0b101};
constexpr std::uint8_t kGlyph5[5] = {0b111, 0b100, 0b111, 0b001, 0b110};
constexpr std::uint8_t kGlyphPrompt[5] = {0b100, 0b010, 0b001, 0b010, 0b100};

}  // namespace

std::vector<std::uint8_t> draw_window_icon() {
    std::vector<std::uint8_t> px(kIconSize * kIconSize * 4, 0);
    // Pixels off the canvas or with no coverage are skipped and alpha is clamped to 1, so callers
    // need not clip; a later put overwrites an earlier one.
    auto put = [&](int x, int y, Rgb c, double alpha) {
        if (x < 0 || y < 0 || x >= kIconSize || y >= kIconSize || alpha <= 0) return;
        std::uint8_t* p = &px[(y * kIconSize + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = static_cast<std::uint8_t>(std::lround(std::min(alpha, 1.0) * 255));
    };
    const Rgb badge{17, 24, 39}, violet{139, 92, 246}, text{229, 231, 235};
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            double d = std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0);
            // Alpha falls off with distance from the centre (16, 16): a pixel centre 15.0 away
            // gets 0.75, stored as 191, and one 15.75 or more away stays transparent.
            put(x, y, badge, 15.75 - d);  // soft edge over the last pixel
        }
    for (int x = 7; x <= 24; ++x) {
        put(x, 8, violet, 1);
        put(x, 11, violet, 1);
        put(x, 23, violet, 1);
    }
    for (int y = 8; y <= 23; ++y) {
        put(7, y, violet, 1);
        put(24, y, violet, 1);
    }
    auto glyph = [&](const std::uint8_t* rows, int x0, int y0, Rgb c) {
        for (int r = 0; r < 5; ++r)
            for (int col = 0; col < 3; ++col)
                if (rows[r] & (0b100 >> col)) put(x0 + col, y0 + r, c, 1);
    };
    // Each glyph is 3 wide, so at columns 9, 14 and 18 they leave two and then one blank column
    // between them.
    glyph(kGlyphPrompt, 9, 15, violet);
    glyph(kGlyphK, 14, 15, text);
    glyph(kGlyph5, 18, 15, text);
    return px;
}

namespace {
struct ThreadJob {
    const std::function<void()>* fn;
    bool threw = false;
};

void* thread_main(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    // Exceptions are caught here and reported through threw rather than let out of the start
    // routine.
    try {
        (*job->fn)();
    } catch (...) {
        job->threw = true;
    }
    return nullptr;
}
}  // namespace

ThreadOutcome run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& fn) {
    pthread_attr_t attr;
    // pthread calls return an error number instead of setting errno; that number is what
    // create_error carries.
    if (int err = pthread_attr_init(&attr)) return {err, false};
    ThreadOutcome outcome;
    if (int err = pthread_attr_setstacksize(&attr, stack_bytes)) {
        pthread_attr_destroy(&attr);
        return {err, false};
    }
    ThreadJob job{&fn};
    pthread_t thread;
    int err = pthread_create(&thread, &attr, thread_main, &job);
    pthread_attr_destroy(&attr);
    if (err) return {err, false};
    pthread_setname_np(thread, "app-context");
    pthread_join(thread, nullptr);
    outcome.ended_abnormally = job.threw;
    return outcome;
}

}  // namespace k5::shell
