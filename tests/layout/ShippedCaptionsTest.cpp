// Captions on every shipped layout: each caption choice a layout offers has its blocks, prints
// its text whole or cut with ".." inside its block and on the paper, under the photo without
// touching a frame or on it within the frame, and shows in the preview; a choice a layout does
// not offer prints nothing. The photo is a camera JPEG of known name, date and exposure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../support/TempDir.h"
#include "LayoutTestUtil.h"
#include "imaging/ExifWriter.h"
#include "layout/LayoutUnit.h"
#include "layout/UtilDocument.h"
#include "layout/UtilKVT.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "photos/PhotoFileList.h"
#include "photos/PhotoLoader.h"
#include "photos/PhotoTestSupport.h"
#include "platform/DrawSurface.h"
#include "platform/DrawTarget.h"
#include "platform/UserFolders.h"

namespace fs = std::filesystem;

using layouttest::DocPtr;

namespace
{

const char* kApp = "VARNO Kestrova";
const char* kShot = "2023.07.04 09:05:00";
const char* kInfo = "1/125s F2.8 ISO100 KESTROVA K1 ON";
const char* kLongName =
    "a_very_long_file_name_straight_from_the_camera_roll_of_a_summer_holiday.JPG";
const uint8_t kPhotoColour[3] = {90, 110, 140};

// The capability flags of the caption choices (LayoutCapabilities order).
enum CaptionFlag {
    CAP_OUT = 10,
    CAP_IN = 11,
    CAP_LEFT_NUM = 13,
    CAP_LEFT_FILENAME = 16,
    CAP_LEFT_TITLE = 17,
    CAP_RIGHT_DATE = 20,
    CAP_RIGHT_INFO = 21,
    CAP_RIGHT_EXP = 22,
    CAP_RIGHT_FLASH = 26,
    CAP_RIGHT_FILEDATE = 27,
};
// PhotoInfo block types.
enum BlockType { BLOCK_IL = 4, BLOCK_IR = 5, BLOCK_OL = 6, BLOCK_OR = 7 };

std::vector<std::string> ShippedLayouts()
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(KESTROVA_SOURCE_DIR "/data/Config/KVT")) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (e.is_regular_file() && ext == ".kvf")
            names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string LayoutPath(const std::string& name)
{
    return std::string(KESTROVA_SOURCE_DIR "/data/Config/KVT/") + name;
}

bool Contains(const RECT& outer, const RECT& inner, int slack = 0)
{
    return inner.left >= outer.left - slack && inner.top >= outer.top - slack &&
           inner.right <= outer.right + slack && inner.bottom <= outer.bottom + slack;
}

bool Meets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A drawing target that keeps every character drawn on it, with the box of its cell, and
// draws nothing: a printer page whose text can be read back.
class TextRecorder final : public DrawTarget
{
  public:
    struct Glyph {
        std::string text;
        RECT box; // the character's cell, turned with the text
        COLORREF color;
    };

    explicit TextRecorder(SIZE size) : size_(size)
    {
        uint8_t* pixels = nullptr;
        measure_ = CreateMemorySurface(8, 8, &pixels);
    }
    const std::vector<Glyph>& Glyphs() const { return glyphs_; }

