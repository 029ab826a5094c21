// The shared pieces of the tests over every shipped layout.
#include "ShippedLayoutSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "imaging/ExifWriter.h"
#include "layout/LayoutUnit.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectPage.h"
#include "photos/PhotoFileList.h"
#include "photos/PhotoLoader.h"
#include "photos/PhotoTestSupport.h"
#include "platform/DrawSurface.h"
#include "platform/UserFolders.h"

namespace fs = std::filesystem;

namespace shipped
{

// Finds the layout files, reads one for each test, generates photos with known data and prints
// page 1 into a recorder whose character boxes can be compared with the layout's blocks. A test
// passes through SetUp, which reads the layout, then Open, Choose where captions matter, and
// Print. Print fills in the settings that ToDevice needs afterwards, and TakeGlyphsIn sorts the
// recorded characters into blocks. Rectangles start in layout units; ToDevice converts them for
// the recorder and InPreview for the preview, so compare two boxes only when both are in the same
// units.
const char* const kShot = "2023.07.04 09:05:00";
// Must agree with the Exif values set in KnownPhotos::Make: 1/125, 28/10 giving F2.8, ISO 100, the
// normal photo's model and flash 1 giving ON.
const char* const kInfo = "1/125s F2.8 ISO100 KESTROVA K1 ON";
const char* const kLongName =
    "a_very_long_file_name_straight_from_the_camera_roll_of_a_summer_holiday.JPG";
const uint8_t kPhotoColour[3] = {90, 110, 140};

namespace
{
const char* kApp = "VARNO Kestrova";
}

std::vector<std::string> ShippedLayouts()
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(KESTROVA_SOURCE_DIR "/data/Config/KVT")) {
        std::string ext = e.path().extension().string();
        // Lower-cased so that a file ending in .KVF is found as well.
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (e.is_regular_file() && ext == ".kvf")
            names.push_back(e.path().filename().string());
    }
    // Directory iteration has no defined order; sorting keeps the order of the test parameters
    // stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string LayoutPath(const std::string& name)
{
    return std::string(KESTROVA_SOURCE_DIR "/data/Config/KVT/") + name;
}

// GoogleTest accepts only letters, digits and underscores here, so "A-4.kvf" becomes "A_4_kvf".
// Two files whose names differ only in punctuation would give the same test name, which GoogleTest
// rejects.
std::string ParamName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Edges count as inside, so an empty rectangle works as a point test; slack widens the outer
// rectangle on all four sides.
bool Contains(const RECT& outer, const RECT& inner, int slack)
{
    return inner.left >= outer.left - slack && inner.top >= outer.top - slack &&
           inner.right <= outer.right + slack && inner.bottom <= outer.bottom + slack;
}

// The comparisons are strict: rectangles that merely share an edge, one ending at 100 where the
// other starts at 100, do not meet.
bool Meets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TextRecorder::TextRecorder(SIZE size) : size_(size)
{
    uint8_t* pixels = nullptr;
    // This small surface serves only to measure text; its size has no bearing on the size the
    // recorder reports.
    measure_ = CreateMemorySurface(8, 8, &pixels);
}

// Leaves *out untouched when no clip is set. The clip is just stored: characters outside it are
// recorded all the same.
bool TextRecorder::GetClip(DrawRegion* out) const
{
    if (hasClip_)
        *out = clip_;
    return hasClip_;
}

void TextRecorder::SetClip(const DrawRegion* region)
{
    hasClip_ = region != nullptr;
    if (region != nullptr)
        clip_ = *region;
}

SIZE TextRecorder::MeasureText(const FontSpec& font, const char* text, size_t length)
{
    return measure_->MeasureText(font, text, length);
}

FontMetricsInfo TextRecorder::GetFontMetrics(const FontSpec& font)
{
    return measure_->GetFontMetrics(font);
}

