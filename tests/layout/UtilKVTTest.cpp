// The layout-file reader: accepted and refused files, margins, open lengths, quoting, the
// strict revision, the quick scan, and hostile input (paths out of the folder, long values,
// huge files).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "LayoutTestUtil.h"
#include "layout/UtilDocument.h"
#include "layout/UtilKVT.h"
#include "layout/UtilObjectPage.h"
#include "support/HostileFiles.h"

using layouttest::Kvf;

namespace
{
// Has to match the HdApplication value that Kvf writes, because a full read refuses any other
// application.
const char* kApp = "VARNO Kestrova";
// The plain good record that many tests start from: photo 1, a square of 1000, rotation 4.
const std::string kFrame = "DrawPicture(\"\",1,0,0,1000,1000,4,0,0)";

// The file lies one folder below the root given to the reader, so a quoted path may go up one
// level and still be inside the root.
int ReadText(const TempDir& dir, const std::string& text, LayoutDefinition* copy = nullptr)
{
    const std::string path = dir.Write("sub/t.KVF", text);
    UtilKVT reader(path.c_str(), kApp, dir.Path().c_str());
    LayoutDefinition* def = nullptr;
    const int rc = reader.Read(&def);
    // The definition is reached through the reader and is not freed here, so it is copied while
    // the reader still exists. When nothing was read, the copy keeps its earlier content.
    if (copy != nullptr && def != nullptr)
        *copy = *def;
    return rc;
}
} // namespace

TEST(UtilKVT, ReadsHeaderRecordsAndOptions)
{
    TempDir dir;
    LayoutDefinition d;
    // Mixes spellings that must all be accepted: spaces after the commas of the margins, spaces
    // around "=", and an option word, XX, that still gives a value instead of failing the read.
    const std::string text =
        Kvf("A4", "42, 198, 42, 42",
            {kFrame, "DrawLine(0,0,100,0,3,10,20,30)",
             "DrawStrings(\"\",1,\"%Y %\"x\",0,0,500,80,1,\"Gothic\",1,1,2,3)"},
            {"GroupNo=5", "OrderNo = 6", "CutPrintSizeVal=INSIDE", "PageNumVal=XX",
             "CutTrimChk=Enable", "RollMarginSetChk=Disable",
             "PhotoInfo=OL,1,1,0,8,549,68,0,\"Helvetica\",7,1,2,3,4,5,6,7,8,9,"
             "10,11,12"});
    ASSERT_EQ(ReadText(dir, text, &d), 1);
    EXPECT_EQ(d.revisionMajor, 2);
    EXPECT_EQ(d.revisionMinor, 10);
    EXPECT_STREQ(d.title, "test");
    EXPECT_EQ(d.direction, 2);
    EXPECT_EQ(d.paperType, 4);
    // The file lists margins as top, bottom, left, right, so the 198 in second place is the bottom
    // one.
    EXPECT_EQ(d.marginTop, 42);
    EXPECT_EQ(d.marginBottom, 198);
    EXPECT_EQ(d.marginLeft, 42);
    ASSERT_EQ(d.pageRecords.size(), 3u);
    // The rotation is the first number after the four of the rectangle, and the last three numbers
    // of a line or text record are its colour.
    EXPECT_EQ(d.pageRecords[0].rotation, 4);
    EXPECT_EQ(d.pageRecords[1].width, 3);
    EXPECT_EQ(d.pageRecords[1].color[2], 30);
    // A quote after '%' stays inside the DrawStrings text.
    EXPECT_STREQ(d.pageRecords[2].text, "%Y %\"x");
    EXPECT_STREQ(d.pageRecords[2].font, "Gothic");
    EXPECT_EQ(d.uniqueNo, 77);
    EXPECT_EQ(d.groupNo, 5);
    EXPECT_EQ(d.orderNo, 6);
    EXPECT_EQ(d.frameOptions[OPT_CUT_PRINT_SIZE], 14);
    // The result of PageNumVal=XX: the read goes on and the option ends up as 33.
    EXPECT_EQ(d.pageNumVal, 33);
    EXPECT_EQ(d.capabilities[0], 1);
    EXPECT_EQ(d.capabilities[39], 0);
    EXPECT_EQ(d.capabilities[42], 1); // default Enable
    ASSERT_EQ(d.appRecords.size(), 1u);
    // The type comes from the letters OL. The size is the number right after the font name, and
    // extra is the last of the twelve numbers that follow it.
    EXPECT_EQ(d.appRecords[0].type, 6);
    EXPECT_EQ(d.appRecords[0].size, 7);
    EXPECT_EQ(d.appRecords[0].extra, 12);
}

