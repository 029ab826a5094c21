// The catalogue and the document: revision ranges, both folders, the shipped layout set laid
// out with 1, 3 and 25 photos, frame counting rules, rearranging and the paper flags.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "LayoutTestUtil.h"
#include "common/Result.h"
#include "common/UtilFile.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "platform/DrawSurface.h"

using layouttest::Kvf;
using layouttest::MakeRecord;

namespace
{
// The document calls hand back a raw pointer that the caller owns. Destroy has to run before
// delete, and the deleter keeps that order on each way out of a test, including the early return
// of a failed ASSERT.
struct DocDeleter {
    void operator()(UtilDocument* d) const
    {
        if (d != nullptr) {
            d->Destroy();
            delete d;
        }
    }
};
using DocPtr = std::unique_ptr<UtilDocument, DocDeleter>;

std::string ShippedFolder()
{
    return std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT/";
}

// Photo numbers start at 1, as frame indices in the layout records do.
std::vector<PhotoRecord> Photos(const std::string& path, int n)
{
    std::vector<PhotoRecord> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(MakeRecord(path, i));
    return v;
}

// Writes the text as a layout file and builds a document from it. Each call overwrites the same
// doc.KVF, so one TempDir can serve many layouts in turn.
int CreateFromText(const TempDir& dir, const std::string& text, int photos, DocPtr* out,
                   const std::string& photoPath = "")
{
    const std::string path = dir.Write("doc.KVF", text);
    UtilLayoutList list(nullptr, nullptr, "");
    UtilDocument* doc = nullptr;
    std::vector<PhotoRecord> records = Photos(photoPath, photos);
    const int rc =
        list.CreateDocumentFromFile(&doc, path.c_str(), 0, 0, records.data(), photos, nullptr);
    // Done before the result is looked at: a failed build can still return a document, and this
    // passes it to the owner that frees it. The document of an earlier call is destroyed here too.
    out->reset(doc);
    return rc;
}

} // namespace

