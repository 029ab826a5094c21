// Pages drawn as previews and printed strip by strip at 360 dots per inch: photos in their
// frames and turned as asked, lines and texts in place, roll pages cut into strips, and a
// cancelled print leaving no temporary file behind. Pictures go to artifacts/layout/.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "JpegDecodeLog.h"
#include "LayoutTestUtil.h"
#include "common/Rect.h"
#include "common/Result.h"
#include "imaging/UtilImageFileJpeg.h"
#include "imaging/UtilImageFileTarga.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectImage.h"
#include "layout/UtilObjectPage.h"
#include "layout/UtilObjectString.h"
#include "photos/ThumbnailCache.h"
#include "platform/FailureDetail.h"
#include "platform/UserFolders.h"
#include "support/WholePicture.h"

using layouttest::DocPtr;
using layouttest::Kvf;
using layouttest::MakeRecord;
using layouttest::Near;
using layouttest::Probe;

namespace
{
const uint8_t kRed[3] = {220, 30, 30};
const uint8_t kBlue[3] = {30, 40, 210};
const uint8_t kGreen[3] = {30, 200, 60};
const uint8_t kYellow[3] = {230, 220, 40};
const uint8_t kWhite[3] = {255, 255, 255};
const uint8_t kBlack[3] = {0, 0, 0};


std::string ArtifactPath(const std::string& name)
{
    const std::string folder = std::string(KESTROVA_BINARY_DIR) + "/artifacts/layout/";
    std::filesystem::create_directories(folder);
    return folder + name;
}

int CountTemps()
{
    int n = 0;
    const std::string folder = GetTempsFolder();
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

// Sets the print memory budget for one scope: 0 sends every picture through temporary files.
class ScopedPrintMemory
{
  public:
    explicit ScopedPrintMemory(size_t bytes) : old_(SetPrintMemoryBudget(bytes)) {}
    ~ScopedPrintMemory() { SetPrintMemoryBudget(old_); }

  private:
    size_t old_;
};

class LayoutRender : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        cache_ = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", (dir_.Path() + "cache").c_str());
        ASSERT_TRUE(EnsureUserFolders());
    }

    DocPtr Make(const std::string& text, const std::vector<PhotoRecord>& photos)
    {
        const std::string path = dir_.Write("l.KVF", text);
        UtilLayoutList list(nullptr, nullptr, "");
        UtilDocument* doc = nullptr;
        const int rc = list.CreateDocumentFromFile(&doc, path.c_str(), 0, 0, photos.data(),
                                                   static_cast<int>(photos.size()), nullptr);
        EXPECT_EQ(rc, 0);
        return DocPtr(doc);
    }

    std::string Photo(const std::string& name, int32_t w, int32_t h, const uint8_t top[3],
                      const uint8_t bottom[3])
    {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(layouttest::WriteSplitPhoto(path, w, h, top, bottom));
        return path;
    }

    // A large landscape photo in a small portrait cell of A4: it is reduced and turned into
    // print temporaries first.
    DocPtr MakeTurnedPhotoPage()
    {
        const std::string photo = Photo("big.bmp", 1200, 900, kRed, kBlue);
        return Make(
            Kvf("A4", "42,198,42,42", {"DrawPicture(\"\",1,0,0,450,600,4,0,0)"}, {"CutTrimVal=ON"}),
            {MakeRecord(photo, 1)});
    }

    TempDir dir_;
    std::unique_ptr<ScopedEnv> cache_;
};

LayoutPrintSettings Printer360(int32_t width, int32_t height)
{
    LayoutPrintSettings s;
    s.resolution.resolutionX = s.resolution.resolutionY = 360;
    s.pageRect = RECT{0, 0, width, height};
    return s;
}

int Continue(intptr_t)
{
    return 1;
}

// Page 1 of the document previewed whole in a target of w x h pixels first filled with `fill`;
// the target, whose pixels `view` shows.
std::unique_ptr<DrawTarget> PreviewWhole(UtilDocument& doc, int32_t w, int32_t h, COLORREF fill,
                                         PixelView* view)
{
    uint8_t* pixels = nullptr;
    auto preview = CreateMemorySurface(w, h, &pixels);
    EXPECT_TRUE(preview);
    if (!preview)
        return preview;
    preview->FillRect(RECT{0, 0, w, h}, fill);
    EXPECT_EQ(
        doc.GetPage(1)->RenderPreview(preview.get(), RECT{0, 0, w, h}, RECT{0, 0, w, h}, 1, 1), 0);
    EXPECT_TRUE(GetSurfacePixels(preview.get(), view));
    return preview;
}

// A JPEG of smooth light with sensor-like noise of +-8, as a camera writes it.
bool WriteCameraJpeg(const std::string& path, int32_t w, int32_t h, uint32_t seed)
{
    UtilImageFileJpeg writer(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.width = w;
    info.height = h;
    if (writer.BeginWrite(&info) != 0)
        return false;
    std::vector<uint8_t> row(size_t(w) * 3);
    uint32_t v = seed;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                v = v * 1664525u + 1013904223u;
                const int noise = int(v >> 28) - 8;
                row[size_t(x) * 3 + k] =
                    uint8_t(std::clamp((x * (k + 1) + y * (3 - k)) / 16 + 40 + noise, 0, 255));
            }
        if (writer.WriteLines(row.data(), nullptr, y, 1) != 0)
            return false;
    }
    return writer.EndWrite() == 0;
}

int Stop(intptr_t)
{
    return 0;
}

// Prepares page 1 for a 360 dpi A4 printer and prints it in one strip; the print's result.
int PrintWholeA4Page(UtilDocument& doc, int (*keepGoing)(intptr_t), intptr_t user)
{
    UtilObjectPage* page = doc.GetPage(1);
    const LayoutPrintSettings settings = Printer360(2976, 4209);
    EXPECT_EQ(page->PreparePrint(settings, 0), 0);
    uint8_t* pixels = nullptr;
    auto target = CreateMemorySurface(2976, 4209, &pixels);
    EXPECT_TRUE(target);
    return target ? page->PrintPage(target.get(), 1, 1, settings, nullptr, keepGoing, user)
                  : ERR_CREATE;
}
} // namespace

