// A local date and time of seven 16-bit fields that can step by whole days, and the Japanese
// era of a date.
#pragma once

#include <cstdint>

struct LocalTimeRecord {
    uint16_t year = 0;
    uint16_t month = 0; // 1..12
    uint16_t day = 0;   // 1..31
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t millisecond = 0;
};

class UtilTime
{
  public:
    UtilTime();                                     // the current local time
    explicit UtilTime(const LocalTimeRecord& time); // a given time
    void Get(LocalTimeRecord* out) const { *out = time_; }
    // Moves forward (positive) or back by whole days, with month lengths and leap years.
    void AddDays(int days);

    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);

  private:
    LocalTimeRecord time_;
};

// The era letter ('M', 'T', 'S', 'H', 'R') and era year of a date; false before 1868-01-25.
bool GetJapaneseEra(const LocalTimeRecord& date, char* letter, int* eraYear);
