/*
 * Draws a single progress line on standard error and throttles redraws to one per 100 ms. The
 * constructor decides once whether standard error is a terminal. advance adds to the byte count
 * and redraws only when enough time has passed. finish draws a final time and ends the line. Each
 * draw rebuilds the whole line from the done and total counts and the elapsed time, and writes it
 * over the previous one.
 */
#include "arkseal/progress_bar.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace k5::arkseal {

namespace {

constexpr const char* kSpinner[] = {"⠁", "⠂", "⠄", "⡀", "⢀", "⠠", "⠐", "⠈"};
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::size_t terminal_width() {
    winsize ws{};
    // The width falls back to 80 columns when the ioctl fails or reports zero columns.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

std::string clock_text(std::uint64_t secs) {
    char b[32];
    // Hours do not wrap: 90000 seconds shows as "25:00:00".
    std::snprintf(b, sizeof b, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(secs / 3600),
                  static_cast<unsigned long long>(secs / 60 % 60), static_cast<unsigned long long>(secs % 60));
    return b;
}

std::string duration_text(double secs) {
    // The value is rounded to the nearest second, then only the largest unit is shown, truncated.
    // For example, 119.6 rounds to 120, which shows as "2m".
    auto s = static_cast<std::uint64_t>(secs + 0.5);
    if (s < 60) return std::to_string(s) + "s";
    if (s < 3600) return std::to_string(s / 60) + "m";
    if (s < 86400) return std::to_string(s / 3600) + "h";
    return std::to_string(s / 86400) + "d";
}

// "1.50 MiB", "512 B": binary units with two decimals.
std::string human_bytes(std::uint64_t n) {
    static const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (n < 1024) return std::to_string(n) + " B";
    double v = static_cast<double>(n);
    int u = -1;
    // For example, 1536 takes one division to 1.5 and prints "1.50 KiB". The u < 5 limit stops at
    // "EiB", the last entry in the table.
    while (v >= 1024 && u < 5) {
        v /= 1024;
        ++u;
    }
    char b[32];
    std::snprintf(b, sizeof b, "%.2f %s", v, units[u]);
    return b;
}

// One line of the bar: green spinner, elapsed time, the bar (done part cyan, the rest blue), bytes,
// rate and remaining time.
std::string render(std::uint64_t done, std::uint64_t total, double elapsed, unsigned tick, std::size_t width) {
    // Before any time has passed the rate is 0. The remaining time is 0, shown as "0s", when the
    // rate is 0 or nothing is left.
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
    const double eta = (rate > 0 && total > done) ? static_cast<double>(total - done) / rate : 0;
    const std::string left = " [" + clock_text(static_cast<std::uint64_t>(elapsed)) + "] [";
    const std::string right = "] " + human_bytes(done) + "/" + human_bytes(total) + " (" +
                              human_bytes(static_cast<std::uint64_t>(rate)) + "/s, " + duration_text(eta) + ")";
    // The spinner counts as one column although its glyph is several bytes. The colour escape
    // codes take no columns. The bar keeps at least 10 columns even if the line then overflows.
    const std::size_t fixed = 1 + left.size() + right.size();
    const std::size_t bar = width > fixed + 10 ? width - fixed : 10;
    // A total of zero is drawn as a full bar.
    const double fraction = total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    // For example, a bar of 20 columns at half done gives 10 "#", one ">" and 9 "-", which is 20
    // columns. A full bar has no ">".
    const auto filled = static_cast<std::size_t>(static_cast<double>(bar) * fraction);
    std::string done_part(filled, '#');
    std::string todo_part;
    if (filled < bar) {
        done_part += '>';
        todo_part.assign(bar - filled - 1, '-');
    }
    return std::string("\x1b[32m") + kSpinner[tick % 8] + "\x1b[0m" + left + "\x1b[36m" + done_part + "\x1b[34m" +
           todo_part + "\x1b[0m" + right;
}

}  // namespace

ProgressBar::ProgressBar(std::uint64_t total)
    : total_(total), enabled_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {
    last_draw_ = start_ - kRedrawEvery;
    if (enabled_) draw();
}

void ProgressBar::draw() {
    auto now = std::chrono::steady_clock::now();
    last_draw_ = now;
    double elapsed = std::chrono::duration<double>(now - start_).count();
    // The "\r" returns to the start of the line and "\x1b[K" erases whatever a longer previous
    // line left behind. Passing one column less than the width keeps the last column empty. tick_
    // moves the spinner one frame per draw.
    std::string line = "\r" + render(done_, total_, elapsed, tick_++, terminal_width() - 1) + "\x1b[K";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void ProgressBar::advance(std::uint64_t n) {
    done_ += n;
    // done_ is counted even when nothing is drawn, so the final draw would show the true total.
    if (enabled_ && std::chrono::steady_clock::now() - last_draw_ >= kRedrawEvery) draw();
}

void ProgressBar::finish(const std::string&) {
    // The line shows no message, so the finishing text never appears; the bar is drawn one last time.
    if (finished_) return;
    // A second call to finish does nothing, so the newline is written at most once.
    finished_ = true;
    if (!enabled_) return;
    draw();
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace k5::arkseal