TEST(UtilKVT, MarginsOutsideTheAcceptedSetsAreReplacedByPaper)
{
    TempDir dir;
    // Unlike the other errors in a file, bad margins do not fail the read. They are replaced as a
    // set of four chosen by the paper: 10,10,10,10 becomes 42,198,42,42 on A4 and 0,0,-36,-36 on
    // the roll R100.
    struct Case {
        const char* paper;
        const char* margins;
        int top, bottom, left, right;
    } cases[] = {{"A4", "42,198,42,42", 42, 198, 42, 42},
                 {"A4", "10,10,10,10", 42, 198, 42, 42},
                 {"R100", "10,10,10,10", 0, 0, -36, -36},
                 {"R89", "-36,-36,-36,-36", -36, -36, -36, -36}};
    for (const Case& c : cases) {
        LayoutDefinition d;
        ASSERT_EQ(ReadText(dir, Kvf(c.paper, c.margins, {kFrame}), &d), 1) << c.margins;
        EXPECT_EQ(d.marginTop, c.top);
        EXPECT_EQ(d.marginBottom, c.bottom);
        EXPECT_EQ(d.marginLeft, c.left);
        EXPECT_EQ(d.marginRight, c.right);
    }
}

TEST(UtilKVT, MalformedFilesFailToRead)
{
    TempDir dir;
    const std::string good = Kvf("A4", "42,198,42,42", {kFrame});
    // Makes a single change to the good file, so a refusal can be put down to that change. The
    // searched text must occur in it: find would otherwise return npos, and replace would throw
    // std::out_of_range.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Most rows alter one piece of the good text, and the rest put a section or record before or
    // after it. The name in the first field is printed on failure, as the file text itself would
    // say little.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"page before header", "[PAGE]\r\n" + kFrame + "\r\n" + good},
        {"header twice", good + "[HEADER]\r\n"},
        {"unknown section", good + "[OTHER]\r\n"},
        {"application differs", replace("HdApplication=\"VARNO Kestrova\"", "HdApplication=\"X\"")},
        {"diagonal line", replace(kFrame, "DrawLine(0,0,100,100,1,0,0,0)")},
        {"lower-case paper", replace("=A4", "=a4")},
        {"no records", replace(kFrame, ";")},
        {"key without =", replace("UniqueNo=77", "UniqueNo")},
        {"junk between key and =", replace("UniqueNo=77", "UniqueNo x=77")},
        {"unknown header key", replace("HdTitle", "HdTitel")},
        {"revision without point", replace("02.10", "0210")},
        {"no direction", replace("HdDirection=Vertical", "HdComment=\"c\"")},
        {"fourth value L", replace("1000,4,0,0", "Left,4,0,0")},
        {"unknown page record", replace("DrawPicture", "DrawPictures")},
        {"bad photo info type",
         good + "PhotoInfo=XX,1,0,0,0,1,1,0,\"a\",7,0,0,0,0,0,0,0,0,0,0,0,0\r\n"},
        {"path climbing out",
         replace("DrawPicture(\"\"", "DrawPicture(\"..\\..\\..\\etc\\x.bmp\"")},
        {"absolute path", replace("DrawPicture(\"\"", "DrawPicture(\"\\etc\\x.bmp\"")},
        {"quoted field without comma", replace("(\"\",1", "(\"\"1")},
        {"truncated record", replace("1000,4,0,0)", "1000")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadText(dir, c.text), 0) << c.what;
    // The control: the unchanged text has to read, or all the refusals above would prove nothing.
    // The spaces before "=" in the next line are allowed, while the stray x in the table is not.
    EXPECT_EQ(ReadText(dir, good), 1);
    EXPECT_EQ(ReadText(dir, replace("UniqueNo=77", "UniqueNo   =77")), 1);
}

