/*
 * Parses a schedule text once into bitsets and answers, minute by minute, whether it is due. parse
 * either keeps an "every N" count or fills one bitset per cron field through read_field. due
 * splits a minute into local calendar fields and tests each against those bits.
 */
#include "worker/schedule.hpp"

#include <charconv>
#include <sstream>
#include <vector>

#include "core/app_error.hpp"
#include "core/echoed.hpp"

namespace k5::worker {

namespace {

AppError unreadable(const std::string& why) { return AppError::invalid_input("Invalid schedule: " + why); }

// The whole text must be a decimal within low..high; from_chars stops at the first non-digit, so
// "5x", "" and "+5" are all refused.
int number(const std::string& text, int low, int high, const char* field) {
    int v = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
        throw unreadable(std::string(field) + " takes " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not " + echoed(text));
    return v;
}

// One field's list into `bits`; answers whether it was "*" alone.
template <std::size_t N>
bool read_field(const std::string& text, int low, int high, const char* field, std::bitset<N>& bits) {
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        int step = 1;
        if (auto slash = part.find('/'); slash != std::string::npos) {
            step = number(part.substr(slash + 1), 1, high, field);
            part = part.substr(0, slash);
        }
        int from = low, to = high;
        if (part != "*") {
            auto dash = part.find('-');
            from = number(part.substr(0, dash), low, high, field);
            // A lone start with a step runs to the field's top, so "5/20" on minutes sets 5, 25
            // and 45.
            to = dash == std::string::npos ? (step > 1 ? high : from) : number(part.substr(dash + 1), low, high, field);
            if (to < from) throw unreadable(std::string(field) + " range runs backwards: " + echoed(part));
        }
        for (int v = from; v <= to; v += step) bits.set(static_cast<std::size_t>(v));
    }
    return text == "*";
}

}  // namespace

Schedule Schedule::parse(const std::string& text) {
    Schedule s;
    std::istringstream in(text);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    if (fields.size() == 2 && fields[0] == "every") {
        s.every_ = number(fields[1], 1, 1440, "every");
        return s;
    }
    if (fields.size() != 5) throw unreadable("give five cron fields or \"every N\" (minutes)");
    read_field(fields[0], 0, 59, "minute", s.minutes_);
    read_field(fields[1], 0, 23, "hour", s.hours_);
    s.any_day_ = read_field(fields[2], 1, 31, "day of month", s.days_);
    read_field(fields[3], 1, 12, "month", s.months_);
    s.any_weekday_ = read_field(fields[4], 0, 7, "day of week", s.weekdays_);
    // Day 7 is folded onto 0 because tm_wday gives Sunday as 0.
    if (s.weekdays_.test(7)) s.weekdays_.set(0);
    return s;
}

bool Schedule::due(std::int64_t minute) const {
    // The seconds become whole minutes since the epoch: with "every 15", 1,800 s is minute 30 and
    // due, while 1,860 s is minute 31 and not.
    if (every_ > 0) return (minute / 60) % every_ == 0;
    std::time_t t = static_cast<std::time_t>(minute);
    std::tm tm{};
    localtime_r(&t, &tm);
    if (!minutes_.test(tm.tm_min) || !hours_.test(tm.tm_hour) || !months_.test(tm.tm_mon + 1)) return false;
    const bool day = days_.test(tm.tm_mday), weekday = weekdays_.test(tm.tm_wday);
    // A "*" day field has all its bits set, so requiring both days amounts to testing the other
    // field; only two restricted fields are joined by "or".
    if (any_day_ || any_weekday_) return day && weekday;
    return day || weekday;
}

}  // namespace k5::worker