    SIZE GetSize() const override { return size_; }
    bool IsRaster() const override { return false; }
    bool GetClip(DrawRegion* out) const override
    {
        if (hasClip_)
            *out = clip_;
        return hasClip_;
    }
    void SetClip(const DrawRegion* region) override
    {
        hasClip_ = region != nullptr;
        if (region != nullptr)
            clip_ = *region;
    }
    void FillRect(const RECT&, COLORREF) override {}
    void InvertRect(const RECT&) override {}
    void DrawLine(POINT, POINT, int32_t, COLORREF, LineStyle) override {}
    void DrawPolyline(const POINT*, int, int32_t, COLORREF, LineStyle, bool) override {}
    void FillPolygon(const POINT*, int, COLORREF) override {}
    void FillEllipse(const RECT&, COLORREF) override {}
    void DrawEllipse(const RECT&, int32_t, COLORREF) override {}
    SIZE MeasureText(const FontSpec& font, const char* text, size_t length) override
    {
        return measure_->MeasureText(font, text, length);
    }
    FontMetricsInfo GetFontMetrics(const FontSpec& font) override
    {
        return measure_->GetFontMetrics(font);
    }
    void DrawText(int32_t x, int32_t y, const FontSpec& font, const char* text, size_t length,
                  COLORREF color) override
    {
        FontSpec flat = font;
        flat.escapement = 0;
        const SIZE s = measure_->MeasureText(flat, text, length);
        // The cell from (x, y) turned counter-clockwise by the escapement.
        RECT box{x, y, x + s.cx, y + s.cy};
        switch (((font.escapement % 3600) + 3600) % 3600) {
        case 900:
            box = RECT{x, y - s.cx, x + s.cy, y};
            break;
        case 1800:
            box = RECT{x - s.cx, y - s.cy, x, y};
            break;
        case 2700:
            box = RECT{x - s.cy, y, x, y + s.cx};
            break;
        default:
            break;
        }
        glyphs_.push_back(Glyph{std::string(text, length), box, color});
    }
    int32_t DrawTextWrapped(const RECT& rect, const FontSpec& font, const char* text, size_t length,
                            COLORREF color, int align, bool measureOnly) override
    {
        const int32_t h = measure_->DrawTextWrapped(rect, font, text, length, color, align, true);
        if (!measureOnly)
            glyphs_.push_back(Glyph{std::string(text, length), rect, color});
        return h;
    }
    void PutPixels(int32_t, int32_t, int32_t, int32_t, const PixelView&, int32_t, int32_t) override
    {
    }
    void StretchPixels(const RECT&, const PixelView&, const RECT&) override {}

  private:
    SIZE size_;
    std::unique_ptr<DrawTarget> measure_;
    bool hasClip_ = false;
    DrawRegion clip_;
    std::vector<Glyph> glyphs_;
};


// The camera photo every layout is filled with, as the photo list holds it.
class KnownPhotos
{
  public:
    KnownPhotos()
    {
        normal_ = Make("IMG_0042.JPG", "KESTROVA K1");
        long_ = Make(kLongName, "KESTROVA MIRRORLESS PROFESSIONAL MARK II");
    }
    const PhotoRecord& Normal() const { return normal_; }
    const PhotoRecord& Long() const { return long_; }
    std::string fileDate;

  private:
    PhotoRecord Make(const std::string& name, const char* model)
    {
        const std::string path = dir_.File(name);
        ExifRecord rec;
        rec.model = model;
        rec.dateTime = "2023:07:04 09:05:00";
        rec.hasExposureTime = true;
        rec.exposureTime = ExifRational{1, 125};
        rec.hasFNumber = true;
        rec.fNumber = ExifRational{28, 10};
        rec.iso = 100;
        rec.flash = 1;
        std::vector<uint8_t> exif;
        EXPECT_EQ(0, BuildExifApp1(rec, &exif, nullptr));
        PhotoSpec spec;
        spec.width = 96;
        spec.height = 72;
        std::vector<uint8_t> flat;
        for (int i = 0; i < spec.width * spec.height; ++i)
            flat.insert(flat.end(), kPhotoColour, kPhotoColour + 3);
        spec.pixels = &flat;
        EXPECT_TRUE(WriteJpegWithSegments(path, spec, {exif}));
        const int64_t written = 1641092645; // 2 January 2022
        SetModificationTime(path, written);
        // As a folder walk finds the file: with its last-write time.
        PhotoFileRecord found{}, record{};
        std::snprintf(found.path, sizeof found.path, "%s", path.c_str());
        found.lastWriteTime =
            FileTime::FromValue((uint64_t(written) + 11644473600ULL) * 10000000ULL);
        PhotoScanSettings settings;
        settings.minimumWidth = settings.minimumHeight = 32;
        EXPECT_EQ(1, ProbePhotoFile(&record, path.c_str(), found, settings));
        PhotoEntry entry;
        PhotoEntryFill fill;
        fill.displayWidth = fill.displayHeight = 80;
        EXPECT_EQ(0, FillPhotoEntry(&entry, record, fill));
        const std::time_t when = written;
        std::tm local{};
        localtime_r(&when, &local);
        char date[32];
        std::strftime(date, sizeof date, "%Y.%m.%d %H:%M:%S", &local);
        fileDate = date;
        return MakePhotoRecord(entry);
    }