// Numbers beyond the longest paper a printer can be given are refused like any damaged file
// (the catalogue does not offer a layout that does not read); the largest accepted ones are
// laid out with the paper's margins added, with no overflow.
TEST(UtilKVT, NumbersBeyondAnyPaperAreRefusedAndTheLargestAreLaidOut)
{
    TempDir dir;
    // The first two are the ends of a 32-bit int. The third is the largest coordinate and roll
    // length that this test expects to be accepted.
    const std::string max = "2147483647", min = "-2147483648", edge = "46441";
    // The extreme values would break plain int arithmetic: with the left side at -2147483648 and
    // the right at 1000, the width is 2147484648, one thousand and one above the largest int. The
    // accepted row spans -46441 to 46441, a width of 92882.
    struct Case {
        const char* what;
        std::string record;
        int rollLength;
        int expected;
    } cases[] = {
        {"picture at INT_MAX",
         "DrawPicture(\"\",1," + max + "," + max + "," + max + "," + max + ",4,0,0)", 0, 0},
        {"picture at INT_MIN", "DrawPicture(\"\",1," + min + ",0,1000,1000,4,0,0)", 0, 0},
        {"line beyond paper", "DrawLine(0,0," + max + ",0,3,10,20,30)", 0, 0},
        {"text beyond paper", "DrawStrings(\"\",1,\"x\",0,0," + max + ",80,1,\"Gothic\",1,1,2,3)",
         0, 0},
        {"roll longer than any", kFrame, 2147483647, 0},
        {"largest extent", "DrawPicture(\"\",1,-" + edge + ",0," + edge + "," + edge + ",4,0,0)",
         46441, 1},
    };
    for (const Case& c : cases) {
        // A positive roll length selects roll paper; the other rows use A4, where the length is
        // passed as 0.
        const std::string text = layouttest::Kvf(c.rollLength > 0 ? "R89" : "A4", "42,198,42,42",
                                                 {c.record}, {}, "Vertical", c.rollLength);
        LayoutDefinition def;
        ASSERT_EQ(ReadText(dir, text, &def), c.expected) << c.what;
        if (c.expected == 1) {
            // The photo does not exist. The frame has a fixed size, so the page can still be laid
            // out without reading it.
            PhotoRecord photo = layouttest::MakeRecord(dir.Path() + "/missing.bmp", 1);
            UtilDocument doc;
            doc.Create(def, &photo, 1, nullptr);
            ASSERT_GE(doc.GetPageCount(), 1) << c.what;
            // Computing the extent is the step that adds the margins to the largest accepted
            // coordinates.
            RECT extent;
            doc.GetPage(1)->GetPaperExtent(&extent, 0);
            // This document lives on the stack and not in an owning pointer, so Destroy has to be
            // called by hand.
            doc.Destroy();
        }
    }
}

TEST(UtilKVT, BottomZeroGivesAnOpenLengthByDirection)
{
    TempDir dir;
    // The bottom value is 0, which leaves the length to be taken from the photo.
    const std::string frame = "DrawPicture(\"\",1,0,0,1000,0,0,0,0)";
    for (const char* direction : {"Vertical", "Horizontal"}) {
        LayoutDefinition d;
        ASSERT_EQ(ReadText(dir, Kvf("R89", "0,0,-36,-36", {frame}, {}, direction), &d), 1);
        const bool vertical = std::string(direction) == "Vertical";
        // The open side follows the direction of the page: the height on a vertical page, the
        // width on a horizontal one. Only one of the two flags is ever set by this record.
        EXPECT_EQ(d.pageRecords[0].verticalOpen, vertical ? 1 : 0);
        EXPECT_EQ(d.pageRecords[0].horizontalOpen, vertical ? 0 : 1);
    }
    LayoutDefinition d;
    ASSERT_EQ(ReadText(dir,
                       Kvf("R89", "0,0,-36,-36", {kFrame},
                           {"DrawPictureWithClip=\"\",2,0,0,100,-1,1,2,3,4,0,0,0"}),
                       &d),
              1);
    // In a clip record a bottom of -1 opens the width, although this page is vertical, and the
    // stored bottom becomes 0 so that the marker does not stay behind as a coordinate.
    EXPECT_EQ(d.appRecords[0].horizontalOpen, 1);
    EXPECT_EQ(d.appRecords[0].rect.bottom, 0);
    // The clip numbers 1, 2, 3, 4 are stored as left, top, right and bottom.
    EXPECT_EQ(d.appRecords[0].clip.right, 3);
}

