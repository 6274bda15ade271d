/*
 * Writes diagnostic lines to standard output or standard error, with both sharing one process-wide
 * lock.
 */
#include "core/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace k5 {
namespace {

std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}

void write_line(std::FILE* to, std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text += '\n';
    // The line and its newline are built before the lock is taken, so only the single write and
    // the flush happen under it.
    std::lock_guard lock(log_mutex());
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

}  // namespace

void log_out(std::string_view line) { write_line(stdout, line); }
void log_err(std::string_view line) { write_line(stderr, line); }

}  // namespace k5