    TempDir dir_;
    PhotoRecord normal_{}, long_{};
};

KnownPhotos& Photos()
{
    static KnownPhotos photos;
    return photos;
}

struct Layout {
    LayoutDefinition def;
    int frames = 0; // photo frames of a page
    int caps[kLayoutCapabilityCount] = {};
    // Blocks by photo index and type.
    std::map<std::pair<int, int>, const LayoutDrawRecord*> blocks;
};

// Reads a layout file; the definition is copied out of the reader.
bool ReadLayout(const std::string& name, Layout* out)
{
    UtilKVT reader(LayoutPath(name).c_str(), kApp);
    LayoutDefinition* def = nullptr;
    if (reader.Read(&def) != 1 || def == nullptr)
        return false;
    out->def = *def;
    for (const LayoutDrawRecord& r : out->def.pageRecords)
        if (r.kind == LAYOUT_RECORD_PICTURE && r.photo > 0)
            out->frames = std::max(out->frames, r.photo);
    std::copy(std::begin(out->def.capabilities), std::end(out->def.capabilities), out->caps);
    for (const LayoutDrawRecord& r : out->def.appRecords)
        if (r.kind == LAYOUT_RECORD_PHOTOINFO)
            out->blocks[{r.photo, r.type}] = &r;
    return true;
}

class ShippedLayoutCaptions : public ::testing::TestWithParam<std::string>
{
  protected:
    void SetUp() override
    {
        cache_ = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", (dir_.Path() + "cache").c_str());
        ASSERT_TRUE(EnsureUserFolders());
        ASSERT_TRUE(ReadLayout(GetParam(), &layout_)) << GetParam();
    }

    // The layout's first page with every frame showing the photo (ordinals 1, 2, ...).
    DocPtr Open(const PhotoRecord& photo)
    {
        std::vector<PhotoRecord> photos(size_t(std::max(1, layout_.frames)), photo);
        for (size_t i = 0; i < photos.size(); ++i)
            photos[i].ordinal = photos[i].photoNumber = int(i) + 1;
        UtilLayoutList list(nullptr, nullptr, "");
        UtilDocument* doc = nullptr;
        EXPECT_EQ(0, list.CreateDocumentFromFile(&doc, LayoutPath(GetParam()).c_str(), 0, 0,
                                                 photos.data(), int(photos.size()), nullptr));
        return DocPtr(doc);
    }

    static void Choose(UtilDocument& doc, int position, int left, int right)
    {
        FrameSettings f;
        ASSERT_EQ(0, doc.GetFrameSettings(&f, 1));
        f.v[FS_CAPTION_POS] = position;
        f.v[FS_LEFT] = left;
        f.v[FS_RIGHT] = right;
        f.v[FS_TITLE_AUTO] = 0;
        f.v[FS_NUM_ORDER] = 0;
        for (int i = FS_EXP; i <= FS_FLASH; ++i)
            f.v[i] = 1;
        ASSERT_EQ(0, doc.SetFrameSettings(f, 0));
    }

    // The block of frame k's caption on its page (layout units): the file's rectangle from
    // the corner of the frame's outer rectangle it belongs to.
    RECT BlockOnPage(const UtilObjectFrame& frame, int type) const
    {
        const auto it = layout_.blocks.find({frame.GetPhotoIndex(), type});
        if (it == layout_.blocks.end())
            return RECT{};
        const RECT outer = frame.GetOuter();
        const bool left = type == BLOCK_IL || type == BLOCK_OL;
        POINT corner{outer.right, outer.bottom};
        if (layout_.def.direction == 3)
            corner = left ? POINT{outer.left, outer.top} : POINT{outer.left, outer.bottom};
        else if (left)
            corner = POINT{outer.left, outer.bottom};
        const RECT r = it->second->rect;
        return RECT{r.left + corner.x, r.top + corner.y, r.right + corner.x, r.bottom + corner.y};
    }