TEST(UtilKVT, RevisionCheckIsStricterThanRead)
{
    TempDir dir;
    // GetRevision wants two digits on both sides of the point and nothing before them, while Read
    // also takes "2.10", "02.1" and "x2.10". A layout can therefore be readable and still have no
    // valid revision for the catalogue.
    struct Case {
        const char* written;
        int read;
        int strict;
    } cases[] = {{"02.10", 1, 1}, {"2.10", 1, 0}, {"02.1", 1, 0}, {"x2.10", 1, 0}};
    for (const Case& c : cases) {
        std::string text = Kvf("A4", "42,198,42,42", {kFrame});
        text.replace(text.find("02.10"), 5, c.written);
        const std::string path = dir.Write("r.KVF", text);
        UtilKVT reader(path.c_str(), kApp);
        int major = 0, minor = 0;
        EXPECT_EQ(reader.GetRevision(&major, &minor), c.strict) << c.written;
        LayoutDefinition* def = nullptr;
        EXPECT_EQ(reader.Read(&def), c.read) << c.written;
        // The two numbers are only looked at when the strict check succeeds; this test promises
        // nothing about them otherwise.
        if (c.strict) {
            EXPECT_EQ(major, 2);
            EXPECT_EQ(minor, 10);
        }
    }
}

TEST(UtilKVT, SummaryReadsNumbersOfTheApplicationSection)
{
    TempDir dir;
    std::string text =
        Kvf("A4", "42,198,42,42", {kFrame}, {"GroupNo=3", "OrderNo=4"}, "Horizontal");
    // The full read refuses a section that differs from HdApplication; the scan still reads it.
    text.replace(text.find("HdApplication=\"VARNO Kestrova\""), 30, "HdApplication=\"Other\"");
    const std::string path = dir.Write("s.KVF", text);
    UtilKVT reader(path.c_str(), kApp);
    LayoutSummary row;
    ASSERT_EQ(reader.ReadSummary(&row), 1);
    // These numbers come from the section named by the reader's application, although the header
    // names another one.
    EXPECT_EQ(row.uniqueNo, 77);
    EXPECT_EQ(row.groupNo, 3);
    EXPECT_EQ(row.orderNo, 4);
    EXPECT_EQ(row.paperType, 4);
    EXPECT_EQ(row.horizontal, 1);
    EXPECT_STREQ(row.title, "test");
    LayoutDefinition* def = nullptr;
    // The same reader and file as the scan above, so a successful summary does not mean that the
    // layout can be used.
    EXPECT_EQ(reader.Read(&def), 0);
}

TEST(UtilKVT, LongValuesAreCutToTheirFieldsOnWholeCharacters)
{
    TempDir dir;
    const std::string longTitle(400, 'x');
    // Each of these texts is meant to be longer than its field, in the header, in a page record
    // and in the options. A long value is shortened and does not fail the read.
    std::string text = Kvf("A4", "42,198,42,42",
                           {"DrawStrings(\"\",0,\"" + std::string(200, 'y') + "\",0,0,500,80,1,\"" +
                            std::string(100, 'f') + "\",1,1,2,3)"},
                           {"PageTextVal=\"" + std::string(40, 'p') + "\"",
                            "RollMarginPreSetVal=\"1234567890123456789\""});
    text.replace(text.find("\"test\""), 6, "\"" + longTitle + "\"");
    LayoutDefinition d;
    ASSERT_EQ(ReadText(dir, text, &d), 1);
    // One less than the field size means that the field is used to the end and the terminating
    // zero still fits.
    EXPECT_EQ(std::strlen(d.title), sizeof(d.title) - 1);
    EXPECT_EQ(std::strlen(d.pageRecords[0].text), sizeof(d.pageRecords[0].text) - 1);
    EXPECT_EQ(std::strlen(d.pageRecords[0].font), sizeof(d.pageRecords[0].font) - 1);
    EXPECT_EQ(std::strlen(d.pageText), sizeof(d.pageText) - 1);
    EXPECT_EQ(std::strlen(d.rollMarginPre), sizeof(d.rollMarginPre) - 1);
    // A two-byte character is never split at the end of a field.
    std::string utf = Kvf("A4", "42,198,42,42", {kFrame});
    std::string accented;
    for (int i = 0; i < 100; ++i)
        accented += "\xC3\xA9";
    utf.replace(utf.find("\"test\""), 6, "\"" + accented + "\"");
    ASSERT_EQ(ReadText(dir, utf, &d), 1);
    // Each of these characters takes two bytes, so an odd length would mean that half of one was
    // left at the end.
    EXPECT_EQ(std::strlen(d.title) % 2, 0u);
}

TEST(UtilKVT, RecordArraysAreBoundedAndHugeFilesRefused)
{
    TempDir dir;
    std::vector<std::string> page;
    // Too many records fail the whole read; the list is not shortened to what fits. Each line is
    // valid by itself, so the number of them is the reason. The exact limit is not checked here.
    for (int i = 0; i < 1100; ++i)
        page.push_back("DrawLine(0,0,100,0,3,10,20,30)");
    EXPECT_EQ(ReadText(dir, Kvf("A4", "42,198,42,42", page)), 0);
    std::string huge = Kvf("A4", "42,198,42,42", {kFrame});
    // The layout is complete before the padding starts, so a reader that stopped after the records
    // would accept it.
    huge += std::string(5 * 1024 * 1024, ';');
    EXPECT_EQ(ReadText(dir, huge), 0);
}