TEST_F(LayoutRender, SheetPreviewAndPrintShowPhotosTurnedInTheirFrames)
{
    // Four frames on A4; the first turns automatically, the second keeps its photo upright.
    const std::string landscape = Photo("a.bmp", 400, 300, kRed, kBlue);
    const std::string portrait = Photo("b.bmp", 300, 400, kRed, kBlue);
    const std::string green = Photo("c.bmp", 300, 400, kGreen, kGreen);
    const std::string yellow = Photo("d.bmp", 300, 400, kYellow, kYellow);
    const std::string text = Kvf(
        "A4", "42,198,42,42",
        {"DrawPicture(\"\",1,0,0,1410,1948,4,0,0)", "DrawPicture(\"\",2,1482,0,2892,1948,0,0,0)",
         "DrawPicture(\"\",3,0,2020,1410,3968,4,0,0)",
         "DrawPicture(\"\",4,1482,2020,2892,3968,4,0,0)", "DrawLine(0,1984,2892,1984,10,0,0,0)",
         "DrawStrings(\"\",0,\"HELLO WORLD\",100,3975,2000,4100,0,\"Helvetica\",1,0,0,0)"},
        {"CutTrimVal=ON"});
    DocPtr doc = Make(text, {MakeRecord(landscape, 1), MakeRecord(portrait, 2),
                             MakeRecord(green, 3), MakeRecord(yellow, 4)});
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->GetPageCount(), 1);
    UtilObjectPage* page = doc->GetPage(1);

    // Preview: the page fitted into 400 x 566 pixels.
    uint8_t* pixels = nullptr;
    auto preview = CreateMemorySurface(400, 566, &pixels);
    ASSERT_TRUE(preview);
    preview->FillRect(RECT{0, 0, 400, 566}, MakeColorRef(128, 128, 128));
    ASSERT_EQ(page->RenderPreview(preview.get(), RECT{0, 0, 400, 566}, RECT{0, 0, 400, 566}, 1, 1),
              0);
    PixelView pv;
    ASSERT_TRUE(GetSurfacePixels(preview.get(), &pv));
    WritePixelViewPng(pv, ArtifactPath("sheet_preview.png").c_str());
    auto previewAt = [&](int32_t x, int32_t y, uint8_t rgb[3]) {
        // Layout units of the page to preview pixels: 400 / 2976 per unit.
        Probe(pv, x * 400 / 2976, y * 400 / 2976, rgb);
    };

    // Print: one strip of the whole page at 360 dpi, where one unit is one printer pixel.
    const LayoutPrintSettings settings = Printer360(2976, 4209);
    ASSERT_EQ(page->PreparePrint(settings, 0), 0);
    EXPECT_EQ(page->StripCount(), 1);
    auto printer = CreateMemorySurface(2976, 4209, &pixels);
    ASSERT_TRUE(printer);
    printer->FillRect(RECT{0, 0, 2976, 4209}, MakeColorRef(255, 255, 255));
    PrintCorrectionRecord correction;
    ASSERT_EQ(page->PrintPage(printer.get(), 1, 1, settings, &correction, Continue, 0), 0);
    PixelView print;
    ASSERT_TRUE(GetSurfacePixels(printer.get(), &print));
    WritePixelViewPng(print, ArtifactPath("sheet_print.png").c_str());

    struct ProbeCase {
        const char* what;
        int32_t x, y; // layout units on the page (margins included)
        const uint8_t* colour;
    } probes[] = {
        // Frame 1 turned a quarter clockwise: the photo's top (red) is now on the right.
        {"frame 1 left", 42 + 300, 42 + 974, kBlue},
        {"frame 1 right", 42 + 1110, 42 + 974, kRed},
        // Frame 2 kept upright: red on top, blue below.
        {"frame 2 top", 1524 + 705, 42 + 300, kRed},
        {"frame 2 bottom", 1524 + 705, 42 + 1650, kBlue},
        {"frame 3", 42 + 705, 2062 + 974, kGreen},
        {"frame 4", 1524 + 705, 2062 + 974, kYellow},
        {"gap between frames", 1488, 500, kWhite},
        {"line", 1000, 42 + 1984 + 5, kBlack},
        {"margin", 20, 20, kWhite},
    };
    uint8_t got[3];
    for (const ProbeCase& p : probes) {
        Probe(print, p.x, p.y, got);
        EXPECT_TRUE(Near(got, p.colour)) << "print " << p.what << ": " << int(got[0]) << ","
                                         << int(got[1]) << "," << int(got[2]);
        previewAt(p.x, p.y, got);
        EXPECT_TRUE(Near(got, p.colour, 40)) << "preview " << p.what << ": " << int(got[0]) << ","
                                             << int(got[1]) << "," << int(got[2]);
    }
    // The text leaves dark pixels in its rectangle on the print.
    int dark = 0;
    for (int32_t y = 42 + 3975; y < 42 + 4100; ++y)
        for (int32_t x = 142; x < 1500; ++x) {
            Probe(print, x, y, got);
            dark += got[0] < 100 ? 1 : 0;
        }
    EXPECT_GT(dark, 200);
    EXPECT_EQ(CountTemps(), 0);
}

// A page previewed in a square: beside the page lies something other than paper, so that the
// page's own white margins show as paper and a borderless photo reaches the page's edges.
TEST_F(LayoutRender, PreviewMarksWhereThePageEnds)
{
    const std::string photo = Photo("p.bmp", 400, 300, kRed, kBlue);
    struct Case {
        const char* name;
        const char* margins;
        const char* picture;
        bool paperShows; // white paper round the photo
    } cases[] = {
        {"borderless", "-42,-72,-36,-36", "DrawPicture(\"\",1,0,0,3048,4323,4,0,0)", false},
        {"with margins", "42,198,42,42", "DrawPicture(\"\",1,0,0,2892,3969,4,0,0)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocPtr doc =
            Make(Kvf("A4", c.margins, {c.picture}, {"CutTrimVal=ON"}), {MakeRecord(photo, 1)});
        ASSERT_TRUE(doc);
        // The panels draw a white box where the preview goes.
        PixelView v;
        auto preview = PreviewWhole(*doc, 400, 400, MakeColorRef(255, 255, 255), &v);
        ASSERT_TRUE(preview);
        WritePixelViewPng(v, ArtifactPath(std::string("beside_page_") +
                                          (c.paperShows ? "margins" : "borderless") + ".png")
                                 .c_str());
        // A4 fitted into 400 x 400: 283 pixels wide, centred.
        const int32_t left = (400 - 2976 * 400 / 4209) / 2, right = 400 - left;
        uint8_t got[3];
        for (int32_t y : {2, 200, 397}) {
            Probe(v, left - 3, y, got);
            EXPECT_FALSE(Near(got, kWhite, 10)) << "beside the page, row " << y;
            Probe(v, right + 2, y, got);
            EXPECT_FALSE(Near(got, kWhite, 10)) << "beside the page, row " << y;
            // The page's own edge: paper, or the photo reaching it.
            Probe(v, left + 2, y, got);
            EXPECT_EQ(c.paperShows, Near(got, kWhite, 10)) << "at the page's edge, row " << y;
        }
    }
}

TEST_F(LayoutRender, RollPageIsCutIntoEqualStrips)
{
    // An open-length frame 1333 units wide holding a 100 x 1200 photo: 15996 printer rows.
    const std::string photo = Photo("tall.bmp", 100, 1200, kRed, kBlue);
    const std::string text =
        Kvf("R89", "0,0,-36,-36", {"DrawPicture(\"\",1,0,0,1333,0,0,0,0)"}, {"CutTrimVal=ON"});
    DocPtr doc = Make(text, {MakeRecord(photo, 1)});
    ASSERT_TRUE(doc);
    UtilObjectPage* page = doc->GetPage(1);
    RECT extent;
    page->GetPaperExtent(&extent, 0);
    const int32_t rows = extent.bottom;
    ASSERT_GT(rows, 14400);
    const LayoutPrintSettings settings = Printer360(1261 + 72, 14400);
    ASSERT_EQ(page->PreparePrint(settings, 0), 0);
    const int count = (rows + 14399) / 14400;
    ASSERT_EQ(page->StripCount(), count);
    const int32_t height = rows / count;
    // The whole page is put together from the strips for the probes.
    uint8_t* pixels = nullptr;
    auto whole = CreateMemorySurface(settings.pageRect.right, rows, &pixels);
    ASSERT_TRUE(whole);
    PixelView wv;
    ASSERT_TRUE(GetSurfacePixels(whole.get(), &wv));
    for (int s = 1; s <= count; ++s) {
        const RECT strip = page->StripRect(s);
        EXPECT_EQ(strip.top, (s - 1) * height);
        EXPECT_EQ(strip.bottom - strip.top, s < count ? height : rows - (count - 1) * height);
        const int32_t h = strip.bottom - strip.top;
        auto target = CreateMemorySurface(settings.pageRect.right, h, &pixels);
        ASSERT_TRUE(target);
        target->FillRect(RECT{0, 0, settings.pageRect.right, h}, MakeColorRef(255, 255, 255));
        ASSERT_EQ(page->PrintPage(target.get(), 1, 1, settings, nullptr, Continue, 0), 0);
        PixelView sv;
        ASSERT_TRUE(GetSurfacePixels(target.get(), &sv));
        whole->PutPixels(0, strip.top, settings.pageRect.right, h, sv, 0, 0);
    }
    WritePixelViewPng(wv, ArtifactPath("roll_print.png").c_str());
    uint8_t got[3];
    Probe(wv, 600, 100, got);
    EXPECT_TRUE(Near(got, kRed));
    Probe(wv, 600, rows - 100, got);
    EXPECT_TRUE(Near(got, kBlue));
    // No white seam where the strips meet.
    for (int32_t y = height - 3; y < height + 3; ++y) {
        Probe(wv, 600, y, got);
        EXPECT_FALSE(Near(got, kWhite, 10)) << y;
    }
    EXPECT_EQ(CountTemps(), 0);
}

TEST_F(LayoutRender, CancellingAtATenLineCheckEndsWithAbortedAndNoTemporaries)
{
    // Through temporary files the picture leaves two names; in memory none.
    for (const bool files : {true, false})
        for (int cancelAt : {1, 3, 20}) {
            ScopedPrintMemory road(files ? 0 : kDefaultPrintMemoryBudget);
            DocPtr doc = MakeTurnedPhotoPage();
            ASSERT_TRUE(doc);
            struct Counter {
                int calls = 0;
                int stopAt = 0;
            } counter{0, cancelAt};
            auto cb = [](intptr_t user) {
                auto* c = reinterpret_cast<Counter*>(user);
                return ++c->calls < c->stopAt ? 1 : 0;
            };
            EXPECT_EQ(PrintWholeA4Page(*doc, cb, reinterpret_cast<intptr_t>(&counter)),
                      ERR_ABORTED)
                << cancelAt;
            EXPECT_EQ(counter.calls, cancelAt);
            EXPECT_EQ(CountTemps(), 0) << cancelAt;
            auto* frame = doc->GetPhotoFrame(1, 1);
            const auto temps = frame->TemporaryPaths();
            ASSERT_EQ(temps.size(), files ? 2u : 0u);
            for (const std::string& t : temps)
                EXPECT_NE(t.find(".rgb"), std::string::npos);
        }
}

TEST_F(LayoutRender, WorkFoldersRemovedBetweenPrintsAreMadeAgain)
{
    // Every print of this page needs Temps for its temporaries. A cache cleaner may take
    // Temps alone or the whole cache folder while the program runs. The temporary-file road
    // is the one that needs the folder.
    ScopedPrintMemory road(0);
    for (const std::string& removed : {GetTempsFolder(), GetUserCacheFolder(), std::string()}) {
        SCOPED_TRACE(removed);
        if (!removed.empty())
            std::filesystem::remove_all(removed);
        DocPtr doc = MakeTurnedPhotoPage();
        ASSERT_TRUE(doc);
        ASSERT_EQ(PrintWholeA4Page(*doc, Continue, 0), 0);
        EXPECT_EQ(doc->GetPhotoFrame(1, 1)->TemporaryPaths().size(), 2u);
        EXPECT_EQ(CountTemps(), 0);
        EXPECT_EQ(std::filesystem::status(GetTempsFolder()).permissions() &
                      std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
}

TEST_F(LayoutRender, TextsFollowThePhotoTheyBelongTo)
{
    const std::string photo = Photo("named.bmp", 64, 48, kGreen, kGreen);
    const std::string text =
        Kvf("A4", "42,198,42,42",
            {"DrawPicture(\"\",1,0,0,1000,700,4,0,0)",
             "DrawStrings(\"\",1,\"%f #%N\",0,720,1400,800,0,\"Helvetica\",0,0,0,0)"});
    DocPtr doc = Make(text, {MakeRecord(photo, 7)});
    ASSERT_TRUE(doc);
    UtilObjectPage* page = doc->GetPage(1);
    UtilObject* last = page->GetLastChild();
    ASSERT_EQ(last->GetType(), OBJ_STRING);
    EXPECT_STREQ(static_cast<UtilObjectString*>(last)->Text(), "named.bmp #007");
    // The page number and title texts of the page settings.
    PageSettings ps;
    doc->GetPageSettings(&ps);
    ps.numberStyle = 3;
    doc->SetPageSettings(ps);
    page = doc->GetPage(1);
    page->BuildPageNumberText(2, 5);
    EXPECT_STREQ(page->NumberText(), "Page 2 of 5");
    std::snprintf(ps.numberTemplate, sizeof(ps.numberTemplate), "p#-$!");
    doc->SetPageSettings(ps);
    page->BuildPageNumberText(2, 5);
    EXPECT_STREQ(page->NumberText(), "p2-5!");
    ps.titleMode = 1;
    doc->SetPageSettings(ps);
    EXPECT_EQ(std::string(page->TitleText()), dir_.Path());
}

TEST_F(LayoutRender, MaskedPictureSendsThePageThroughTheCanvas)
{
    // A fixed picture with a mask: its left half opaque red, its right half transparent.
    const std::string path = dir_.File("mask.tga");
    {
        UtilImageFileTarga writer(path.c_str(), IMAGE_MODE_WRITE);
        ImageInfo info;
        info.width = 64;
        info.height = 64;
        info.hasMask = 1;
        ASSERT_EQ(writer.BeginWrite(&info), 0);
        std::vector<uint8_t> rgb(64 * 64 * 3), mask(64 * 64);
        for (int i = 0; i < 64 * 64; ++i) {
            std::memcpy(&rgb[size_t(i) * 3], kRed, 3);
            mask[size_t(i)] = (i % 64) < 32 ? 255 : 0;
        }
        ASSERT_EQ(writer.WriteLines(rgb.data(), mask.data(), 0, 64), 0);
        ASSERT_EQ(writer.EndWrite(), 0);
    }
    const std::string photo = Photo("p.bmp", 300, 400, kBlue, kBlue);
    const std::string text = Kvf("A4", "42,198,42,42",
                                 {"DrawPicture(\"\",1,0,0,1000,1000,0,0,0)",
                                  "DrawPicture(\"mask.tga\",0,0,1100,1000,2100,0,1,0)"},
                                 {"CutTrimVal=ON"});
    DocPtr doc = Make(text, {MakeRecord(photo, 1)});
    ASSERT_TRUE(doc);
    UtilObjectPage* page = doc->GetPage(1);
    const LayoutPrintSettings settings = Printer360(2976, 4209);
    ASSERT_EQ(page->PreparePrint(settings, 0), 0);
    uint8_t* pixels = nullptr;
    auto target = CreateMemorySurface(2976, 4209, &pixels);
    target->FillRect(RECT{0, 0, 2976, 4209}, MakeColorRef(255, 255, 255));
    ASSERT_EQ(page->PrintPage(target.get(), 1, 1, settings, nullptr, Continue, 0), 0);
    PixelView v;
    ASSERT_TRUE(GetSurfacePixels(target.get(), &v));
    WritePixelViewPng(v, ArtifactPath("masked_print.png").c_str());
    uint8_t got[3];
    Probe(v, 42 + 500, 42 + 500, got);
    EXPECT_TRUE(Near(got, kBlue)) << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
    Probe(v, 42 + 250, 42 + 1600, got);
    EXPECT_TRUE(Near(got, kRed)) << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
    Probe(v, 42 + 750, 42 + 1600, got);
    EXPECT_TRUE(Near(got, kWhite)) << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
}

TEST_F(LayoutRender, HorizontalLayoutPreviewIsTurned)
{
    const std::string a = Photo("a.bmp", 400, 300, kRed, kRed);
    const std::string b = Photo("b.bmp", 400, 300, kBlue, kBlue);
    const std::string text = Kvf(
        "A4", "42,198,42,42",
        {"DrawPicture(\"\",1,0,0,2892,1948,4,0,0)", "DrawPicture(\"\",2,0,2020,2892,3968,4,0,0)"},
        {"CutTrimVal=ON"}, "Horizontal");
    DocPtr doc = Make(text, {MakeRecord(a, 1), MakeRecord(b, 2)});
    ASSERT_TRUE(doc);
    PixelView v;
    auto preview = PreviewWhole(*doc, 566, 400, MakeColorRef(128, 128, 128), &v);
    ASSERT_TRUE(preview);
    WritePixelViewPng(v, ArtifactPath("horizontal_preview.png").c_str());
    // The page top (frame 1) turns to the left side of the landscape view.
    uint8_t got[3];
    Probe(v, 140, 200, got);
    EXPECT_TRUE(Near(got, kRed, 40)) << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
    Probe(v, 420, 200, got);
    EXPECT_TRUE(Near(got, kBlue, 40)) << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
    FrameRectInfo rects[2];
    ASSERT_EQ(doc->GetFrameRects(rects, 1, RECT{0, 0, 566, 400}, RECT{0, 0, 566, 400}), 0);
    EXPECT_LT(rects[0].rect.right, rects[1].rect.left + 20);
    EXPECT_EQ(rects[1].number, 2);
}

TEST_F(LayoutRender, TitlePictureIsDrawnInTheTitleBlock)
{
    const std::string label = Photo("label.bmp", 200, 100, kGreen, kGreen);
    const std::string photo = Photo("p.bmp", 300, 400, kBlue, kBlue);
    const std::string text =
        Kvf("A4", "42,198,42,42", {"DrawPicture(\"\",1,0,400,1000,1400,0,0,0)"},
            {"PageTitleVal=IMAGE", "PageInfo=L,0,0,0,1000,200,0,\"Helvetica\",12,0,0,0,0,0,0,0,0,"
                                   "0,0,0,0,0"});
    DocPtr doc = Make(text, {MakeRecord(photo, 1)});
    ASSERT_TRUE(doc);
    PageSettings ps;
    doc->GetPageSettings(&ps);
    EXPECT_EQ(ps.titleMode, 0);
    std::snprintf(ps.titlePicture, sizeof(ps.titlePicture), "%s", label.c_str());
    doc->SetPageSettings(ps);
    UtilObjectPage* page = doc->GetPage(1);
    const LayoutPrintSettings settings = Printer360(2976, 4209);
    ASSERT_EQ(page->PreparePrint(settings, 0), 0);
    uint8_t* pixels = nullptr;
    auto target = CreateMemorySurface(2976, 4209, &pixels);
    target->FillRect(RECT{0, 0, 2976, 4209}, MakeColorRef(255, 255, 255));
    ASSERT_EQ(page->PrintPage(target.get(), 1, 1, settings, nullptr, Continue, 0), 0);
    PixelView v;
    ASSERT_TRUE(GetSurfacePixels(target.get(), &v));
    uint8_t got[3];
    // 200 units high, so 400 wide: green up to x = 42 + 400.
    Probe(v, 42 + 200, 42 + 100, got);
    EXPECT_TRUE(Near(got, kGreen)) << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
    Probe(v, 42 + 600, 42 + 100, got);
    EXPECT_TRUE(Near(got, kWhite));
    Probe(v, 42 + 500, 42 + 900, got);
    EXPECT_TRUE(Near(got, kBlue));
}

TEST_F(LayoutRender, ZoomedPreviewDrawsOnlyTheVisiblePart)
{
    const std::string red = Photo("r.bmp", 300, 400, kRed, kRed);
    const std::string yellow = Photo("y.bmp", 300, 400, kYellow, kYellow);
    const std::string text = Kvf("A4", "42,198,42,42",
                                 {"DrawPicture(\"\",1,0,0,1410,1948,4,0,0)",
                                  "DrawPicture(\"\",2,1482,2020,2892,3968,4,0,0)"},
                                 {"CutTrimVal=ON"});
    DocPtr doc = Make(text, {MakeRecord(red, 1), MakeRecord(yellow, 2)});
    ASSERT_TRUE(doc);
    // The page spread over 800 x 1131 pixels; only its bottom-right quarter is in view.
    uint8_t* pixels = nullptr;
    auto dc = CreateMemorySurface(800, 1131, &pixels);
    dc->FillRect(RECT{0, 0, 800, 1131}, MakeColorRef(128, 128, 128));
    const RECT target{0, 0, 800, 1131}, visible{400, 565, 800, 1131};
    ASSERT_EQ(doc->GetPage(1)->RenderPreview(dc.get(), target, visible, 1, 1), 0);
    PixelView v;
    ASSERT_TRUE(GetSurfacePixels(dc.get(), &v));
    WritePixelViewPng(v, ArtifactPath("zoomed_preview.png").c_str());
    const uint8_t grey[3] = {128, 128, 128};
    uint8_t got[3];
    // Frame 2's centre in zoomed pixels: (1524 + 705, 2062 + 974) x 800 / 2976.
    Probe(v, (1524 + 705) * 800 / 2976, (2062 + 974) * 800 / 2976, got);
    EXPECT_TRUE(Near(got, kYellow, 40));
    Probe(v, 200, 300, got);
    EXPECT_TRUE(Near(got, grey, 2)) << "outside the view nothing is drawn";
    FrameRectInfo rects[2];
    ASSERT_EQ(doc->GetFrameRects(rects, 1, target, visible), 0);
    EXPECT_EQ(rects[1].rect.left, 1524 * 800 / 2976);
}

TEST_F(LayoutRender, NoiseReductionOnlyForPicturesAboveThreeHundredTwenty)
{
    const std::string text =
        Kvf("A4", "42,198,42,42", {"DrawPicture(\"\",1,0,0,2000,2000,0,0,0)"}, {"CutTrimVal=OFF"});
    struct Case {
        int w, h;
        bool reduced;
    } cases[] = {{320, 400, false}, {321, 321, true}};
    // The noise-reduced copy is a temporary file on the file road only.
    for (const bool files : {true, false})
        for (const Case& c : cases) {
            ScopedPrintMemory road(files ? 0 : kDefaultPrintMemoryBudget);
            const std::string photo = Photo("n.bmp", c.w, c.h, kGreen, kBlue);
            PhotoRecord record = MakeRecord(photo, 1);
            record.correction.kind = CORRECTION_SCENE;
            record.correction.option = 1;
            DocPtr doc = Make(text, {record});
            ASSERT_TRUE(doc);
            UtilObjectPage* page = doc->GetPage(1);
            const LayoutPrintSettings settings = Printer360(2976, 4209);
            ASSERT_EQ(page->PreparePrint(settings, 0), 0);
            uint8_t* pixels = nullptr;
            auto target = CreateMemorySurface(2976, 4209, &pixels);
            const PrintCorrectionRecord program{1, 1, 0, 1};
            ASSERT_EQ(page->PrintPage(target.get(), 1, 1, settings, &program, Continue, 0), 0);
            const auto temps = doc->GetPhotoFrame(1, 1)->TemporaryPaths();
            EXPECT_EQ(temps.size(), c.reduced && files ? 1u : 0u) << c.w << "x" << c.h;
            if (!temps.empty()) {
                EXPECT_NE(temps[0].find("DSCNR"), std::string::npos);
            }
            EXPECT_EQ(CountTemps(), 0);
        }
}

// A JPEG larger than its printed size is decoded at the library's largest reduction that still
// covers that size in both directions (after the turn) and then reduced by nearest neighbour as
// before: the reduced copy keeps exactly the printed size, and its pixels, a low-passed reading
// of the whole picture's, stay close to those the pick from a whole decode gives. A photo
// printed at its own size or larger is decoded whole.
TEST_F(LayoutRender, ReducedJpegIsDecodedAtTheScaleThatCoversItsPrintedSize)
{
    constexpr int32_t kW = 1600, kH = 1200;
    const std::string photo = dir_.File("camera.jpg");
    ASSERT_TRUE(WriteCameraJpeg(photo, kW, kH, 7));
    std::vector<uint8_t> whole(size_t(kW) * kH * 3);
    {
        UtilImageFileJpeg reader(photo.c_str(), IMAGE_MODE_READ);
        ASSERT_EQ(reader.BeginRead(), 0);
        ASSERT_EQ(reader.ReadLines(whole.data(), nullptr, 0, kH), 0);
        reader.EndRead();
    }
    struct Case {
        const char* name;
        const char* cell; // DrawPicture's rectangle and rotation (4: turned to fit the cell)
        int32_t tw, th;   // the printed size in pixels, before the turn
        uint32_t scale;   // the decode's reduction
    } cases[] = {
        {"half covers", "0,0,700,700,0", 700, 525, 2},
        {"turned, half covers", "0,0,525,700,4", 700, 525, 2},
        {"quarter covers", "0,0,400,400,0", 400, 300, 4},
        {"half too small", "0,0,1000,1000,0", 1000, 750, 1},
        {"printed at its size", "0,0,1600,1600,0", 0, 0, 1},
        {"printed larger", "0,0,2000,2000,4", 0, 0, 1},
    };
    // Both roads decode alike; the file road leaves the reduced copy to look at.
    for (const bool files : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (files ? ", through files" : ", in memory"));
            const ScopedPrintMemory road(files ? 0 : kDefaultPrintMemoryBudget);
            DocPtr doc = Make(Kvf("A4", "42,198,42,42",
                                  {std::string("DrawPicture(\"\",1,") + c.cell + ",0,0)"},
                                  {"CutTrimVal=OFF"}),
                              {MakeRecord(photo, 1)});
            ASSERT_TRUE(doc);
            UtilObjectFrame* frame = doc->GetPhotoFrame(1, 1);
            const LayoutPrintSettings settings = Printer360(2976, 4209);
            PrintPrepareArgs args{};
            args.settings = &settings;
            args.callback = Continue;
            jpegdecodelog::Clear();
            ASSERT_EQ(frame->PrintPrepare(args), 0);
            std::vector<uint32_t> scales;
            for (const jpegdecodelog::Decode& d : jpegdecodelog::Decodes())
                if (d.width == uint32_t(kW) && d.height == uint32_t(kH))
                    scales.push_back(d.scaleDenom);
            EXPECT_EQ(scales, std::vector<uint32_t>{c.scale});
            std::string resized;
            if (DIR* d = opendir(GetTempsFolder().c_str())) {
                while (dirent* e = readdir(d))
                    if (std::strncmp(e->d_name, "resize", 6) == 0)
                        resized = GetTempsFolder() + e->d_name;
                closedir(d);
            }
            ASSERT_EQ(resized.empty(), c.tw == 0 || !files);
            if (!resized.empty()) {
                std::unique_ptr<UtilImageFile> copy(
                    OpenImageFile(resized.c_str(), IMAGE_MODE_READ));
                ASSERT_TRUE(copy);
                ImageInfo info;
                ASSERT_EQ(copy->GetInfo(&info), 0);
                ASSERT_EQ(info.width, c.tw);
                ASSERT_EQ(info.height, c.th);
                std::vector<uint8_t> rows(size_t(c.tw) * c.th * 3);
                ASSERT_EQ(copy->BeginRead(), 0);
                ASSERT_EQ(copy->ReadLines(rows.data(), nullptr, 0, c.th), 0);
                copy->EndRead();
                // Against the pick from the whole decode: on average within 2 levels of 255, no
                // sample further off than 16, twice the photo's noise of +-8 (the noise a pick
                // keeps and the reduced decode averages away).
                int64_t sum = 0;
                int worst = 0;
                for (int32_t i = 0; i < c.th; ++i)
                    for (int32_t j = 0; j < c.tw; ++j) {
                        const size_t sy = size_t(int64_t(i) * kH / c.th);
                        const size_t sx = size_t(int64_t(j) * kW / c.tw);
                        const uint8_t* got = &rows[(size_t(i) * size_t(c.tw) + size_t(j)) * 3];
                        const uint8_t* pick = &whole[(sy * kW + sx) * 3];
                        for (int k = 0; k < 3; ++k) {
                            const int diff = std::abs(int(got[k]) - int(pick[k]));
                            sum += diff;
                            worst = std::max(worst, diff);
                        }
                    }
                EXPECT_LE(double(sum) / double(rows.size()), 2.0);
                EXPECT_LE(worst, 16);
            }
            frame->FinishPrint();
        }
}

// A page prepared while an earlier one prints is printed from what was made when its own print
// has the same settings (each photo decoded once), and prepared again when they differ; either
// way the page comes out as one prepared at its first strip. A preparation the print never
// reaches, or one that was cancelled, leaves no temporary file behind.
TEST_F(LayoutRender, APagePreparedAheadPrintsAsOnePreparedAtItsFirstStrip)
{
    constexpr int32_t kW = 1600, kH = 1200;
    const std::string a = dir_.File("a.jpg"), b = dir_.File("b.jpg");
    ASSERT_TRUE(WriteCameraJpeg(a, kW, kH, 3));
    ASSERT_TRUE(WriteCameraJpeg(b, kW, kH, 4));
    const std::string text = Kvf("A4", "42,198,42,42",
                                 {"DrawPicture(\"\",1,0,0,1410,1948,4,0,0)",
                                  "DrawPicture(\"\",2,1482,2020,2892,3968,4,0,0)"},
                                 {"CutTrimVal=ON"});
    const LayoutPrintSettings settings = Printer360(2976, 4209);
    const PrintCorrectionRecord program{1, 1, 0, 1};
    // The page printed in one strip: its pixels and the print's result.
    const auto print = [&](UtilObjectPage* page, int (*keepGoing)(intptr_t), int* rc) {
        EXPECT_EQ(page->PreparePrint(settings, 0), 0);
        uint8_t* pixels = nullptr;
        auto target = CreateMemorySurface(2976, 4209, &pixels);
        *rc = page->PrintPage(target.get(), 1, 1, settings, &program, keepGoing, 0);
        return std::vector<uint8_t>(pixels, pixels + GetDibStride(2976 * 24) * 4209);
    };
    for (const bool files : {false, true}) {
        const ScopedPrintMemory road(files ? 0 : kDefaultPrintMemoryBudget);
        DocPtr doc = Make(text, {MakeRecord(a, 1), MakeRecord(b, 2)});
        ASSERT_TRUE(doc);
        UtilObjectPage* page = doc->GetPage(1);
        int rc = -1;
        const std::vector<uint8_t> expected = print(page, Continue, &rc);
        ASSERT_EQ(rc, 0);
        struct Case {
            const char* name;
            int32_t aheadDpi; // the settings the page was prepared for ahead
            int (*aheadGoing)(intptr_t);
            bool abandoned; // the print stops before the page
            int asked;      // how often the preparation ahead is asked for
            int decodes;    // of each photo, ahead and at the page's print together
            int result;
        } cases[] = {
            {"same settings", 360, Continue, false, 1, 1, 0},
            {"asked again while it runs", 360, Continue, false, 2, 1, 0},
            {"other settings", 720, Continue, false, 1, 2, 0},
            {"never printed", 360, Continue, true, 1, 1, 0},
            {"cancelled", 360, Stop, false, 1, 1, ERR_ABORTED},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (files ? ", through files" : ", in memory"));
            jpegdecodelog::Clear();
            LayoutPrintSettings ahead = settings;
            ahead.resolution.resolutionX = ahead.resolution.resolutionY = c.aheadDpi;
            for (int i = 0; i < c.asked; ++i)
                page->PrepareAhead(ahead, 0, &program, c.aheadGoing, 0);
            if (c.abandoned) {
                page->AbandonAhead();
                EXPECT_EQ(CountTemps(), 0);
                EXPECT_EQ(jpegdecodelog::CountOf(kW, kH), 2 * c.decodes);
                continue;
            }
            const std::vector<uint8_t> got = print(page, c.aheadGoing, &rc);
            EXPECT_EQ(rc, c.result);
            EXPECT_EQ(jpegdecodelog::CountOf(kW, kH), 2 * c.decodes);
            if (c.result == 0)
                EXPECT_TRUE(got == expected);
            EXPECT_EQ(CountTemps(), 0);
        }
    }
}

TEST_F(LayoutRender, SecondPrintEndEntryDeletesTheTemporaries)
{
    const ScopedPrintMemory throughFiles(0);
    DocPtr doc = MakeTurnedPhotoPage();
    ASSERT_TRUE(doc);
    UtilObjectFrame* frame = doc->GetPhotoFrame(1, 1);
    const LayoutPrintSettings settings = Printer360(2976, 4209);
    PrintPrepareArgs args{};
    args.settings = &settings;
    args.callback = Continue;
    ASSERT_EQ(frame->PrintPrepare(args), 0);
    EXPECT_EQ(CountTemps(), 2); // reduced and turned copies
    frame->FinishPrint();
    EXPECT_EQ(CountTemps(), 0);
    EXPECT_EQ(frame->TemporaryPaths().size(), 2u);
    frame->FinishPrint(); // nothing left to end
    EXPECT_EQ(CountTemps(), 0);
}

TEST_F(LayoutRender, ZoomedJpegPreviewReadsItsPartWithTheWholeReadsPixels)
{
    // Frame 2 of the zoomed test page holds a JPEG large enough for the partial read: upright,
    // and landscape in the portrait cell so that it is turned.
    struct Case {
        int32_t w, h;
    } cases[] = {{1200, 1600}, {1600, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const std::string jpeg = dir_.File("z.jpg");
        {
            UtilImageFileJpeg writer(jpeg.c_str(), IMAGE_MODE_WRITE);
            ImageInfo info;
            info.type = IMAGE_TYPE_JPEG;
            info.width = c.w;
            info.height = c.h;
            ASSERT_EQ(writer.BeginWrite(&info), 0);
            std::vector<uint8_t> row(size_t(c.w) * 3);
            for (int32_t y = 0; y < c.h; ++y) {
                for (int32_t x = 0; x < c.w; ++x) {
                    row[size_t(x) * 3] = uint8_t(x * 255 / c.w);
                    row[size_t(x) * 3 + 1] = uint8_t(y * 255 / c.h);
                    row[size_t(x) * 3 + 2] = uint8_t((x ^ y) & 0xFF);
                }
                ASSERT_EQ(writer.WriteLines(row.data(), nullptr, y, 1), 0);
            }
            ASSERT_EQ(writer.EndWrite(), 0);
        }
        const std::string red = Photo("r.bmp", 300, 400, kRed, kRed);
        DocPtr doc = Make(Kvf("A4", "42,198,42,42",
                              {"DrawPicture(\"\",1,0,0,1410,1948,4,0,0)",
                               "DrawPicture(\"\",2,1482,2020,2892,3968,4,0,0)"},
                              {"CutTrimVal=OFF"}), // fitted inside the cell: in full view it is read whole
                          {MakeRecord(red, 1), MakeRecord(jpeg, 2)});
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->GetPhotoFrame(1, 2)->GetTurn(), c.w > c.h ? 90 : 0);
        // The page over 400, 800 and 1600 pixels reads the picture at 1/4, 1/2 and full size.
        for (const int32_t pageWidth : {400, 800, 1600}) {
            const RECT target{0, 0, pageWidth, pageWidth * 4209 / 2976};
            auto render = [&](const RECT& visible, const RECT& area, std::vector<uint8_t>* out) {
                uint8_t* pixels = nullptr;
                auto dc = CreateMemorySurface(target.right, target.bottom, &pixels);
                dc->FillRect(target, MakeColorRef(128, 128, 128));
                ASSERT_EQ(doc->GetPage(1)->RenderPreview(dc.get(), target, visible, 1, 1), 0);
                PixelView v;
                ASSERT_TRUE(GetSurfacePixels(dc.get(), &v));
                for (int32_t y = area.top; y < area.bottom; ++y)
                    for (int32_t x = area.left; x < area.right; ++x) {
                        uint8_t rgb[3];
                        Probe(v, x, y, rgb);
                        out->insert(out->end(), rgb, rgb + 3);
                    }
            };
            // Views of frame 2 given on the 800-pixel page: a quarter of the page, an inner
            // part, a strip over the frame's bottom edge and one over its right edge; odd
            // offsets on the other pages.
            const RECT views[] = {{400, 565, 800, 1131},
                                  {413, 571, 611, 1001},
                                  {451, 1001, 777, 1131},
                                  {701, 601, 800, 901}};
            const auto scaled = [&](int32_t v) { return v * pageWidth / 800 | (pageWidth != 800); };
            // Every view lies in the page's bottom-right quarter.
            const RECT quarter{scaled(400), scaled(565), target.right, target.bottom};
            std::vector<uint8_t> page; // the whole frame in view: the whole read
            render(target, quarter, &page);
            for (const RECT& at800 : views) {
                const RECT view{scaled(at800.left), scaled(at800.top),
                                std::min(scaled(at800.right), target.right),
                                std::min(scaled(at800.bottom), target.bottom)};
                SCOPED_TRACE(testing::Message()
                             << "page " << pageWidth << " view " << view.left << "," << view.top
                             << "-" << view.right << "," << view.bottom);
                std::vector<uint8_t> part; // a part in view: the partial read
                render(view, view, &part);
                size_t differing = 0, i = 0;
                for (int32_t y = view.top; y < view.bottom; ++y)
                    for (int32_t x = view.left; x < view.right; ++x, i += 3)
                        for (int k = 0; k < 3; ++k)
                            differing +=
                                page[(size_t(y - quarter.top) * (quarter.right - quarter.left) +
                                      size_t(x - quarter.left)) *
                                         3 +
                                     k] != part[i + k];
                EXPECT_EQ(differing, 0u);
            }
        }
    }
}

// A photo whose cached thumbnail is owed to the cache (a print without panels decoded nothing
// before it) gets it from the print's own decode where the print holds the photo in memory, and
// from a decode of its own where the print goes through files; the thumbnail is the scaled
// read's within the noise of their JPEG coding, and the page is the page printed without a
// thumbnail owed.
TEST_F(LayoutRender, AThumbnailOwedToTheCacheIsMadeFromThePrintsDecode)
{
    constexpr int32_t kW = 1600, kH = 1200;
    const std::string a = dir_.File("a.jpg"), b = dir_.File("b.jpg");
    ASSERT_TRUE(WriteCameraJpeg(a, kW, kH, 5));
    constexpr int32_t kTallW = 1500, kTallH = 2000; // printed unturned, reduced
    ASSERT_TRUE(WriteCameraJpeg(b, kTallW, kTallH, 6));
    const std::string text = Kvf("A4", "42,198,42,42",
                                 {"DrawPicture(\"\",1,0,0,1410,1948,4,0,0)",
                                  "DrawPicture(\"\",2,1482,2020,2892,3968,4,0,0)"},
                                 {"CutTrimVal=ON"});
    ThumbnailCache cache;
    cache.folder = dir_.Path() + "thumbs/";
    std::filesystem::create_directories(cache.folder);
    DocumentResources resources;
    std::snprintf(resources.thumbnailFolder, sizeof resources.thumbnailFolder, "%s",
                  cache.folder.c_str());
    const auto print = [&](const std::vector<PhotoRecord>& photos) {
        const std::string path = dir_.Write("l.KVF", text);
        UtilLayoutList list(nullptr, nullptr, "");
        UtilDocument* made = nullptr;
        EXPECT_EQ(list.CreateDocumentFromFile(&made, path.c_str(), 0, 0, photos.data(),
                                              static_cast<int>(photos.size()), &resources),
                  0);
        DocPtr doc(made);
        UtilObjectPage* page = doc->GetPage(1);
        const LayoutPrintSettings settings = Printer360(2976, 4209);
        EXPECT_EQ(page->PreparePrint(settings, 0), 0);
        uint8_t* pixels = nullptr;
        auto target = CreateMemorySurface(2976, 4209, &pixels);
        EXPECT_EQ(page->PrintPage(target.get(), 1, 1, settings, nullptr, Continue, 0), 0);
        return std::vector<uint8_t>(pixels, pixels + GetDibStride(2976 * 24) * 4209);
    };
    for (const bool files : {false, true}) {
        SCOPED_TRACE(files ? "through files" : "in memory");
        const ScopedPrintMemory road(files ? 0 : kDefaultPrintMemoryBudget);
        const std::vector<uint8_t> expected = print({MakeRecord(a, 1), MakeRecord(b, 2)});
        std::vector<PhotoRecord> photos;
        std::vector<std::string> owedPaths;
        for (const std::string* photo : {&a, &b}) {
            char owed[512];
            ASSERT_EQ(MakeThumbnailCacheName(&cache, owed), 0);
            std::unique_ptr<UtilImageFile> file(OpenImageFile(photo->c_str(), IMAGE_MODE_READ));
            int32_t box[2] = {160, 160};
            ASSERT_EQ(DeferThumbnailFile(owed, file.get(), photo->c_str(), 0, box), 0);
            PhotoRecord r = MakeRecord(*photo, int(photos.size()) + 1);
            std::snprintf(r.cacheName, sizeof r.cacheName, "%s",
                          std::filesystem::path(owed).filename().c_str());
            photos.push_back(r);
            owedPaths.push_back(owed);
        }
        jpegdecodelog::Clear();
        EXPECT_TRUE(print(photos) == expected);
        // In memory the print's decode serves; through files the thumbnail decodes the photo.
        EXPECT_EQ(jpegdecodelog::CountOf(kW, kH), files ? 2 : 1);
        EXPECT_EQ(jpegdecodelog::CountOf(kTallW, kTallH), files ? 2 : 1);
        for (size_t i = 0; i < owedPaths.size(); ++i) {
            const std::string scaled = dir_.File("scaled.jpg");
            int32_t box[2] = {160, 160};
            ASSERT_EQ(WriteThumbnailFile(scaled.c_str(), photos[i].path, 0, box, 0), 0);
            const WholePicture want = ReadWholePicture(scaled);
            const WholePicture got = ReadWholePicture(owedPaths[i]);
            ASSERT_EQ(got.width, want.width);
            ASSERT_EQ(got.height, want.height);
            ASSERT_GT(got.width, 0);
            int64_t sum = 0;
            for (size_t k = 0; k < got.rgb.size(); ++k)
                sum += std::abs(int(got.rgb[k]) - int(want.rgb[k]));
            EXPECT_LE(double(sum) / double(got.rgb.size()), 1.0);
            DeferredThumbnail left;
            EXPECT_FALSE(TakeDeferredThumbnail(owedPaths[i].c_str(), &left));
        }
    }
}

// A photo whose data breaks off inside (its end marker is there) passes every check before the
// print; its print fails instead of printing part of it grey, and the failure names the photo.
TEST_F(LayoutRender, APhotoThatCannotBeDecodedWholeFailsThePrintAndIsNamed)
{
    const std::string photo = dir_.File("broken.jpg");
    ASSERT_TRUE(WriteCameraJpeg(photo, 1600, 1200, 8));
    {
        std::string bytes;
        {
            std::ifstream in(photo, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        bytes.resize(bytes.size() / 2);
        bytes += "\xFF\xD9";
        std::ofstream(photo, std::ios::binary | std::ios::trunc) << bytes;
    }
    for (const bool files : {false, true}) {
        SCOPED_TRACE(files ? "through files" : "in memory");
        const ScopedPrintMemory road(files ? 0 : kDefaultPrintMemoryBudget);
        for (const char* cell : {"0,0,1410,1948,4", "0,0,1600,1200,0"}) {
            SCOPED_TRACE(cell);
            DocPtr doc =
                Make(Kvf("A4", "42,198,42,42",
                         {std::string("DrawPicture(\"\",1,") + cell + ",0,0)"}, {"CutTrimVal=OFF"}),
                     {MakeRecord(photo, 1)});
            ASSERT_TRUE(doc);
            FailureDetail detail;
            const int rc = PrintWholeA4Page(*doc, Continue, 0);
            EXPECT_TRUE(rc == ERR_READ || rc == ERR_BADFILE) << rc;
            EXPECT_NE(detail.Reason().find(photo), std::string::npos) << detail.Reason();
            EXPECT_EQ(CountTemps(), 0);
        }
    }
}

namespace
{
// Passes every drawing call on to a target and keeps each picture band it was given: the clip in
// force, the place and the part of the rows drawn, and a copy of the rows whole.
class BandRecorder : public DrawTarget
{
  public:
    explicit BandRecorder(DrawTarget* inner) : inner_(inner) {}
    struct Band {
        bool hasClip = false;
        DrawRegion clip;
        RECT place{}, src{};
        int32_t width = 0, height = 0;
        std::vector<uint8_t> rows; // top-down, 3 bytes a pixel
    };
    std::vector<Band> bands;

    SIZE GetSize() const override { return inner_->GetSize(); }
    bool IsRaster() const override { return inner_->IsRaster(); }
    bool GetClip(DrawRegion* out) const override { return inner_->GetClip(out); }
    void SetClip(const DrawRegion* region) override { inner_->SetClip(region); }
    void FillRect(const RECT& r, COLORREF c) override { inner_->FillRect(r, c); }
    void InvertRect(const RECT& r) override { inner_->InvertRect(r); }
    void DrawLine(POINT a, POINT b, int32_t w, COLORREF c, LineStyle s) override
    {
        inner_->DrawLine(a, b, w, c, s);
    }
    void DrawPolyline(const POINT* p, int n, int32_t w, COLORREF c, LineStyle s,
                      bool closed) override
    {
        inner_->DrawPolyline(p, n, w, c, s, closed);
    }
    void FillPolygon(const POINT* p, int n, COLORREF c) override { inner_->FillPolygon(p, n, c); }
    void FillEllipse(const RECT& b, COLORREF c) override { inner_->FillEllipse(b, c); }
    void DrawEllipse(const RECT& b, int32_t w, COLORREF c) override
    {
        inner_->DrawEllipse(b, w, c);
    }
    SIZE MeasureText(const FontSpec& f, const char* t, size_t n) override
    {
        return inner_->MeasureText(f, t, n);
    }
    FontMetricsInfo GetFontMetrics(const FontSpec& f) override { return inner_->GetFontMetrics(f); }
    void DrawText(int32_t x, int32_t y, const FontSpec& f, const char* t, size_t n,
                  COLORREF c) override
    {
        inner_->DrawText(x, y, f, t, n, c);
    }
    int32_t DrawTextWrapped(const RECT& r, const FontSpec& f, const char* t, size_t n, COLORREF c,
                            int align, bool measureOnly) override
    {
        return inner_->DrawTextWrapped(r, f, t, n, c, align, measureOnly);
    }
    void PutPixels(int32_t dx, int32_t dy, int32_t w, int32_t h, const PixelView& v, int32_t sx,
                   int32_t sy) override
    {
        inner_->PutPixels(dx, dy, w, h, v, sx, sy);
    }
    void StretchPixels(const RECT& dst, const PixelView& v, const RECT& src) override
    {
        Band b;
        b.hasClip = inner_->GetClip(&b.clip);
        b.place = dst;
        b.src = src;
        b.width = v.width;
        b.height = v.height;
        for (int32_t y = 0; y < v.height; ++y)
            b.rows.insert(b.rows.end(), v.Row(y), v.Row(y) + size_t(v.width) * 3);
        bands.push_back(std::move(b));
        inner_->StretchPixels(dst, v, src);
    }

  private:
    DrawTarget* inner_;
};
} // namespace

// A picture enlarged past its cell (a photo filling a long roll frame) is sent only as far as it
// shows, each band placed where the whole band would put it: the strips are the same pixels as
// the whole bands drawn under the same clips, every pixel of the cell is the photo's, and the
// page is the page printed through files, where the picture is not held in memory.
TEST_F(LayoutRender, APictureEnlargedPastItsCellSendsWhatShowsAndPrintsTheSamePixels)
{
    // Light from 60 to 180 in every channel with noise, never near white.
    const std::string photo = dir_.File("camera.jpg");
    {
        UtilImageFileJpeg writer(photo.c_str(), IMAGE_MODE_WRITE);
        ImageInfo info;
        info.width = 1600;
        info.height = 1200;
        ASSERT_EQ(writer.BeginWrite(&info), 0);
        std::vector<uint8_t> row(1600 * 3);
        uint32_t v = 11;
        for (int32_t y = 0; y < 1200; ++y) {
            for (size_t i = 0; i < row.size(); ++i) {
                v = v * 1664525u + 1013904223u;
                row[i] = uint8_t(60 + (int(i / 3) + y) / 24 % 110 + int(v >> 29));
            }
            ASSERT_EQ(writer.WriteLines(row.data(), nullptr, y, 1), 0);
        }
        ASSERT_EQ(writer.EndWrite(), 0);
    }
    struct Case {
        const char* name;
        std::string text;
        LayoutPrintSettings settings;
        int strips;
        int32_t columns; // the most columns of the picture a band sends
    } cases[] = {
        // Turned into a roll cell 600 wide and 16000 long, filled: enlarged ten times, a
        // twentieth of its width shows, in two strips.
        {"roll",
         Kvf("R89", "0,0,-36,-36", {"DrawPicture(\"\",1,0,0,600,16000,4,0,0)"}, {"CutTrimVal=ON"}),
         Printer360(1261 + 72, 14400), 2, 1200 / 4},
        // A wide cell of a sheet: enlarged 1.75 times, its top and bottom rows are cut away.
        {"sheet",
         Kvf("A4", "42,198,42,42", {"DrawPicture(\"\",1,0,0,2800,1500,0,0,0)"}, {"CutTrimVal=ON"}),
         Printer360(2976, 4209), 1, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutPrintSettings& settings = c.settings;
        // The strips of the page, printed into white surfaces through a recorder.
        const auto print = [&, &text = c.text](std::vector<std::vector<uint8_t>>* strips,
                                               std::vector<BandRecorder::Band>* bands,
                                               std::vector<RECT>* rects) {
            DocPtr doc = Make(text, {MakeRecord(photo, 1)});
            ASSERT_TRUE(doc);
            UtilObjectPage* page = doc->GetPage(1);
            ASSERT_EQ(page->PreparePrint(settings, 0), 0);
            ASSERT_EQ(page->StripCount(), c.strips);
            for (int s = 1; s <= page->StripCount(); ++s) {
                const RECT strip = page->StripRect(s);
                const int32_t w = settings.pageRect.right, h = strip.bottom - strip.top;
                uint8_t* pixels = nullptr;
                auto surface = CreateMemorySurface(w, h, &pixels);
                ASSERT_TRUE(surface);
                surface->FillRect(RECT{0, 0, w, h}, MakeColorRef(255, 255, 255));
                BandRecorder recorder(surface.get());
                ASSERT_EQ(page->PrintPage(&recorder, 1, 1, settings, nullptr, Continue, 0), 0);
                strips->emplace_back(pixels, pixels + GetDibStride(size_t(w) * 24) * size_t(h));
                if (bands != nullptr)
                    bands->insert(bands->end(), recorder.bands.begin(), recorder.bands.end());
                rects->push_back(strip);
            }
        };
        std::vector<std::vector<uint8_t>> inMemory, throughFiles;
        std::vector<BandRecorder::Band> bands;
        std::vector<RECT> rects, unused;
        print(&inMemory, &bands, &rects);
        {
            const ScopedPrintMemory files(0);
            print(&throughFiles, nullptr, &unused);
        }
        ASSERT_EQ(inMemory.size(), size_t(c.strips));
        EXPECT_TRUE(inMemory == throughFiles);

        // Each band sent a few of the picture's 1200 columns (those that show, rounded to whole
        // device pixels); drawn whole where the same scale puts it, under the same clip, it gives
        // the same pixels.
        ASSERT_FALSE(bands.empty());
        size_t band = 0;
        for (size_t s = 0; s < size_t(c.strips); ++s) {
            const int32_t w = settings.pageRect.right, h = rects[s].bottom - rects[s].top;
            uint8_t* pixels = nullptr;
            auto whole = CreateMemorySurface(w, h, &pixels);
            ASSERT_TRUE(whole);
            whole->FillRect(RECT{0, 0, w, h}, MakeColorRef(255, 255, 255));
            // The bands of this strip: their places lie in it (the first may start above it).
            for (; band < bands.size(); ++band) {
                const BandRecorder::Band& b = bands[band];
                if (s == 0 && band > 0 && b.place.top < bands[band - 1].place.top)
                    break; // the next strip's first band
                EXPECT_LE(b.src.right - b.src.left, c.columns);
                // No band lies wholly outside the clip (the cell).
                ASSERT_TRUE(b.hasClip);
                bool shows = false;
                RECT both;
                for (const RECT& r : b.clip.rects)
                    shows = shows || IntersectRects(&both, b.place, r) == 1;
                EXPECT_TRUE(shows);
                const int64_t pw = b.place.right - b.place.left, sw = b.src.right - b.src.left;
                ASSERT_EQ(int64_t(b.src.left) * pw % sw, 0);
                const int32_t left =
                    b.place.left - static_cast<int32_t>(int64_t(b.src.left) * pw / sw);
                const RECT full{left, b.place.top, left + static_cast<int32_t>(b.width * pw / sw),
                                b.place.bottom};
                PixelView v;
                v.pixels = b.rows.data();
                v.width = b.width;
                v.height = b.height;
                v.stride = size_t(b.width) * 3;
                v.bottomUp = false;
                whole->SetClip(b.hasClip ? &b.clip : nullptr);
                whole->StretchPixels(full, v, RECT{0, b.src.top, b.width, b.src.bottom});
                whole->SetClip(nullptr);
            }
            EXPECT_TRUE(std::vector<uint8_t>(pixels, pixels + GetDibStride(size_t(w) * 24) *
                                                                  size_t(h)) == inMemory[s])
                << "strip " << s + 1;
            // Every pixel the clip of the strip's bands (the cell) lets through is the photo's, far
            // from white: no band that shows was left out.
            ASSERT_TRUE(bands[band - 1].hasClip);

            const size_t stride = GetDibStride(size_t(w) * 24);
            for (const RECT& r : bands[band - 1].clip.rects)
                for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, h); y += 7)
                    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, w); x += 5) {
                        const uint8_t* p = &inMemory[s][size_t(h - 1 - y) * stride + size_t(x) * 3];
                        ASSERT_FALSE(p[0] > 240 && p[1] > 240 && p[2] > 240) << x << "," << y;
                    }
        }
    }
}

// A picture enlarged many times goes to the page as rows of a whole number of device rows that
// the page scales (it keeps the picture's rows, not every device row they cover): each device
// row of the frame still shows the picture row the nearest-neighbour pick gives it, or one
// beside it, and each row covers a whole number of the factor's device rows. At the factor
// below its own no row is left out and at most one in eight is sent twice; at the factor above
// (only where the one below would send more twice) at most one row in sixty-four is left out.
// A picture enlarged less than twice, or far from both factors, goes as before, device row by
// device row.
TEST_F(LayoutRender, APictureEnlargedManyTimesGoesAtAWholeFactorThePageScales)
{
    // Every row of the picture its own colour, exact in a BMP file.
    const int32_t kW = 60, kH = 200;
    const std::string photo = dir_.File("rows.bmp");
    ASSERT_TRUE(layouttest::WritePhoto(photo, kW, kH, [](int32_t, int32_t y, uint8_t rgb[3]) {
        rgb[0] = uint8_t(y % 256);
        rgb[1] = uint8_t(40 + y / 256 * 60);
        rgb[2] = 90;
    }));
    struct Case {
        const char* name;
        int32_t cellHeight; // the cell is 60 units wide, filled: the photo that many times high
        int32_t factor;     // the whole factor the rows go at, 0 for none
    } cases[] = {
        {"10.5 times", 2100, 10},
        {"7.4 times", 1480, 7},
        {"6.9 times", 1389, 7},
        {"5.8 times", 1160, 0},
        {"4 times", 800, 4},
        {"2.5 times", 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocPtr doc = Make(Kvf("A4", "42,198,42,42",
                              {"DrawPicture(\"\",1,100,100,160," +
                               std::to_string(100 + c.cellHeight) + ",0,0,0)"},
                              {"CutTrimVal=ON"}),
                          {MakeRecord(photo, 1)});
        ASSERT_TRUE(doc);
        UtilObjectPage* page = doc->GetPage(1);
        const LayoutPrintSettings settings = Printer360(2976, 4209);
        ASSERT_EQ(page->PreparePrint(settings, 0), 0);
        uint8_t* pixels = nullptr;
        auto surface = CreateMemorySurface(2976, 4209, &pixels);
        ASSERT_TRUE(surface);
        surface->FillRect(RECT{0, 0, 2976, 4209}, MakeColorRef(255, 255, 255));
        BandRecorder recorder(surface.get());
        ASSERT_EQ(page->PrintPage(&recorder, 1, 1, settings, nullptr, Continue, 0), 0);
        ASSERT_FALSE(recorder.bands.empty());
        bool wholeFactors = true;
        for (const BandRecorder::Band& b : recorder.bands) {
            const int32_t rows = b.src.bottom - b.src.top, dh = b.place.bottom - b.place.top;
            if (c.factor > 0)
                EXPECT_EQ(dh, rows * c.factor);
            wholeFactors = wholeFactors && rows > 0 && dh % rows == 0;
        }
        EXPECT_EQ(wholeFactors, c.factor > 0);
        PixelView v;
        ASSERT_TRUE(GetSurfacePixels(surface.get(), &v));
        // The fitted picture's device rows, from the frame: its whole height is the photo's.
        UtilObjectFrame* frame = doc->GetPhotoFrame(1, 1);
        ASSERT_TRUE(frame);
        const RECT fitted = frame->GetFitted();
        const int64_t top = fitted.top, fh = fitted.bottom - fitted.top;
        const int32_t x = (fitted.left + fitted.right) / 2;
        std::vector<int> covered(kH, 0);
        for (int64_t d = 0; d < fh; ++d) {
            uint8_t rgb[3];
            Probe(v, x, int32_t(top + d), rgb);
            const int row = rgb[0] + (rgb[1] - 40) / 60 * 256;
            ASSERT_TRUE(row >= 0 && row < kH && rgb[2] == 90) << "device row " << d;
            const int64_t pick = d * kH / fh;
            EXPECT_LE(std::abs(row - pick), 1) << "device row " << d;
            ++covered[size_t(row)];
        }
        if (c.factor > 0) {
            // The last row the picture shows is cut where the picture ends.
            int last = kH - 1;
            while (last > 0 && covered[size_t(last)] == 0)
                --last;
            // The factor below the picture's own, or above it.
            const bool below = int64_t(c.factor) * kH <= fh;
            int twice = 0, left = 0;
            for (int row = 0; row < last; ++row) {
                EXPECT_EQ(covered[size_t(row)] % c.factor, 0) << "row " << row;
                twice += covered[size_t(row)] > c.factor;
                left += covered[size_t(row)] == 0;
            }
            EXPECT_LE(twice * 8, kH);
            EXPECT_LE(left * 64, kH);
            if (below)
                EXPECT_EQ(left, 0);
            else
                EXPECT_EQ(twice, 0);
        }
    }
}