    // The page's paper and its page title and number blocks, in layout units.
    RECT Paper(UtilObjectPage& page) const
    {
        RECT extent;
        page.GetPaperExtent(&extent, 0);
        return extent;
    }
    std::vector<RECT> PageBlocks() const
    {
        std::vector<RECT> out;
        for (const LayoutDrawRecord& r : layout_.def.appRecords)
            if (r.kind == LAYOUT_RECORD_PAGEINFO)
                out.push_back(ShiftRect(r.rect, layout_.def.marginLeft, layout_.def.marginTop));
        return out;
    }

    // Page 1 printed at 360 dots per inch onto a recorder.
    std::unique_ptr<TextRecorder> Print(UtilDocument& doc, LayoutPrintSettings* settings)
    {
        UtilObjectPage* page = doc.GetPage(1);
        EXPECT_NE(nullptr, page);
        if (page == nullptr)
            return nullptr;
        const RECT paper = Paper(*page);
        settings->resolution.resolutionX = settings->resolution.resolutionY = 360;
        settings->pageRect = RECT{0, 0, paper.right, paper.bottom};
        auto rec = std::make_unique<TextRecorder>(SIZE{paper.right, paper.bottom});
        EXPECT_EQ(0, page->PreparePrint(*settings, 0));
        EXPECT_EQ(1, page->StripCount()) << "every shipped page prints in one strip at 360 dpi";
        EXPECT_EQ(0, page->PrintPage(
                         rec.get(), 1, 1, *settings, nullptr, [](intptr_t) { return 1; }, 0));
        return rec;
    }

    RECT ToDevice(const UtilDocument& doc, const RECT& r, const LayoutPrintSettings& s) const
    {
        RECT out;
        LayoutRectToPrinter(&out, r, doc.PaperInfo(), s.resolution);
        return out;
    }

