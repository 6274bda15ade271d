#pragma once
#include <bitset>
#include <cstdint>
#include <ctime>
#include <string>

namespace k5::worker {

// When a job runs by itself: "every N" (minutes, 1 to 1,440: at each minute whose count since the epoch N
// divides) or cron's five fields "minute hour day-of-month month day-of-week" in local time, each "*", a
// number, a range "a-b", a step "*/n" or "a-b/n", or a list of those ("1,15,30-40/5"); day 0 and 7 are
// Sunday; when both day fields are restricted, either one matching is enough, as in cron.
class Schedule {
public:
    // Throws AppError InvalidInput naming what it cannot read.
    static Schedule parse(const std::string& text);
    // Whether the minute that starts at `minute` (seconds since the epoch, a whole minute) is one to run in.
    bool due(std::int64_t minute) const;

private:
    std::int64_t every_ = 0;  // minutes; 0: the cron fields
    std::bitset<60> minutes_;
    std::bitset<24> hours_;
    std::bitset<32> days_;
    std::bitset<13> months_;
    std::bitset<8> weekdays_;
    bool any_day_ = true, any_weekday_ = true;
};

}  // namespace k5::worker