TEST(UtilKVT, QuotedPathsResolveInsideTheLayoutFolder)
{
    TempDir dir;
    std::string text =
        Kvf("A4", "42,198,42,42", {"DrawPicture(\"..\\pics\\a.bmp\",0,0,0,10,10,0,1,0)"});
    LayoutDefinition d;
    ASSERT_EQ(ReadText(dir, text, &d), 1);
    // The path starts from the folder of the layout file: from sub/ one step up leads to the root
    // and then into pics/. The picture does not exist, so resolving a path does not need the file.
    EXPECT_EQ(std::string(d.pageRecords[0].path), dir.Path() + "pics/a.bmp");
}

TEST(UtilKVT, OlderPictureRecordHasNoPhotoIndex)
{
    TempDir dir;
    const std::string path = dir.Write("o.KVF", Kvf("A4", "42,198,42,42", {kFrame}));
    const UtilKVT reader(path.c_str(), kApp, dir.Path().c_str());
    // The order is path, four numbers for the rectangle, rotation, fit and one last number. The 7
    // at the end of the second row must not be taken for a photo index, which stays 0.
    struct Case {
        const char* value;
        int ok;
        RECT rect;
        int rotation, fit;
    } cases[] = {
        {"\"pic.bmp\",10,20,110,220,90,1,0", 1, {10, 20, 110, 220}, 90, 1},
        {"\"\",0,0,5,5,0,0,7", 1, {0, 0, 5, 5}, 0, 0},
        {"\"pic.bmp\",10,20,110,220,90", 0, {}, 0, 0},          // a number short
        {"pic.bmp,10,20,110,220,90,1,0", 0, {}, 0, 0},          // path not quoted
        {"\"..\\\\..\\\\..\\\\x\",1,2,3,4,0,0,0", 0, {}, 0, 0}, // climbs out of the layout root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        LayoutDrawRecord r;
        // A marker that no valid record gives: it must become 0 when the record is accepted and
        // must still be 99 when it is refused, which shows that nothing is written before the
        // whole value has been checked.
        r.photo = 99;
        ASSERT_EQ(reader.ParseOldPictureRecord(c.value, &r), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.photo, 99) << "a refused record leaves the output alone";
            continue;
        }
        EXPECT_EQ(r.kind, LAYOUT_RECORD_PICTURE);
        EXPECT_EQ(r.photo, 0);
        EXPECT_EQ(r.rect.left, c.rect.left);
        EXPECT_EQ(r.rect.bottom, c.rect.bottom);
        EXPECT_EQ(r.rotation, c.rotation);
        EXPECT_EQ(r.fit, c.fit);
    }
    LayoutDrawRecord r;
    ASSERT_EQ(reader.ParseOldPictureRecord("\"pic.bmp\",1,2,3,4,0,0,0", &r), 1);
    // This layout file lies in the root itself, so its picture resolves directly below the root.
    EXPECT_EQ(std::string(r.path), dir.Path() + "pic.bmp");
    EXPECT_EQ(reader.AcceptAnyKey("Anything", "at all"), 1);
}

// A layout file that is a link to a device or a FIFO is refused at once, never read.
TEST(UtilKVT, ALayoutThatIsNoFileIsRefusedAtOnce)
{
    for (const HostileFile kind : AllHostileFiles()) {
        SCOPED_TRACE(HostileFileName(kind));
        TempDir dir;
        const std::string path = dir.File("sub/t.KVF");
        // The folder has to exist before anything can be placed in it.
        std::filesystem::create_directories(dir.File("sub"));
        ASSERT_TRUE(PlantHostileFile(path, kind));
        // Opening a FIFO without a writer can block, and an endless device never reports the end
        // of the file. The limit covers Read and ReadSummary together, as each opens the path by
        // its own route, and the steady clock is not affected by changes of the system time.
        const auto start = std::chrono::steady_clock::now();
        UtilKVT reader(path.c_str(), kApp, dir.Path().c_str());
        LayoutDefinition* def = nullptr;
        EXPECT_EQ(0, reader.Read(&def));
        LayoutSummary summary;
        EXPECT_EQ(0, reader.ReadSummary(&summary));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}