    // Prints page 1 with one caption choice and checks every frame's caption: `left` and
    // `right` are the texts expected for frame k (empty: none); each shows whole or cut with
    // ".." (with `mustCut` the left one must be cut) inside its block and on the paper.
    void ExpectCaptions(UtilDocument& doc, bool inside, const std::function<std::string(int)>& left,
                        const std::string& right, bool mustCut = false)
    {
        LayoutPrintSettings settings;
        const auto rec = Print(doc, &settings);
        ASSERT_TRUE(rec);
        UtilObjectPage* page = doc.GetPage(1);
        const RECT paper = ToDevice(doc, Paper(*page), settings);
        std::vector<RECT> frames;
        for (int k = 1; k <= page->CountFrames(); ++k)
            frames.push_back(ToDevice(doc, page->GetFrame(k)->GetOuter(), settings));
        std::vector<RECT> allowed;
        for (const RECT& r : PageBlocks())
            allowed.push_back(ToDevice(doc, r, settings));
        std::vector<bool> used(rec->Glyphs().size(), false);
        for (int k = 1; k <= page->CountFrames(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const UtilObjectFrame& frame = *page->GetFrame(k);
            for (int side = 0; side < 2; ++side) {
                const std::string expected = side == 0 ? left(k) : right;
                const int type =
                    inside ? (side == 0 ? BLOCK_IL : BLOCK_IR) : (side == 0 ? BLOCK_OL : BLOCK_OR);
                const RECT block = ToDevice(doc, BlockOnPage(frame, type), settings);
                std::string shown;
                const int shadow = 4; // the shadow of a caption on the photo
                for (size_t i = 0; i < rec->Glyphs().size(); ++i) {
                    const TextRecorder::Glyph& g = rec->Glyphs()[i];
                    const RECT& b = g.box;
                    const POINT centre{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
                    if (used[i] || !Contains(block, RECT{centre.x, centre.y, centre.x, centre.y}))
                        continue;
                    used[i] = true;
                    EXPECT_TRUE(Contains(block, b, shadow))
                        << "'" << g.text << "' leaves its block";
                    EXPECT_TRUE(Contains(paper, b)) << "'" << g.text << "' leaves the paper";
                    if (inside) {
                        EXPECT_TRUE(Contains(frames[size_t(k - 1)], b, shadow))
                            << "'" << g.text << "' leaves its photo";
                    } else {
                        for (const RECT& f : frames)
                            EXPECT_FALSE(Meets(f, b)) << "'" << g.text << "' is drawn on a photo";
                    }
                    if (g.color ==
                        MakeColorRef(inside ? 255 : 0, inside ? 255 : 0, inside ? 255 : 0))
                        shown += g.text;
                }
                while (!shown.empty() && shown.back() == ' ')
                    shown.pop_back();
                std::string want = expected;
                while (!want.empty() && want.back() == ' ')
                    want.pop_back();
                if (want.empty()) {
                    EXPECT_EQ("", shown);
                    continue;
                }
                const bool whole = shown == want && !(mustCut && side == 0);
                const bool cut = shown.size() > 2 &&
                                 shown.compare(shown.size() - 2, 2, "..") == 0 &&
                                 want.compare(0, shown.size() - 2, shown, 0, shown.size() - 2) == 0;
                EXPECT_TRUE(whole || cut) << "shown '" << shown << "' for '" << want << "'";
            }
        }
        // Nothing else is written but the page's own title and number.
        for (size_t i = 0; i < used.size(); ++i) {
            if (used[i])
                continue;
            const RECT& b = rec->Glyphs()[i].box;
            const bool pageText = std::any_of(allowed.begin(), allowed.end(),
                                              [&](const RECT& a) { return Contains(a, b, 4); });
            EXPECT_TRUE(pageText) << "'" << rec->Glyphs()[i].text << "' is printed outside the "
                                  << "caption blocks";
        }
    }

    // The positions the layout offers: 1 under the photo, 0 on it.
    std::vector<int> Positions() const
    {
        std::vector<int> out;
        if (layout_.caps[CAP_OUT])
            out.push_back(1);
        if (layout_.caps[CAP_IN])
            out.push_back(0);
        return out;
    }

    TempDir dir_;
    std::unique_ptr<ScopedEnv> cache_;
    Layout layout_;
};

std::string Describe(int position)
{
    return position == 1 ? "under the photo" : "on the photo";
}

} // namespace

// Every choice of the caption sub-panel that a layout offers can be printed: the blocks it
// needs are in the file, readable, and inside the frame's width.
TEST_P(ShippedLayoutCaptions, EveryOfferedCaptionHasItsBlocks)
{
    const int* caps = layout_.caps;
    const bool anyLeft = caps[CAP_LEFT_NUM] || caps[CAP_LEFT_FILENAME] || caps[CAP_LEFT_TITLE];
    const bool anyRight = caps[CAP_RIGHT_DATE] || caps[CAP_RIGHT_INFO] || caps[CAP_RIGHT_FILEDATE];
    if (anyLeft || anyRight) {
        EXPECT_TRUE(caps[CAP_IN] || caps[CAP_OUT]) << "captions are offered but no place for them";
    }
    if (caps[CAP_RIGHT_INFO]) {
        bool item = false;
        for (int i = CAP_RIGHT_EXP; i <= CAP_RIGHT_FLASH; ++i)
            item = item || caps[i] != 0;
        EXPECT_TRUE(item) << "shooting information with nothing to show";
    }
    // The position the layout starts with is one it offers.
    const int position = layout_.def.frameOptions[OPT_PHOTO_INFO]; // 14 on, 13 under, -1 none
    if (position == 14) {
        EXPECT_TRUE(caps[CAP_IN]) << "starts on the photo, which it does not offer";
    }
    if (position == 13) {
        EXPECT_TRUE(caps[CAP_OUT]) << "starts under the photo, which it does not offer";
    }
    for (int k = 1; k <= layout_.frames; ++k) {
        SCOPED_TRACE("photo " + std::to_string(k));
        for (const auto& [flag, l, r] :
             {std::tuple{CAP_IN, BLOCK_IL, BLOCK_IR}, std::tuple{CAP_OUT, BLOCK_OL, BLOCK_OR}}) {
            if (!caps[flag])
                continue;
            EXPECT_TRUE(!anyLeft || layout_.blocks.count({k, l})) << "left block " << l;
            EXPECT_TRUE(!anyRight || layout_.blocks.count({k, r})) << "right block " << r;
        }
    }
    for (const auto& [key, block] : layout_.blocks) {
        SCOPED_TRACE("block " + std::to_string(key.second) + " of photo " +
                     std::to_string(key.first));
        const RECT& r = block->rect;
        // A text cell is 5 units high per point.
        EXPECT_LE(block->size * 5, r.bottom - r.top) << "the text is higher than its block";
        EXPECT_GE(block->size, 6) << "too small to read";
        EXPECT_LT(r.left, r.right);
    }
}

// Each offered caption prints in its block, whole or cut with "..", on every frame of the page.
TEST_P(ShippedLayoutCaptions, EveryOfferedCaptionPrintsInItsBlock)
{
    KnownPhotos& photos = Photos();
    DocPtr doc = Open(photos.Normal());
    ASSERT_TRUE(doc);
    const int* caps = layout_.caps;
    const auto none = [](int) { return std::string(); };
    for (int position : Positions()) {
        SCOPED_TRACE(Describe(position));
        const bool inside = position == 0;
        if (caps[CAP_LEFT_FILENAME] || caps[CAP_RIGHT_DATE]) {
            SCOPED_TRACE("file name and shooting date");
            Choose(*doc, position, caps[CAP_LEFT_FILENAME] ? 1 : -1, caps[CAP_RIGHT_DATE] ? 0 : -1);
            ExpectCaptions(
                *doc, inside, [&](int) { return caps[CAP_LEFT_FILENAME] ? "IMG_0042.JPG" : ""; },
                caps[CAP_RIGHT_DATE] ? kShot : "");
        }
        if (caps[CAP_LEFT_NUM] || caps[CAP_RIGHT_INFO]) {
            SCOPED_TRACE("number and shooting information");
            Choose(*doc, position, caps[CAP_LEFT_NUM] ? 0 : -1, caps[CAP_RIGHT_INFO] ? 1 : -1);
            ExpectCaptions(
                *doc, inside,
                [&](int k) { return caps[CAP_LEFT_NUM] ? std::to_string(k) : std::string(); },
                caps[CAP_RIGHT_INFO] ? kInfo : "");
        }
        if (caps[CAP_RIGHT_FILEDATE]) {
            SCOPED_TRACE("file date");
            Choose(*doc, position, -1, 2);
            ExpectCaptions(*doc, inside, none, photos.fileDate);
        }
        // No caption chosen: nothing is printed.
        Choose(*doc, position, -1, -1);
        ExpectCaptions(*doc, inside, none, "");
    }
    // A position the layout does not offer prints nothing, whatever the captions.
    for (int position : {0, 1}) {
        const std::vector<int> offered = Positions();
        if (std::find(offered.begin(), offered.end(), position) != offered.end())
            continue;
        SCOPED_TRACE(Describe(position) + ", not offered");
        Choose(*doc, position, 1, 0);
        ExpectCaptions(*doc, position == 0, none, "");
    }
}

// A long file name and long shooting information are cut with ".." inside their blocks.
TEST_P(ShippedLayoutCaptions, LongCaptionsAreCutInsideTheirBlocks)
{
    KnownPhotos& photos = Photos();
    DocPtr doc = Open(photos.Long());
    ASSERT_TRUE(doc);
    const int* caps = layout_.caps;
    if (!caps[CAP_LEFT_FILENAME])
        GTEST_SKIP() << "no file name caption";
    for (int position : Positions()) {
        SCOPED_TRACE(Describe(position));
        Choose(*doc, position, 1, caps[CAP_RIGHT_INFO] ? 1 : -1);
        ExpectCaptions(
            *doc, position == 0, [](int) { return std::string(kLongName); },
            caps[CAP_RIGHT_INFO] ? photos.Long().shutterText + std::string(" ") +
                                       photos.Long().fNumberText + " " + photos.Long().isoText +
                                       " " + photos.Long().modelText + " " + photos.Long().flashText
                                 : "",
            true);
    }
}

// The preview shows the captions: where each block lies on the page preview, a file name in
// black shows on white paper and one in white on the photo.
TEST_P(ShippedLayoutCaptions, OfferedCaptionsShowInThePreview)
{
    DocPtr doc = Open(Photos().Normal());
    ASSERT_TRUE(doc);
    if (!layout_.caps[CAP_LEFT_FILENAME])
        GTEST_SKIP() << "no file name caption";
    const int32_t size = 398; // the layout-option panel's preview
    for (int position : Positions()) {
        SCOPED_TRACE(Describe(position));
        Choose(*doc, position, 1, -1);
        UtilObjectPage* page = doc->GetPage(1);
        uint8_t* pixels = nullptr;
        auto target = CreateMemorySurface(size, size, &pixels);
        ASSERT_TRUE(target);
        const RECT whole{0, 0, size, size};
        ASSERT_EQ(0, page->RenderPreview(target.get(), whole, whole, 1, 1));
        PixelView view;
        ASSERT_TRUE(GetSurfacePixels(target.get(), &view));
        RECT shown;
        ASSERT_EQ(0, page->FitPaperToRect(&shown, whole));
        const bool turned = doc->PaperInfo().horizontal != 0;
        const SIZE unturned = turned ? SIZE{shown.bottom - shown.top, shown.right - shown.left}
                                     : SIZE{shown.right - shown.left, shown.bottom - shown.top};
        const RECT extent = Paper(*page);
        for (int k = 1; k <= page->CountFrames(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            RECT r;
            ScaleRectToPreview(&r,
                               BlockOnPage(*page->GetFrame(k), position == 0 ? BLOCK_IL : BLOCK_OL),
                               SIZE{extent.right, extent.bottom}, unturned);
            if (turned) // the page is shown turned a quarter to the left
                r = RECT{r.top, unturned.cx - r.right, r.bottom, unturned.cx - r.left};
            r = ShiftRect(r, shown.left, shown.top);
            int marked = 0;
            for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, size); ++y)
                for (int32_t x = std::max(r.left, 0); x < std::min(r.right, size); ++x) {
                    const uint8_t* p = view.Row(y) + size_t(x) * 3; // blue, green, red
                    if (position == 1)
                        marked += p[0] + p[1] + p[2] < 3 * 200 ? 1 : 0;
                    else
                        marked +=
                            p[2] > kPhotoColour[0] + 50 && p[0] > kPhotoColour[2] + 40 ? 1 : 0;
                }
            EXPECT_GT(marked, 0) << "no caption in the preview's block " << r.left << "," << r.top
                                 << "," << r.right << "," << r.bottom;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedLayoutCaptions, ::testing::ValuesIn(ShippedLayouts()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The index print's own text is its captions: each photo's file name and shooting date (the
// order's index only the file name), once each, under the photo, as the layout starts.
class IndexPrintCaptions : public ShippedLayoutCaptions
{
};

TEST_P(IndexPrintCaptions, ShowEachPhotosNameAndDateOnceUnderIt)
{
    DocPtr doc = Open(Photos().Normal());
    ASSERT_TRUE(doc);
    const bool order = GetParam().rfind("DPOF_", 0) == 0;
    ExpectCaptions(
        *doc, false, [](int) { return std::string("IMG_0042.JPG"); }, order ? "" : kShot);
    for (const LayoutDrawRecord& r : layout_.def.pageRecords)
        EXPECT_NE(LAYOUT_RECORD_STRINGS, r.kind) << "a text of its own beside the captions";
}

INSTANTIATE_TEST_SUITE_P(Index, IndexPrintCaptions,
                         ::testing::Values("A4_Index.KVF", "4x6_Index.KVF", "3_5x5_Index.KVF",
                                           "DPOF_A4_IDX_E.kvf", "DPOF_R89_IDX_E.kvf"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });
