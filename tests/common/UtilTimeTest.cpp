// Date stepping across month ends, leap years and years, and the Japanese eras.
#include "common/UtilTime.h"

#include <gtest/gtest.h>

TEST(UtilTime, AddDaysAcrossMonthsAndYears)
{
    // The years 1900 and 2000 check the century rule: only the second has a February 29. Going 366
    // days on from 2024-01-31 crosses one leap day and lands on the same date a year later; going
    // 1461 back from 2024-05-15 does so over four years.
    struct Case {
        LocalTimeRecord from;
        int days;
        uint16_t year, month, day;
    } cases[] = {
        {{2024, 2, 28, 10, 0, 0, 0}, 1, 2024, 2, 29},
        {{2023, 2, 28, 0, 0, 0, 0}, 1, 2023, 3, 1},
        {{1900, 2, 28, 0, 0, 0, 0}, 1, 1900, 3, 1},
        {{2000, 2, 28, 0, 0, 0, 0}, 1, 2000, 2, 29},
        {{2023, 12, 31, 0, 0, 0, 0}, 1, 2024, 1, 1},
        {{2024, 1, 1, 0, 0, 0, 0}, -1, 2023, 12, 31},
        {{2024, 3, 1, 0, 0, 0, 0}, -1, 2024, 2, 29},
        {{2024, 1, 31, 0, 0, 0, 0}, 366, 2025, 1, 31},
        {{2024, 5, 15, 0, 0, 0, 0}, 0, 2024, 5, 15},
        {{2024, 5, 15, 0, 0, 0, 0}, -365 * 4 - 1, 2020, 5, 15},
    };
    for (const Case& c : cases) {
        UtilTime t(c.from);
        t.AddDays(c.days);
        LocalTimeRecord out;
        t.Get(&out);
        EXPECT_EQ(out.year, c.year) << c.days;
        EXPECT_EQ(out.month, c.month) << c.days;
        EXPECT_EQ(out.day, c.day) << c.days;
        // Moving the date must leave the time of day alone; the first case starts at 10 to show
        // it.
        EXPECT_EQ(out.hour, c.from.hour);
    }
    LocalTimeRecord now;
    UtilTime().Get(&now);
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
}

TEST(UtilTime, JapaneseEras)
{
    // An era's first day already belongs to it, and its first year counts as 1: 2019-04-30 is H
    // 31, the next day R 1.
    struct Case {
        LocalTimeRecord date;
        bool known;
        char letter;
        int year;
    } cases[] = {{{2019, 5, 1}, true, 'R', 1},  {{2019, 4, 30}, true, 'H', 31},
                 {{1989, 1, 7}, true, 'S', 64}, {{1989, 1, 8}, true, 'H', 1},
                 {{1912, 7, 30}, true, 'T', 1}, {{1868, 1, 24}, false, 0, 0}};
    for (const Case& c : cases) {
        char letter = 0;
        int year = 0;
        EXPECT_EQ(GetJapaneseEra(c.date, &letter, &year), c.known);
        // For a date without an era only the false result is checked, not the two outputs.
        if (c.known) {
            EXPECT_EQ(letter, c.letter);
            EXPECT_EQ(year, c.year);
        }
    }
}
