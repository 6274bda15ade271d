/*
 * Turns clock readings and counts into text for messages and records, in UTC except limit_text,
 * which formats a duration. rfc3339_utc splits the time into whole seconds and nanoseconds,
 * formats the seconds with strftime, then appends the shortest of three fraction widths that loses
 * no digits.
 */
#include "core/time_text.hpp"

#include <cstdio>
#include <ctime>

namespace k5 {

std::string rfc3339_utc(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    std::int64_t secs = ns_total / 1'000'000'000;
    std::int64_t nanos = ns_total % 1'000'000'000;
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder;
    // borrowing one second brings nanos into 0..999999999, e.g. -1 ns becomes secs -1 and nanos
    // 999999999, the last second before the epoch with fraction .999999999.
    if (nanos < 0) {
        nanos += 1'000'000'000;
        --secs;
    }
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char base[32];
    std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = base;
    if (nanos != 0) {
        char frac[16];
        // 250000000 ns prints ".250" and 250000 ns prints ".000250", while 250 ns needs all nine
        // digits and prints ".000000250".
        if (nanos % 1'000'000 == 0)
            std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(nanos / 1'000'000));
        else if (nanos % 1'000 == 0)
            std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(nanos / 1'000));
        else
            std::snprintf(frac, sizeof frac, ".%09lld", static_cast<long long>(nanos));
        out += frac;
    }
    return out + "+00:00";
}

std::string rfc3339_utc_now() { return rfc3339_utc(std::chrono::system_clock::now()); }

std::string format_file_time(std::int64_t seconds) {
    std::time_t tt = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string limit_text(std::chrono::milliseconds limit) {
    auto ms = limit.count();
    // 15000 ms gives "15 s", 1500 ms gives "1500 ms" and 0 ms gives "0 s".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace k5
