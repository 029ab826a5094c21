// Caption templates: the letters, the 12-hour clock, photo numbers, weekdays, the cut at 64
// bytes on a whole character, and the file date when a photo has no shooting date.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include "LayoutTestUtil.h"
#include "layout/UtilObjectString.h"

namespace
{
// Expands one letter without the parser for whole templates, so a failing row points at a single
// letter. The metadata is null unless a test passes some.
std::string Letter(char letter, const char* date, int number = 0,
                   const char* path = "/photos/trip/img_0001.bmp", PhotoMetadata* meta = nullptr)
{
    std::string out;
    ExpandTemplateLetter(&out, letter, number, path, meta, date);
    return out;
}
} // namespace

TEST(CaptionTemplate, LettersOfDateTimeAndFile)
{
    // Case matters: 'D' pads the day to "04" while 'd' gives "4", and 'T' writes "PM" where 't'
    // writes "am". Half past midnight is hour 12 and 13:30 is hour 01. An unknown letter such as
    // 'q' expands to nothing.
    struct Case {
        char letter;
        const char* date;
        const char* expected;
    } cases[] = {
        {'Y', "2003:07:04 09:05:07", "2003"},
        {'y', "2003:07:04 09:05:07", "03"},
        {'L', "2003:07:04 09:05:07", "07"},
        {'D', "2003:07:04 09:05:07", "04"},
        {'d', "2003:07:04 09:05:07", "4"},
        {'H', "2003:07:04 09:05:07", "09"},
        {'M', "2003:07:04 09:05:07", "05"},
        {'m', "2003:07:04 09:05:07", "5"},
        {'S', "2003:07:04 09:05:07", "07"},
        {'G', "2003:07:04 09:05:07", "July"},
        {'g', "2003:07:04 09:05:07", "Jul"},
        {'W', "2003:07:04 09:05:07", "Friday"},
        {'w', "2003:07:04 09:05:07", "Fri"},
        {'h', "2003:07:04 00:30:00", "12"},
        {'t', "2003:07:04 00:30:00", "am"},
        {'h', "2003:07:04 13:30:00", "01"},
        {'T', "2003:07:04 13:30:00", "PM"},
        {'f', "", "img_0001.bmp"},
        {'%', "", "%"},
        {'"', "", "\""},
        {'q', "2003:07:04 09:05:07", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Letter(c.letter, c.date), c.expected) << c.letter << " " << c.date;
    EXPECT_EQ(Letter('N', "", 7), "007");
    EXPECT_EQ(Letter('n', "", 7), "7");
    // Photo number 0 gives no text at all, not "000".
    EXPECT_EQ(Letter('N', "", 0), "");
    EXPECT_EQ(WeekdayOfDate(1899, 1, 1), -1);
    EXPECT_EQ(WeekdayOfDate(2024, 13, 1), -1);
    // This leap day was a Thursday, which fits a count where Monday is 1; a date outside the
    // accepted range gives -1.
    EXPECT_EQ(WeekdayOfDate(2024, 2, 29), 4);
    PhotoMetadata meta;
    SetEmptyPhotoMetadata(&meta);
    std::snprintf(meta.shutterText, sizeof(meta.shutterText), "0.0125s");
    meta.flash = 0;
    EXPECT_EQ(Letter('E', "", 0, "/a", &meta), "0.0");
    EXPECT_EQ(Letter('A', "", 0, "/a", &meta), "OFF");
    EXPECT_EQ(Letter('C', "", 0, "/a", nullptr), "");
}

TEST(CaptionTemplate, FileDateStandsInAndLongTextsAreCut)
{
    TempDir dir;
    const std::string photo = dir.File("plain.bmp");
    const uint8_t grey[3] = {1, 2, 3};
    ASSERT_TRUE(layouttest::WriteSplitPhoto(photo, 40, 40, grey, grey));
    std::tm t{};
    // A std::tm counts years from 1900 and months from 0, so 6 is July.
    t.tm_year = 2003 - 1900;
    t.tm_mon = 6;
    t.tm_mday = 4;
    t.tm_hour = 9;
    t.tm_min = 5;
    // With -1 mktime works out daylight saving itself, so 09:05 stays 09:05 in local time.
    t.tm_isdst = -1;
    const utimbuf times{std::mktime(&t), std::mktime(&t)};
    ASSERT_EQ(utime(photo.c_str(), &times), 0);
    // Larger than the 64-byte limit, so the cut tested below cannot come from the buffer size
    // alone.
    char out[68];
    ExpandCaptionTemplate(out, sizeof(out), "%Y/%L/%D %H:%M", 1, photo.c_str());
    EXPECT_STREQ(out, "2003/07/04 09:05");
    // A photo number of -1 empties the whole text, even though %Y does not use the number.
    ExpandCaptionTemplate(out, sizeof(out), "%Y", -1, photo.c_str());
    EXPECT_STREQ(out, "");
    // 30 two-byte characters: the text stops below 65 bytes, never inside a character.
    std::string templ;
    for (int i = 0; i < 30; ++i)
        templ += "\xC3\xA9";
    // Each %f adds the nine bytes of "plain.bmp", so the full text would be 60 + 18 = 78 bytes.
    templ += "%f%f";
    ExpandCaptionTemplate(out, sizeof(out), templ.c_str(), 1, photo.c_str());
    EXPECT_LE(std::strlen(out), 64u);
    EXPECT_EQ(std::string(out).compare(0, 60, templ.substr(0, 60)), 0);
}
