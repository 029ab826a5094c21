// Date stepping over the Gregorian calendar and the Japanese era table.
#include "common/UtilTime.h"

#include <chrono>
#include <ctime>

// Holds a date and time in LocalTimeRecord fields, steps it by days one month at a time, and names
// the Japanese era of a date. AddDays relies on DaysInMonth, which relies on IsLeapYear, for the
// length of each month it crosses, and leaves the time of day alone. GetJapaneseEra works on a
// record by itself and needs no UtilTime object.
UtilTime::UtilTime()
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Taken from the same instant as the other fields, so the milliseconds belong to that second.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    time_.year = static_cast<uint16_t>(local.tm_year + 1900);
    time_.month = static_cast<uint16_t>(local.tm_mon + 1);
    time_.day = static_cast<uint16_t>(local.tm_mday);
    time_.hour = static_cast<uint16_t>(local.tm_hour);
    time_.minute = static_cast<uint16_t>(local.tm_min);
    time_.second = static_cast<uint16_t>(local.tm_sec);
    time_.millisecond = static_cast<uint16_t>(ms.count());
}

UtilTime::UtilTime(const LocalTimeRecord& time) : time_(time) {}

bool UtilTime::IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int UtilTime::DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        // Keeps a bad month from indexing outside the table.
        return 30;
    }
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

void UtilTime::AddDays(int days)
{
    int year = time_.year;
    // A month out of range becomes 1 and the day is brought into its month, even when days is 0.
    int month = time_.month < 1 || time_.month > 12 ? 1 : time_.month;
    int day = time_.day < 1 ? 1 : time_.day;
    if (day > DaysInMonth(year, month)) {
        day = DaysInMonth(year, month);
    }
    while (days > 0) {
        int left = DaysInMonth(year, month) - day;
        if (days <= left) {
            day += days;
            days = 0;
        } else {
            // The extra 1 is the step onto the next month's first day. From 31 January 2024 by 30:
            // left is 0, 29 remain on 1 February, then 28 + 1 are used and the result is 1 March.
            days -= left + 1;
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    while (days < 0) {
        if (-days < day) {
            day += days;
            days = 0;
        } else {
            // Going back by day days reaches the last day of the month before: 1 March 2024 less 1
            // gives 29 February.
            days += day;
            if (--month < 1) {
                month = 12;
                --year;
            }
            day = DaysInMonth(year, month);
        }
    }
    time_.year = static_cast<uint16_t>(year < 0 ? 0 : year);
    time_.month = static_cast<uint16_t>(month);
    time_.day = static_cast<uint16_t>(day);
}

bool GetJapaneseEra(const LocalTimeRecord& date, char* letter, int* eraYear)
{
    struct Era {
        char letter;
        int year, month, day;
    };
    // Newest first, because the first era that has begun by the date is taken.
    static const Era kEras[] = {{'R', 2019, 5, 1},
                                {'H', 1989, 1, 8},
                                {'S', 1926, 12, 25},
                                {'T', 1912, 7, 30},
                                {'M', 1868, 1, 25}};
    // As one number, year, month and day compare in date order: 20190430 is below 20190501, so 30
    // April 2019 is 'H' with year 2019 - 1989 + 1 = 31.
    int key = date.year * 10000 + date.month * 100 + date.day;
    for (const Era& e : kEras) {
        if (key >= e.year * 10000 + e.month * 100 + e.day) {
            *letter = e.letter;
            *eraYear = date.year - e.year + 1;
            return true;
        }
    }
    return false;
}