void TextRecorder::DrawText(int32_t x, int32_t y, const FontSpec& font, const char* text,
                            size_t length, COLORREF color)
{
    FontSpec flat = font;
    // Measured unturned, because the switch below does the turning itself.
    flat.escapement = 0;
    const SIZE s = measure_->MeasureText(flat, text, length);
    // The cell from (x, y) turned counter-clockwise by the escapement.
    RECT box{x, y, x + s.cx, y + s.cy};
    // Brings negative angles into 0 to 3599, so -900 is handled as 2700. A cell 10 wide and 20
    // high at (100, 100) with escapement 900 gets the box {100, 90, 120, 100}. Angles other than
    // quarter turns keep the unturned box.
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

int32_t TextRecorder::DrawTextWrapped(const RECT& rect, const FontSpec& font, const char* text,
                                      size_t length, COLORREF color, int align, bool measureOnly)
{
    // Passes true for measureOnly whatever the caller asked, so the measuring surface just returns
    // the height.
    const int32_t h = measure_->DrawTextWrapped(rect, font, text, length, color, align, true);
    // Wrapped text becomes one entry with the whole rectangle as its box, not one entry per
    // character.
    if (!measureOnly)
        glyphs_.push_back(Glyph{std::string(text, length), rect, color});
    return h;
}

// `used` needs one element per recorded glyph. A glyph goes to the first block that claims it, and
// one that sticks out is still returned if its centre is inside, so the caller can test its box.
// The result keeps drawing order, and its pointers hold only while the recorder lives and records
// nothing more.
std::vector<const TextRecorder::Glyph*> TakeGlyphsIn(const TextRecorder& rec, const RECT& block,
                                                     std::vector<bool>* used)
{
    std::vector<const TextRecorder::Glyph*> out;
    for (size_t i = 0; i < rec.Glyphs().size(); ++i) {
        const RECT& b = rec.Glyphs()[i].box;
        const POINT centre{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        if ((*used)[i] || !Contains(block, RECT{centre.x, centre.y, centre.x, centre.y}))
            continue;
        (*used)[i] = true;
        out.push_back(&rec.Glyphs()[i]);
    }
    return out;
}

// Both calls set fileDate, to the same value, since Make gives each file the same modification
// time.
KnownPhotos::KnownPhotos()
{
    normal_ = Make("IMG_0042.JPG", "KESTROVA K1");
    long_ = Make(kLongName, "KESTROVA MIRRORLESS PROFESSIONAL MARK II");
}

PhotoRecord KnownPhotos::Make(const std::string& name, const char* model)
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
    // Differs from the Exif shooting date, so a caption showing the wrong one of the two dates can
    // be told apart.
    const int64_t written = 1641092645; // 2 January 2022
    SetModificationTime(path, written);
    // As a folder walk finds the file: with its last-write time.
    PhotoFileRecord found{}, record{};
    std::snprintf(found.path, sizeof found.path, "%s", path.c_str());
    // Converts Unix seconds to 100-nanosecond ticks counted from 1601; 11644473600 is the number
    // of seconds between 1601 and 1970.
    found.lastWriteTime = FileTime::FromValue((uint64_t(written) + 11644473600ULL) * 10000000ULL);
    PhotoScanSettings settings;
    settings.minimumWidth = settings.minimumHeight = 32;
    EXPECT_EQ(1, ProbePhotoFile(&record, path.c_str(), found, settings));
    PhotoEntry entry;
    PhotoEntryFill fill;
    fill.displayWidth = fill.displayHeight = 80;
    EXPECT_EQ(0, FillPhotoEntry(&entry, record, fill));
    const std::time_t when = written;
    std::tm local{};
    // The expected date is formatted in local time, so its text follows the time zone of the
    // machine running the tests.
    localtime_r(&when, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y.%m.%d %H:%M:%S", &local);
    fileDate = date;
    return MakePhotoRecord(entry);
}

// Built on the first call and then shared by the whole process; a test that needs a different path
// changes its own copy of a record.
KnownPhotos& Photos()
{
    static KnownPhotos photos;
    return photos;
}

bool ReadLayout(const std::string& name, Layout* out)
{
    UtilKVT reader(LayoutPath(name).c_str(), kApp);
    LayoutDefinition* def = nullptr;
    if (reader.Read(&def) != 1 || def == nullptr)
        return false;
    // Copied before the blocks are collected, because they point into out->def.appRecords. Copying
    // a Layout would leave the copy's pointers aimed at the source's records.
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

void ShippedLayoutTest::SetUp()
{
    // Set before EnsureUserFolders, so that cache folders looked up through this variable fall
    // under the test's temporary directory.
    cache_ = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", (dir_.Path() + "cache").c_str());
    ASSERT_TRUE(EnsureUserFolders());
    ASSERT_TRUE(ReadLayout(GetParam(), &layout_)) << GetParam();
}

layouttest::DocPtr ShippedLayoutTest::Open(const PhotoRecord& photo)
{
    // At least one photo is passed even when no picture record has a positive index.
    std::vector<PhotoRecord> photos(size_t(std::max(1, layout_.frames)), photo);
    for (size_t i = 0; i < photos.size(); ++i)
        photos[i].ordinal = photos[i].photoNumber = int(i) + 1;
    UtilLayoutList list(nullptr, nullptr, "");
    UtilDocument* doc = nullptr;
    EXPECT_EQ(0, list.CreateDocumentFromFile(&doc, LayoutPath(GetParam()).c_str(), 0, 0,
                                             photos.data(), int(photos.size()), nullptr));
    return layouttest::DocPtr(doc);
}

// Starts from frame 1's settings, so fields not named here keep their values. The loop relies on
// FS_EXP to FS_FLASH being consecutive. A failed assertion leaves this function only; the calling
// test runs on.
void ShippedLayoutTest::Choose(UtilDocument& doc, int position, int left, int right)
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

RECT ShippedLayoutTest::Paper(UtilObjectPage& page)
{
    RECT extent;
    page.GetPaperExtent(&extent, 0);
    return extent;
}

RECT ShippedLayoutTest::BlockOnPage(const UtilObjectFrame& frame, int type) const
{
    const auto it = layout_.blocks.find({frame.GetPhotoIndex(), type});
    if (it == layout_.blocks.end())
        return RECT{};
    const RECT outer = frame.GetOuter();
    const bool left = type == BLOCK_IL || type == BLOCK_OL;
    // Right-hand blocks are measured from the bottom right corner and left-hand ones from the
    // bottom left. With direction 3 these become the bottom left and top left corners. For
    // example, a left block {0, -30, 200, 0} on a frame {100, 100, 500, 400} normally lands at
    // {100, 370, 300, 400}.
    POINT corner{outer.right, outer.bottom};
    if (layout_.def.direction == 3)
        corner = left ? POINT{outer.left, outer.top} : POINT{outer.left, outer.bottom};
    else if (left)
        corner = POINT{outer.left, outer.bottom};
    const RECT r = it->second->rect;
    return RECT{r.left + corner.x, r.top + corner.y, r.right + corner.x, r.bottom + corner.y};
}

std::vector<RECT> ShippedLayoutTest::PageBlocks() const
{
    std::vector<RECT> out;
    // The file gives these rectangles relative to the page margins, hence the shift.
    for (const LayoutDrawRecord& r : layout_.def.appRecords)
        if (r.kind == LAYOUT_RECORD_PAGEINFO)
            out.push_back(ShiftRect(r.rect, layout_.def.marginLeft, layout_.def.marginTop));
    return out;
}

// Returns null, with a failure recorded, when page 1 is missing, so callers check the result.
// Other failed expectations still return the recorder.
std::unique_ptr<TextRecorder>
ShippedLayoutTest::Print(UtilDocument& doc, LayoutPrintSettings* settings, int number, int count)
{
    UtilObjectPage* page = doc.GetPage(1);
    EXPECT_NE(nullptr, page);
    if (page == nullptr)
        return nullptr;
    const RECT paper = Paper(*page);
    settings->resolution.resolutionX = settings->resolution.resolutionY = 360;
    settings->pageRect = RECT{0, 0, paper.right, paper.bottom};
    auto rec = std::make_unique<TextRecorder>(SIZE{paper.right, paper.bottom});
    // The page is prepared with the finished settings before its strips are counted and printed.
    EXPECT_EQ(0, page->PreparePrint(*settings, 0));
    EXPECT_EQ(1, page->StripCount()) << "every shipped page prints in one strip at 360 dpi";
    EXPECT_EQ(0, page->PrintPage(
                     rec.get(), number, count, *settings, nullptr, [](intptr_t) { return 1; }, 0));
    return rec;
}

// Pass the settings that Print has filled in, since the result depends on their resolution.
RECT ShippedLayoutTest::ToDevice(const UtilDocument& doc, const RECT& r,
                                 const LayoutPrintSettings& s)
{
    RECT out;
    LayoutRectToPrinter(&out, r, doc.PaperInfo(), s.resolution);
    return out;
}

RECT ShippedLayoutTest::InPreview(const UtilDocument& doc, UtilObjectPage& page, const RECT& r,
                                  const RECT& target)
{
    RECT shown;
    EXPECT_EQ(0, page.FitPaperToRect(&shown, target));
    const bool turned = doc.PaperInfo().horizontal != 0;
    // For a turned page the shown rectangle has width and height swapped; swapping them back gives
    // the size to scale to before turning.
    const SIZE unturned = turned ? SIZE{shown.bottom - shown.top, shown.right - shown.left}
                                 : SIZE{shown.right - shown.left, shown.bottom - shown.top};
    const RECT extent = Paper(page);
    RECT p;
    ScaleRectToPreview(&p, r, SIZE{extent.right, extent.bottom}, unturned);
    // A point (x, y) moves to (y, width - x). With an unturned width of 200, {10, 20, 60, 40}
    // becomes {20, 140, 40, 190}; left and right trade places so that top stays above bottom.
    if (turned) // the page is shown turned a quarter to the left
        p = RECT{p.top, unturned.cx - p.right, p.bottom, unturned.cx - p.left};
    return ShiftRect(p, shown.left, shown.top);
}

} // namespace shipped