TEST(UtilLayoutList, RevisionRangeIsInclusiveAndStrict)
{
    // Major and minor are compared as a pair, not each on its own: 2.99 lies inside 2.0 to 3.5
    // although 99 is above 5, while 3.6 is just past the upper end.
    KvtVersionRange r;
    r.minMajor = 2, r.minMinor = 0, r.maxMajor = 3, r.maxMinor = 5;
    struct Case {
        int major, minor, in;
    } cases[] = {{2, 0, 1}, {2, 99, 1}, {3, 5, 1}, {3, 6, 0}, {1, 99, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(UtilLayoutList::IsLayoutVersionInRange(r, c.major, c.minor), c.in);

    TempDir dir;
    const std::string body = Kvf("A4", "42,198,42,42", {"DrawPicture(\"\",1,0,0,10,10,4,0,0)"});
    // Swaps only the five characters of the revision, so each copy is otherwise the same layout
    // and keeps its unique number 77.
    auto withRevision = [&](const char* rev) {
        std::string s = body;
        s.replace(s.find("02.10"), 5, rev);
        return s;
    };
    dir.Write("app/a.KVF", withRevision("02.10"));
    dir.Write("app/sub/b.kvf", withRevision("02.10"));
    dir.Write("app/c.KVF", withRevision("02.00"));
    dir.Write("app/d.KVF", withRevision("03.10"));
    dir.Write("app/e.KVF", withRevision("2.10"));
    dir.Write("app/f.KVF", "garbage");
    // Cut short, oversized and hostile files are left out.
    const std::string good = withRevision("02.10");
    // One copy loses its last 45 bytes, the other ends just before its page section.
    dir.Write("app/cut.KVF", good.substr(0, good.size() - 45));
    dir.Write("app/cut2.KVF", good.substr(0, good.find("[PAGE]")));
    // The good layout comes first and 5 MiB of semicolons follow, so the beginning of the file
    // alone would look acceptable.
    dir.Write("app/big.KVF", good + std::string(5 * 1024 * 1024, ';'));
    std::string hostile = good;
    hostile.replace(hostile.find("(\"\""), 3, "(\"..\\..\\..\\etc\\passwd\"");
    dir.Write("app/hostile.KVF", hostile);
    // The content is a good layout; only the extension differs.
    dir.Write("app/g.txt", withRevision("02.10"));
    dir.Write("shared/a.KVF", withRevision("02.10"));
    UtilLayoutList list((dir.Path() + "app").c_str(), nullptr, (dir.Path() + "shared").c_str());
    std::vector<LayoutSummary> rows;
    int count = 0;
    ASSERT_EQ(list.Enumerate(&rows, &count), 0);
    // The total is the one check on which files were kept, so a further file that the list accepts
    // changes this number.
    EXPECT_EQ(count, 3);
    for (int i = 0; i < count; ++i) {
        // The index of a row is its position, and this is the number that GetLayoutSettings and
        // CreateDocument take. Rows that share unique number 77 all stay in the list: the number
        // is not used to drop duplicates.
        EXPECT_EQ(rows[size_t(i)].index, i);
        EXPECT_EQ(rows[size_t(i)].uniqueNo, 77);
    }
}

TEST(UtilLayoutList, ShippedLayoutsAreListedAndLaidOut)
{
    TempDir dir;
    const std::string photo = dir.File("p.bmp");
    const uint8_t grey[3] = {128, 128, 128};
    ASSERT_TRUE(layouttest::WriteSplitPhoto(photo, 60, 40, grey, grey));
    UtilLayoutList list(ShippedFolder().c_str(), nullptr, "");
    std::vector<LayoutSummary> rows;
    int count = 0;
    ASSERT_EQ(list.Enumerate(&rows, &count), 0);
    // A lower bound, so adding layouts to the shipped folder does not break the test.
    EXPECT_GE(count, 80);
    // A contact sheet of every layout's first page, for a reviewer.
    uint8_t* sheetPixels = nullptr;
    // Ten columns of 170-pixel squares, with the row count rounded up: 80 layouts give (80 + 9) /
    // 10 = 8 rows and a sheet 1360 pixels high, while 81 give 9 rows.
    const int columns = 10;
    auto sheet =
        CreateMemorySurface(columns * 170, (count + columns - 1) / columns * 170, &sheetPixels);
    ASSERT_TRUE(sheet);
    sheet->FillRect(RECT{0, 0, columns * 170, (count + columns - 1) / columns * 170},
                    MakeColorRef(90, 90, 90));
    // Maps each unique number to its file. emplace reports false when the number is already there,
    // so two shipped layouts with the same number fail, and the message names the later one.
    std::map<int, std::string> uniques;
    for (const LayoutSummary& row : rows) {
        EXPECT_NE(row.uniqueNo, 0) << row.layoutPath;
        EXPECT_TRUE(uniques.emplace(row.uniqueNo, row.layoutPath).second) << row.layoutPath;
        EXPECT_NE(row.title[0], '\0');
        EXPECT_TRUE(CheckFileExists(row.thumbnailPath)) << row.thumbnailPath;
    }
    // The inner ASSERTs leave the whole test at the first layout that fails, so later layouts are
    // not tried and the contact sheet is not written.
    for (int i = 0; i < count; ++i) {
        PageSettings ps;
        FrameSettings fs;
        ASSERT_EQ(list.GetLayoutSettings(i, &ps, &fs), 0) << rows[size_t(i)].layoutPath;
        // One photo, a few, and enough to fill several pages of layouts with few frames.
        for (int n : {1, 3, 25}) {
            std::vector<PhotoRecord> photos = Photos(photo, n);
            UtilDocument* raw = nullptr;
            const int rc = list.CreateDocument(&raw, i, 0, 0, photos.data(), n, nullptr);
            // Takes ownership before the result is checked, as the ASSERT below returns from the
            // test on failure.
            DocPtr doc(raw);
            ASSERT_EQ(rc, 0) << rows[size_t(i)].layoutPath << " with " << n;
            const int perPage = doc->GetPhotosPerPage();
            // Must be an ASSERT, since the next line divides by this value.
            ASSERT_GT(perPage, 0) << rows[size_t(i)].layoutPath;
            // Rounds up: 25 photos at 4 per page give 28 / 4 = 7 pages.
            const int pages = (n + perPage - 1) / perPage;
            EXPECT_EQ(doc->GetPageCount(), pages) << rows[size_t(i)].layoutPath;
            for (int p = 1; p <= pages; ++p) {
                // Full pages hold perPage frames and the last one the rest: with 25 photos at 4
                // per page, page 7 has min(4, 25 - 24) = 1.
                const int expected = std::min(perPage, n - (p - 1) * perPage);
                EXPECT_EQ(doc->GetPage(p)->CountFrames(), expected)
                    << rows[size_t(i)].layoutPath << " page " << p;
                // Places that no photo reaches on the last page are left out, not filled with
                // blank frames.
                EXPECT_EQ(doc->CountBlankFrames(p), 0);
            }
            EXPECT_EQ(doc->GetUniqueNo(), rows[size_t(i)].uniqueNo);
            // Drawing is done in the pass with three photos only, so each layout fills its cell of
            // the sheet once.
            if (n != 3)
                continue;
            // Every page of the set previews and prints (at a low resolution) without error.
            uint8_t* pixels = nullptr;
            // The picture keeps 5 pixels free on each side of its 170-pixel square. Layout 23 is
            // in column 3 of row 2, so its cell runs from 515,345 to 675,505.
            const RECT cell{(i % columns) * 170 + 5, (i / columns) * 170 + 5,
                            (i % columns) * 170 + 165, (i / columns) * 170 + 165};
            ASSERT_EQ(doc->GetPage(1)->RenderPreview(sheet.get(), cell, cell, 1, pages), 0)
                << rows[size_t(i)].layoutPath;
            RECT extent;
            doc->GetPage(1)->GetPaperExtent(&extent, 0);
            LayoutPrintSettings settings;
            // Resolution and page rectangle are both kept small, a tenth of the paper extent in
            // each direction, so printing the whole set stays quick.
            settings.resolution.resolutionX = settings.resolution.resolutionY = 36;
            settings.pageRect = RECT{0, 0, extent.right / 10, extent.bottom / 10};
            UtilObjectPage* page = doc->GetPage(1);
            // Has to come before the loop, which takes its number of passes from StripCount and
            // prints with the same settings.
            ASSERT_EQ(page->PreparePrint(settings, 0), 0);
            auto printer = CreateMemorySurface(settings.pageRect.right,
                                               std::min(settings.pageRect.bottom, 1440), &pixels);
            ASSERT_TRUE(printer);
            // The counter only sets how often PrintPage is called and is not passed on. Every
            // strip is drawn on the same surface, whose height is capped at 1440 rows.
            for (int strip = 1; strip <= page->StripCount(); ++strip)
                ASSERT_EQ(page->PrintPage(printer.get(), 1, pages, settings, nullptr, nullptr, 0),
                          0)
                    << rows[size_t(i)].layoutPath;
        }
    }
    PixelView view;
    ASSERT_TRUE(GetSurfacePixels(sheet.get(), &view));
    const std::string folder = std::string(KESTROVA_BINARY_DIR) + "/artifacts/layout/";
    // Creates missing parent folders as well, and an existing folder is no error.
    std::filesystem::create_directories(folder);
    WritePixelViewPng(view, (folder + "shipped_layouts.png").c_str());
}

TEST(UtilDocument, PhotosAreCutIntoPagesOfTheLayoutFrames)
{
    TempDir dir;
    const std::string photo = dir.File("p.bmp");
    const uint8_t c[3] = {10, 20, 30};
    ASSERT_TRUE(layouttest::WriteSplitPhoto(photo, 64, 48, c, c));
    std::vector<std::string> page;
    // Four frames side by side, each 90 wide: frame 2 spans 200 to 290.
    for (int k = 1; k <= 4; ++k)
        page.push_back("DrawPicture(\"\"," + std::to_string(k) + "," + std::to_string(k * 100) +
                       ",0," + std::to_string(k * 100 + 90) + ",90,4,0,0)");
    page.push_back("DrawStrings(\"\",4,\"%n\",0,200,500,280,0,\"Roman\",0,0,0,0)");
    DocPtr doc;
    // Seven photos on four frames a page: page 1 is full and page 2 holds three.
    ASSERT_EQ(CreateFromText(dir, Kvf("A4", "42,198,42,42", page), 7, &doc, photo), 0);
    ASSERT_EQ(doc->GetPageCount(), 2);
    EXPECT_EQ(doc->GetPage(1)->CountFrames(), 4);
    EXPECT_EQ(doc->GetPage(2)->CountFrames(), 3);
    // The text bound to photo 4 is left out on the second page.
    EXPECT_EQ(doc->GetPage(1)->CountChildren(), 5);
    EXPECT_EQ(doc->GetPage(2)->CountChildren(), 3);
    // Each photo has exactly one frame on its page, which leaves the order free. The next test
    // shows a layout where it is fixed.
    EXPECT_EQ(doc->IsPhotoOrderFixed(), 0);

    // An empty frame at page 2, frame 1 shifts the rest; the last page gains nothing here.
    ASSERT_EQ(doc->InsertBlank(2, 1), 0);
    // Seven photos and one blank make 8 entries, which still fit two pages of four.
    EXPECT_EQ(doc->GetPageCount(), 2);
    EXPECT_EQ(doc->CountBlankFrames(2), 1);
    EXPECT_EQ(doc->GetPhotoFrame(2, 1)->GetType(), OBJ_FRAME_BLANK);
    // Page 3 does not exist at this point, and the answer is an error code, not a count of 0.
    EXPECT_EQ(doc->CountBlankFrames(3), ERR_UNSUPPORTED);
    // The ninth entry opens a third page. The order is now blank, 1, 2, 3 on page 1, then 4,
    // blank, 5, 6 on page 2, and 7 on page 3.
    ASSERT_EQ(doc->InsertBlank(1, 1), 0);
    EXPECT_EQ(doc->GetPageCount(), 3);
    // RemovePhoto takes out blank frames as well. Removing the first entry moves the other blank
    // back to page 2, frame 1, where the next call removes it, and the seven photos are in their
    // first arrangement again.
    ASSERT_EQ(doc->RemovePhoto(1, 1), 0);
    ASSERT_EQ(doc->RemovePhoto(2, 1), 0);
    EXPECT_EQ(doc->GetPageCount(), 2);
    EXPECT_EQ(doc->CountBlankFrames(2), 0);
}

TEST(UtilDocument, FrameIndexRulesDecideCountsAndErrors)
{
    TempDir dir;
    // All frames share one rectangle, so the photo indices are the only thing that differs between
    // the layouts.
    auto frames = [](std::vector<int> indices) {
        std::vector<std::string> page;
        for (int k : indices)
            page.push_back("DrawPicture(\"\"," + std::to_string(k) + ",0,0,100,100,4,0,0)");
        return page;
    };
    DocPtr doc;
    // The indices must run without a gap: 1, 2, 4 has no frame for photo 3.
    EXPECT_EQ(CreateFromText(dir, Kvf("A4", "42,198,42,42", frames({1, 2, 4})), 3, &doc),
              ERR_BADFILE);
    ASSERT_EQ(CreateFromText(dir, Kvf("A4", "42,198,42,42", frames({1, 1, 2})), 3, &doc), 0);
    // Repeated indices count once: 1, 1, 2 needs two photos for a page, though it has three
    // picture records.
    EXPECT_EQ(doc->GetPhotosPerPage(), 2);
    EXPECT_EQ(doc->GetFrameCount(), 3);
    // Photo 1 appears in two frames, and this fixes the order, so swapping is refused with an
    // error code.
    EXPECT_EQ(doc->IsPhotoOrderFixed(), 1);
    EXPECT_EQ(doc->SwapPhotos(1, 1, 1, 2), ERR_UNSUPPORTED);
    // No photo frames: exactly one page, with or without photos.
    const auto lines = std::vector<std::string>{"DrawLine(0,0,100,0,3,0,0,0)"};
    for (int n : {0, 2}) {
        ASSERT_EQ(CreateFromText(dir, Kvf("A4", "42,198,42,42", lines), n, &doc), 0);
        EXPECT_EQ(doc->GetPageCount(), 1);
    }
    // A layout that does have photo frames gets no page without photos, unlike the line-only
    // layout above.
    ASSERT_EQ(CreateFromText(dir, Kvf("A4", "42,198,42,42", frames({1})), 0, &doc), 0);
    EXPECT_EQ(doc->GetPageCount(), 0);
    // A caption block for a photo the layout does not have.
    EXPECT_EQ(CreateFromText(dir,
                             Kvf("A4", "42,198,42,42", frames({1}),
                                 {"PhotoInfo=IL,2,0,0,0,1,1,0,\"a\",7,0,0,0,0,0,0,0,0,0,0,0,0"}),
                             1, &doc),
              ERR_BADFILE);
    // A roll page without length: an open-length frame whose photo cannot be read.
    EXPECT_EQ(CreateFromText(dir,
                             Kvf("R89", "0,0,-36,-36", {"DrawPicture(\"\",1,0,0,100,0,0,0,0)"}), 1,
                             &doc, dir.File("missing.bmp")),
              ERR_EMPTYPAGE);
}

TEST(UtilDocument, MarginsSetTheRollAndSheetFlags)
{
    TempDir dir;
    const std::vector<std::string> frame{"DrawPicture(\"\",1,0,0,100,100,4,0,0)"};
    // sheetOrRoll is 2 for a roll and 1 for a sheet. The same margins mean different things on
    // each: -36 on all four sides makes a roll borderless but sets neither flag on A4. The
    // overhang flag belongs to the sheet with -42 and -72 at top and bottom.
    struct Case {
        const char* paper;
        const char* margins;
        int roll, borderless, overhang;
    } cases[] = {{"R89", "-36,-36,-36,-36", 2, 1, 0},
                 {"A4", "-36,-36,-36,-36", 1, 0, 0},
                 {"A4", "-42,-72,-36,-36", 1, 0, 1},
                 {"R89", "0,0,-36,-36", 2, 0, 0}};
    for (const Case& c : cases) {
        DocPtr doc;
        ASSERT_EQ(
            CreateFromText(dir, Kvf(c.paper, c.margins, frame, {}, "Vertical", 1800), 1, &doc), 0);
        EXPECT_EQ(doc->PaperInfo().sheetOrRoll, c.roll);
        EXPECT_EQ(doc->PaperInfo().rollBorderless, c.borderless) << c.margins;
        EXPECT_EQ(doc->PaperInfo().sheetOverhang, c.overhang) << c.margins;
    }
}

TEST(UtilDocument, FailedCreateFromFileIsReported)
{
    TempDir dir;
    UtilLayoutList list(nullptr, nullptr, "");
    UtilDocument* doc = nullptr;
    // A file that is not there is reported with the same code as lack of memory, so callers cannot
    // tell the two apart by the result. The pointer stays null.
    EXPECT_EQ(list.CreateDocumentFromFile(&doc, dir.File("missing.KVF").c_str(), 0, 0, nullptr, 0,
                                          nullptr),
              ERR_NOMEMORY);
    EXPECT_EQ(doc, nullptr);
    // The second header section makes the whole file unreadable, although the layout before it is
    // complete.
    const std::string bad = dir.Write(
        "bad.KVF", Kvf("A4", "42,198,42,42", {"DrawLine(0,0,100,0,1,0,0,0)"}) + "[HEADER]\r\n");
    EXPECT_EQ(list.CreateDocumentFromFile(&doc, bad.c_str(), 0, 0, nullptr, 0, nullptr),
              ERR_BADFILE);
    // This file reads well and fails later, while the document is built, because index 2 is
    // missing.
    DocPtr built;
    EXPECT_EQ(CreateFromText(dir,
                             Kvf("A4", "42,198,42,42",
                                 {"DrawPicture(\"\",1,0,0,100,100,4,0,0)",
                                  "DrawPicture(\"\",3,0,0,100,100,4,0,0)"}),
                             2, &built),
              ERR_BADFILE);
    // The failed build still returns its document, so a caller has to free it even when the result
    // is an error.
    EXPECT_NE(built.get(), nullptr);
}

TEST(UtilDocument, SettingsComeFromTheOptionWords)
{
    // Fields not set here keep their defaults, so the expected values also depend on the defaults
    // of LayoutDefinition.
    LayoutDefinition d;
    d.pageTitleVal = 28;
    d.pageTitleImageVal = 30;
    d.pageNumVal = 34;
    d.rollMarginSet = 1;
    // The roll margins are kept as text in the definition and become the numbers 5 and 10 in the
    // page settings.
    std::snprintf(d.rollMarginPre, sizeof(d.rollMarginPre), "5");
    std::snprintf(d.rollMarginFollowing, sizeof(d.rollMarginFollowing), "10");
    d.rollPageCutGuide = 17;
    d.frameOptions[OPT_CUT_TRIM] = 1;
    d.frameOptions[OPT_CUT_TRIM_PANO] = 0;
    d.frameOptions[OPT_CUT_PRINT_SIZE] = 11;
    d.frameOptions[OPT_CUT_GUIDE] = 16;
    d.frameOptions[OPT_PHOTO_INFO] = 13;
    d.frameOptions[OPT_LEFT] = 19;
    d.frameOptions[OPT_LEFT_NUM_ORDER] = 22;
    d.frameOptions[OPT_RIGHT] = 25;
    PageSettings ps;
    // The option codes of the definition turn into small numbers per setting: 28 becomes title
    // mode 2, and 34 becomes number style 3.
    ConvertPageSettings(&ps, d);
    EXPECT_EQ(ps.titleMode, 2);
    EXPECT_EQ(ps.titlePictureKind, 1);
    EXPECT_EQ(ps.numberStyle, 3);
    EXPECT_EQ(ps.rollMarginFlag, 1);
    EXPECT_EQ(ps.rollMarginBefore, 5);
    EXPECT_EQ(ps.rollMarginAfter, 10);
    EXPECT_EQ(ps.rollCutGuide, 2);
    FrameSettings fs;
    ConvertFrameSettings(&fs, d);
    // Listed in the order of FrameSettings::v. A failure prints the position, since the values
    // alone would not tell which setting is wrong.
    const int expected[15] = {1, 1, 0, 0, 1, 1, 1, 1, 0, 2, 0, 0, 0, 0, 0};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(fs.v[i], expected[i]) << i;
}

TEST(UtilLayoutList, ApplicationFolderComesFromTheSettingsFileAndStaysInConfig)
{
    TempDir dir;
    // Makes the temporary folder the install folder for this test, so no real settings file is
    // read.
    ScopedEnv install("KESTROVA_INSTALL_DIR", dir.Path().c_str());
    // Backslashes in the setting become slashes. A value that climbs out of Config or starts at
    // the root is not an error: the folder falls back to Config/KVT/.
    struct Case {
        const char* value;
        const char* folder;
    } cases[] = {{"KVT", "Config/KVT/"},
                 {"Layouts\\Mine", "Config/Layouts/Mine/"},
                 {"..\\..\\etc", "Config/KVT/"},
                 {"\\etc", "Config/KVT/"}};
    for (const Case& c : cases) {
        // The same file is rewritten for each case, so the function has to read it afresh on every
        // call; a remembered answer would fail from the second case on.
        dir.Write("Config/VRKS3.CFG", std::string("[KVT]\r\nKVTPath=") + c.value + "\r\n");
        EXPECT_EQ(GetApplicationLayoutFolder(), dir.Path() + c.folder) << c.value;
    }
}

TEST(UtilObjectPage, RollPagesSplitIntoStripsOfAtMost14400Rows)
{
    TempDir dir;
    // The number of strips is the length divided by 14400 and rounded up, and the strip height is
    // the length divided by that number in whole rows. 30000 needs 3 strips of 10000, and a single
    // row over the limit, 14401, already gives 2 strips of 14401 / 2 = 7200.
    struct Case {
        int length, strips, height;
    } cases[] = {{30000, 3, 10000}, {14400, 1, 14400}, {14401, 2, 7200}, {100, 1, 100}};
    for (const Case& c : cases) {
        DocPtr doc;
        ASSERT_EQ(CreateFromText(dir,
                                 Kvf("R89", "0,0,-36,-36", {"DrawLine(0,10,100,10,3,0,0,0)"}, {},
                                     "Vertical", c.length),
                                 0, &doc),
                  0);
        LayoutPrintSettings s;
        // At this resolution one unit of page length is one printed row, so the lengths above can
        // be compared directly with strip heights.
        s.resolution.resolutionX = s.resolution.resolutionY = 360;
        s.pageRect = RECT{0, 0, 1333, 14400};
        RECT strip;
        int count = 0;
        // The result tells that the page is on a roll, not that it was split: the lengths 14400
        // and 100 also return 1 with a single strip.
        EXPECT_EQ(doc->GetPage(1)->GetPrintStrips(&strip, &count, s, 0), 1);
        EXPECT_EQ(count, c.strips) << c.length;
        EXPECT_EQ(strip.bottom - strip.top, c.height) << c.length;
    }
    // A sheet page is one strip whatever its height.
    DocPtr sheet;
    ASSERT_EQ(CreateFromText(dir,
                             Kvf("Panoramic", "42,198,42,42", {"DrawLine(0,10,100,10,3,0,0,0)"}), 0,
                             &sheet),
              0);
    LayoutPrintSettings s;
    s.resolution.resolutionX = s.resolution.resolutionY = 1440;
    // The height is more than twice the strip limit for rolls, so applying that limit to sheets
    // would show up in the count.
    s.pageRect = RECT{0, 0, 11904, 33676};
    RECT strip;
    int count = 0;
    EXPECT_EQ(sheet->GetPage(1)->GetPrintStrips(&strip, &count, s, 0), 0);
    EXPECT_EQ(count, 1);
}
