// The layout document: counting and checking the layout's frames, the paper, the settings,
// the caption blocks, the frame records and the pages, and the rearranging of photos.
#include "layout/UtilDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/Result.h"
#include "common/Strings.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectGroup.h"
#include "layout/UtilObjectImage.h"
#include "layout/UtilObjectLine.h"
#include "layout/UtilObjectPage.h"
#include "layout/UtilObjectString.h"

namespace
{
// One row per paper type, in layout units. A height of 0 tells GetPaperSize to put the layout's
// roll length in its place.
struct PaperSizeRow {
    int type;
    int width;
    int height; // 0: roll paper
};
const PaperSizeRow kPaperSizes[] = {
    {1, 1417, 2098},  {2, 1488, 2098},  {3, 1610, 2330},  {4, 2976, 4209},  {5, 4209, 5953},
    {6, 4663, 6846},  {7, 1261, 0},     {8, 1417, 0},     {9, 2976, 0},     {10, 4663, 0},
    {11, 1800, 0},    {12, 1440, 0},    {13, 2976, 8419}, {14, 3060, 3960}, {15, 1800, 2880},
    {16, 1800, 2522}, {17, 1417, 2125}, {18, 1260, 1800}, {19, 1440, 2160}, {20, 2880, 3600},
    {21, 3960, 5040}, {22, 3960, 6120},
};

// Looks a layout code up in a small table; the first match wins and a code not listed gives
// `otherwise`. The tables below list {-1, -1} where "none" must survive, since -1 would otherwise
// fall to the default 0.
int MapCode(int code, std::initializer_list<std::pair<int, int>> table, int otherwise)
{
    for (const auto& [from, to] : table)
        if (code == from)
            return to;
    return otherwise;
}

// Sums of layout numbers are made in 64 bits and held to the 32-bit range.
int32_t Shifted(int32_t v, int32_t by)
{
    // The 64-bit sum cannot overflow, so INT32_MAX shifted by 10 stays INT32_MAX instead of
    // wrapping to a negative edge.
    const int64_t sum = int64_t(v) + by;
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Moves the rectangle without resizing it, which is why the right and bottom edges also take the
// left and top margins. With margins 36 and 42, {10, 20, 110, 220} becomes {46, 62, 146, 262},
// still 100 by 200.
RECT AddMargins(const RECT& r, const LayoutPaperInfo& p)
{
    return RECT{Shifted(r.left, p.marginLeft), Shifted(r.top, p.marginTop),
                Shifted(r.right, p.marginLeft), Shifted(r.bottom, p.marginTop)};
}
} // namespace

SIZE GetPaperSize(int paperType, int rollLength)
{
    // Type 7 with a roll length of 2000 gives 1261 x 2000; type 4 ignores the roll length and
    // gives 2976 x 4209.
    for (const PaperSizeRow& row : kPaperSizes)
        if (row.type == paperType)
            return SIZE{row.width, row.height == 0 ? rollLength : row.height};
    return SIZE{0, 0};
}

// Turns the layout's option codes into the small numbers PageSettings documents. Starting from a
// fresh PageSettings leaves fields without a source here, such as numberTemplate, at their
// defaults.
void ConvertPageSettings(PageSettings* out, const LayoutDefinition& d)
{
    *out = PageSettings();
    out->titleMode = MapCode(d.pageTitleVal, {{26, 0}, {27, 1}, {28, 2}, {-1, -1}}, 0);
    out->titlePictureKind = MapCode(d.pageTitleImageVal, {{29, 0}, {30, 1}, {-1, -1}}, 0);
    CopyString(out->titlePicture, sizeof(out->titlePicture), d.pageTitleCustom);
    CopyString(out->titleText, sizeof(out->titleText), d.pageText);
    out->numberStyle = MapCode(d.pageNumVal, {{31, 0}, {32, 1}, {33, 2}, {34, 3}, {-1, -1}}, 0);
    out->rollMarginFlag = d.rollMarginSet == 1 ? 1 : 0;
    // The roll margins are texts of the layout; their numbers are held to the paper's bounds.
    out->rollMarginBefore =
        std::clamp(ParseLayoutNumber(d.rollMarginPre), -kMaxLayoutExtent, kMaxLayoutExtent);
    out->rollMarginAfter =
        std::clamp(ParseLayoutNumber(d.rollMarginFollowing), -kMaxLayoutExtent, kMaxLayoutExtent);
    out->rollCutGuide = MapCode(d.rollPageCutGuide, {{15, 0}, {16, 1}, {17, 2}, {-1, -1}}, 0);
}

// Fills the settings that all frames start with; FS_TRIM_TURN has no source here and stays 0.
void ConvertFrameSettings(FrameSettings* out, const LayoutDefinition& d)
{
    *out = FrameSettings();
    const int* o = d.frameOptions;
    int* v = out->v;
    v[FS_TRIM] = o[OPT_CUT_TRIM];
    // The sense is reversed: the layout stores whether panorama trimming is on, the setting
    // whether it is off.
    v[FS_PANO_OFF] = o[OPT_CUT_TRIM_PANO] == 0 ? 1 : 0;
    v[FS_PRINT_SIZE] = MapCode(o[OPT_CUT_PRINT_SIZE], {{11, 0}, {12, 1}, {14, 2}}, 0);
    v[FS_CUT_GUIDE] = MapCode(o[OPT_CUT_GUIDE], {{-1, -1}, {15, 0}, {16, 1}}, 0);
    v[FS_CAPTION_POS] = MapCode(o[OPT_PHOTO_INFO], {{-1, -1}, {13, 1}, {14, 0}}, 0);
    v[FS_LEFT] = MapCode(o[OPT_LEFT], {{18, 0}, {19, 1}, {20, 2}, {-1, -1}}, 0);
    v[FS_NUM_ORDER] = MapCode(o[OPT_LEFT_NUM_ORDER], {{21, 0}, {22, 1}}, 0);
    v[FS_TITLE_AUTO] = o[OPT_LEFT_TITLE_AUTO];
    v[FS_RIGHT] = MapCode(o[OPT_RIGHT], {{23, 0}, {24, 1}, {25, 2}, {-1, -1}}, 0);
    // Copies five neighbouring options, FS_EXP to FS_FLASH, by offset, so both enumerations must
    // keep these entries consecutive and in the same order.
    for (int i = 0; i < 5; ++i)
        v[FS_EXP + i] = o[OPT_RIGHT_EXP + i];
}

UtilDocument::UtilDocument() = default;

UtilDocument::~UtilDocument()
{
    Destroy();
}

// The pages go first because their frames were built with pointers into the vectors cleared after
// them. The layout definition, the paper and the counts stay as they were.
void UtilDocument::Destroy()
{
    root_.reset();
    frameRecords_.clear();
    photos_.clear();
    frameSettings_.clear();
    photoInfo_.clear();
}

// Builds the whole document in a fixed order: the counts size the settings and caption tables, the
// paper gives the margins and resolution used in converting records, and the frame records must
// stand before pages point to them. A failing step returns its code at once and leaves what was
// built so far in place.
int UtilDocument::Create(const LayoutDefinition& def, const PhotoRecord* photos, int count,
                         const DocumentResources* resources)
{
    // Replacing the root drops the pages of an earlier Create before photos_, which their frames
    // were given pointers into, is refilled.
    root_.reset(new (std::nothrow) UtilObjectGroup());
    if (!root_)
        return ERR_NOMEMORY;
    photos_.clear();
    if (photos != nullptr && count > 0)
        photos_.assign(photos, photos + count);
    // Incoming records are all taken as real photos; blanks come into the list through
    // InsertBlank.
    for (PhotoRecord& p : photos_)
        p.blankFrame = 0;
    def_ = def;
    // With null resources the ones already held stay in use.
    if (resources != nullptr)
        resources_ = *resources;
    int rc = CountLayoutFrames();
    if (rc != 0)
        return rc;
    if ((rc = SetPaper()) != 0)
        return rc;
    ConvertPageSettings(&pageSettings_, def_);
    ReadPageInfo();
    if (frameCount_ > 0) {
        FrameSettings fs;
        ConvertFrameSettings(&fs, def_);
        frameSettings_.assign(static_cast<size_t>(frameCount_), fs);
        if ((rc = ReadPhotoInfo()) != 0)
            return rc;
    }
    if ((rc = BuildFrames()) != 0)
        return rc;
    // This reads frameRecords_, so it must follow BuildFrames, and it comes before BuildPages so
    // that page objects, which receive a pointer to paper_, find the flag set.
    paper_.openLength = HasOpenLengthFrame();
    if ((rc = BuildPages()) != 0)
        return rc;
    // Each page starts from the full paper rectangle and may change it; a page whose extent ends
    // up less than one unit high fails the whole Create.
    for (int n = 1; n <= GetPageCount(); ++n) {
        RECT extent = paper_.paperRect;
        GetPage(n)->GetPaperExtent(&extent, 0);
        if (extent.bottom - extent.top < 1)
            return ERR_EMPTYPAGE;
    }
    return 0;
}

// Counts the picture and clip records and checks their photo numbers. frameCount_ counts the
// records that take a photo, photosPerPage_ the distinct photos they use, so photos 1, 2, 2, 3
// give 4 frames but 3 photos per page.
int UtilDocument::CountLayoutFrames()
{
    if (def_.pageRecords.size() + def_.appRecords.size() > 1000)
        return ERR_BADFILE;
    pictureCount_ = clipCount_ = frameCount_ = 0;
    std::vector<bool> used(1000, false);
    auto count = [&](const LayoutDrawRecord& r) {
        if (r.kind != LAYOUT_RECORD_PICTURE && r.kind != LAYOUT_RECORD_PICTURE_CLIP)
            return true;
        if (r.kind == LAYOUT_RECORD_PICTURE)
            ++pictureCount_;
        else
            ++clipCount_;
        // The number indexes `used`, which has 1000 entries, so it must lie within 0 to 999. Photo
        // 0 marks a fixed picture that takes no photo from the list.
        if (r.photo < 0 || r.photo > 999)
            return false;
        if (r.photo > 0) {
            ++frameCount_;
            used[static_cast<size_t>(r.photo)] = true;
        }
        return true;
    };
    for (const auto& r : def_.pageRecords)
        if (!count(r))
            return ERR_BADFILE;
    for (const auto& r : def_.appRecords)
        if (!count(r))
            return ERR_BADFILE;
    photosPerPage_ = 0;
    // Measures the unbroken run 1, 2, 3... of used photo numbers; the bound keeps the index inside
    // `used`.
    while (photosPerPage_ + 1 < 1000 && used[static_cast<size_t>(photosPerPage_ + 1)])
        ++photosPerPage_;
    // A number beyond the run means a gap: photos 1 and 3 give a run of 1, then 3 is found and the
    // layout is refused. Later code can so rely on photo numbers 1 to photosPerPage_ all being in
    // use.
    for (int i = photosPerPage_ + 1; i < 1000; ++i)
        if (used[static_cast<size_t>(i)])
            return ERR_BADFILE;
    return 0;
}

// Must run after CountLayoutFrames, whose frameCount_ it copies, and before the records are
// converted, since AddMargins and MakeFont read paper_.
int UtilDocument::SetPaper()
{
    paper_ = LayoutPaperInfo();
    paper_.horizontal = def_.direction == 3 ? 1 : 0;
    paper_.marginLeft = def_.marginLeft;
    paper_.marginTop = def_.marginTop;
    paper_.marginRight = def_.marginRight;
    paper_.marginBottom = def_.marginBottom;
    paper_.unitsPerInch = def_.unitsPerInch;
    const SIZE size = GetPaperSize(def_.paperType, def_.rollLength);
    // GetPaperSize answers an unknown type with zero width, which ends here as a bad file.
    if (size.cx <= 0)
        return ERR_BADFILE;
    paper_.paperRect = RECT{0, 0, size.cx, size.cy};
    const int l = def_.marginLeft, t = def_.marginTop, r = def_.marginRight, b = def_.marginBottom;
    // The borderless and overhang flags need an exact match of all four margins; one differing
    // margin leaves the flag unset.
    if (IsRollPaper(def_.paperType)) {
        paper_.sheetOrRoll = 2;
        paper_.rollBorderless = l == -36 && t == -36 && r == -36 && b == -36;
    } else {
        paper_.sheetOrRoll = 1;
        paper_.sheetOverhang = (l == -36 && t == -42 && r == -36 && b == -72) ||
                               (l == -50 && t == -42 && r == -50 && b == -72);
    }
    paper_.rollLength = def_.rollLength;
    paper_.photoFrameCount = frameCount_;
    return 0;
}

// Known font words are matched exactly, case included, and override the default face. Other words,
// the empty one too, get the default of the resources, or FixedSys when that is empty.
void UtilDocument::MapFontName(char* face, size_t size, const char* word) const
{
    const char* f = resources_.defaultFace[0] != '\0' ? resources_.defaultFace : "FixedSys";
    if (std::strcmp(word, "Courier") == 0)
        f = "Courier New";
    else if (std::strcmp(word, "Gothic") == 0)
        f = "ＭＳ Ｐゴシック";
    else if (std::strcmp(word, "Mincho") == 0)
        f = "ＭＳ Ｐ明朝";
    else if (std::strcmp(word, "Helvetica") == 0)
        f = "Arial";
    else if (std::strcmp(word, "Roman") == 0)
        f = "Times New Roman";
    CopyString(face, size, f);
}

void UtilDocument::MakeFont(DrawFont* font, const char* word, int align, int points,
                            const uint8_t color[3]) const
{
    *font = DrawFont();
    MapFontName(font->face, sizeof(font->face), word);
    // There are 72 points to an inch, so 10 points at 300 units per inch give 3000 / 72 = 41, the
    // fraction dropped. The product is made in 64 bits so that a large size from the layout cannot
    // overflow before the division.
    font->height = static_cast<int32_t>(int64_t(points) * paper_.unitsPerInch / 72);
    font->style = DRAWFONT_NORMAL;
    font->alignAlong = align == 1 ? 2 : 0;
    font->alignAcross = 0;
    std::memcpy(font->color, color, 3);
    font->vertical = 0;
}

void UtilDocument::ConvertTextStyle(LayoutTextStyle* style, const LayoutDrawRecord& r) const
{
    *style = LayoutTextStyle();
    MakeFont(&style->font, r.font, r.align, r.size, r.color);
    // Quarter turns 0 to 3 become 0, 90, 180 or 270 degrees; codes outside that range leave the
    // text unturned.
    style->rotation = (r.rotation >= 0 && r.rotation <= 3) ? r.rotation * 90 : 0;
    style->shadowX = r.shadowX;
    style->shadowY = r.shadowY;
    std::memcpy(style->shadowColor, r.shadowColor, 3);
    std::memcpy(style->extraColor, r.extraColor, 3);
    style->extraValue = r.extra;
}

// Both blocks are reset first, so a layout without such records leaves them at their defaults. If
// several records name the same block, the last one stands.
void UtilDocument::ReadPageInfo()
{
    titleBlock_ = PageInfoBlock();
    numberBlock_ = PageInfoBlock();
    for (const auto& r : def_.appRecords) {
        if (r.kind != LAYOUT_RECORD_PAGEINFO)
            continue;
        // Type 8 is the title; records of other types all go to the page number block.
        PageInfoBlock& b = r.type == 8 ? titleBlock_ : numberBlock_;
        b.rect = AddMargins(r.rect, paper_);
        ConvertTextStyle(&b.style, r);
    }
}

// Fills a flat table with four caption slots per photo number. Photo numbers start at 1, so the
// table has one row more than there are frames and row 0 stays at its defaults.
int UtilDocument::ReadPhotoInfo()
{
    photoInfo_.assign(static_cast<size_t>(frameCount_ + 1) * 4, PhotoInfoBlock());
    for (const auto& r : def_.appRecords) {
        if (r.kind != LAYOUT_RECORD_PHOTOINFO)
            continue;
        // Keeps the index inside the table, which ends with row frameCount_.
        if (r.photo < 1 || r.photo > frameCount_)
            return ERR_BADFILE;
        // Photo 2 with type 7 gets slot 2 and lands at 2 * 4 + 2 = 10. BuildPages hands a frame
        // the address of its photo's first slot.
        const int slot = MapCode(r.type, {{6, 0}, {4, 1}, {7, 2}, {5, 3}}, 0);
        PhotoInfoBlock& b = photoInfo_[static_cast<size_t>(r.photo) * 4 + slot];
        b.photo = r.photo;
        b.rect = r.rect;
        ConvertTextStyle(&b.style, r);
    }
    return 0;
}

// Turns a layout record into the form the page objects use, with margins added and turns in
// degrees. The result is reset first, so BuildFrames can reuse one record for all its calls.
void UtilDocument::ConvertDrawPicture(LayoutFrameRecord* out, const LayoutDrawRecord& r,
                                      int index) const
{
    *out = LayoutFrameRecord();
    CopyString(out->path, sizeof(out->path), r.path);
    out->photo = r.photo;
    out->verticalOpen = r.verticalOpen;
    out->horizontalOpen = r.horizontalOpen;
    out->rect = AddMargins(r.rect, paper_);
    // A bottom of 0 on an open-length record stands for no fixed end, but AddMargins has already
    // moved it. With top 100 and a top margin of 42 the edges would be 142 and 42, an inverted
    // rectangle; setting the bottom to 142 makes it zero high.
    if (r.rect.bottom == 0 && (r.verticalOpen || r.horizontalOpen))
        out->rect.bottom = out->rect.top;
    // Codes beyond the table turn nothing.
    out->rotation = (r.rotation >= 0 && r.rotation <= 3) ? r.rotation * 90 : 0;
    // Code 4 is outside the quarter turns, so it gives rotation 0 and sets this flag instead.
    out->autoTurn = r.rotation == 4 ? 1 : 0;
    out->fit = r.fit;
    out->spare = r.spare;
    out->sourceIndex = index;
    // The record's clip is relative to the frame's top left corner. The margins are already in
    // out->rect, so they must not be added to the clip again.
    if (r.kind == LAYOUT_RECORD_PICTURE_CLIP) {
        out->clipFlag = 1;
        out->clip = RECT{out->rect.left + r.clip.left, out->rect.top + r.clip.top,
                         out->rect.left + r.clip.right, out->rect.top + r.clip.bottom};
        out->sourceIndex = 0;
    }
}

// Lays frameRecords_ out in three runs that BuildPages walks by ordinal: photo frames sorted by
// photo number, then the fixed pictures in layout order, then the clip frames of appRecords.
// Changing this order means changing the index sums in BuildPages too.
int UtilDocument::BuildFrames()
{
    frameRecords_.clear();
    std::vector<std::pair<int, int>> photoFrames; // photo index, record index
    for (size_t i = 0; i < def_.pageRecords.size(); ++i) {
        const auto& r = def_.pageRecords[i];
        if (r.kind == LAYOUT_RECORD_PICTURE && r.photo > 0)
            photoFrames.emplace_back(r.photo, static_cast<int>(i));
    }
    // A stable sort keeps records that share a photo number in their layout order. The record
    // index travels along, so sourceIndex still names the original record after sorting.
    std::stable_sort(photoFrames.begin(), photoFrames.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    LayoutFrameRecord fr;
    for (const auto& [photo, index] : photoFrames) {
        ConvertDrawPicture(&fr, def_.pageRecords[static_cast<size_t>(index)], index);
        frameRecords_.push_back(fr);
    }
    // Marks where the fixed pictures begin.
    photoFrameRecords_ = static_cast<int>(photoFrames.size());
    for (size_t i = 0; i < def_.pageRecords.size(); ++i) {
        const auto& r = def_.pageRecords[i];
        if (r.kind == LAYOUT_RECORD_PICTURE && r.photo == 0) {
            ConvertDrawPicture(&fr, r, static_cast<int>(i));
            frameRecords_.push_back(fr);
        }
    }
    for (const auto& r : def_.appRecords) {
        if (r.kind == LAYOUT_RECORD_PICTURE_CLIP) {
            ConvertDrawPicture(&fr, r, 0);
            frameRecords_.push_back(fr);
        }
    }
    return 0;
}

// Deals the photos out over the pages and makes the objects of each page from the layout records.
// It appends to root_, so ClearPages must run first when pages exist. The frames are given
// pointers into photos_, photoInfo_ and frameRecords_, so pages have to be rebuilt after photos_
// changes.
int UtilDocument::BuildPages()
{
    const int count = static_cast<int>(photos_.size());
    int pages = 1;
    // Rounds up: 10 photos at 4 per page make (10 + 3) / 4 = 3 pages. No photos give no pages,
    // while a layout without photo frames gives one page whatever the photos.
    if (frameCount_ > 0)
        pages = photosPerPage_ > 0 ? (count + photosPerPage_ - 1) / photosPerPage_ : 0;
    for (int p = 1; p <= pages; ++p) {
        const int first = (p - 1) * photosPerPage_;
        // Held by a unique_ptr until it is finished, so the early return on a bad record below
        // frees the half-built page.
        auto page = std::make_unique<UtilObjectPage>(p, pageSettings_, &paper_, titleBlock_,
                                                     numberBlock_, &resources_);
        int frameOrdinal = 0;
        int fixedOrdinal = 0;
        auto makeFrame = [&](const LayoutFrameRecord* fr, int settingsIndex,
                             int photoIndex) -> UtilObjectFrame* {
            // photoIndex counts from 1 within the page. The callers must first check that it falls
            // inside photos_: photo 2 of page 3, at 4 per page, is index 8 + 2 - 1 = 9.
            PhotoRecord* photo = &photos_[static_cast<size_t>(first + photoIndex - 1)];
            const PhotoInfoBlock* blocks = &photoInfo_[static_cast<size_t>(photoIndex) * 4];
            if (photo->blankFrame)
                return new UtilObjectFrameBlank(fr, &paper_, &resources_);
            // The remainder keeps the settings index inside frameSettings_, which has frameCount_
            // entries.
            return new UtilObjectFrame(
                photo, fr, frameSettings_[static_cast<size_t>(settingsIndex % frameCount_)], blocks,
                &paper_, &resources_, mode_);
        };
        for (size_t i = 0; i < def_.pageRecords.size(); ++i) {
            const LayoutDrawRecord& r = def_.pageRecords[i];
            if (r.kind == LAYOUT_RECORD_PICTURE && r.photo > 0) {
                // Advanced before the check below can skip the record, so the ordinal stays in
                // step with the layout's photo records.
                const int j = frameOrdinal++;
                const LayoutFrameRecord* fr = &frameRecords_[static_cast<size_t>(j)];
                // Leaves out frames of a last page that is not full: with 10 photos at 4 per page,
                // page 3 starts at 8, and photo 3 would be index 10.
                if (first + fr->photo - 1 >= count || first + r.photo - 1 >= count)
                    continue;
                UtilObjectFrame* frame = makeFrame(fr, j, fr->photo);
                page->AppendChild(frame);
                page->AddListedFrame(fr->sourceIndex, frame);
            } else if (r.kind == LAYOUT_RECORD_PICTURE) {
                const LayoutFrameRecord* fr =
                    &frameRecords_[static_cast<size_t>(photoFrameRecords_ + fixedOrdinal++)];
                page->AppendChild(new UtilObjectImage(fr->path, fr, &paper_, &resources_));
            } else if (r.kind == LAYOUT_RECORD_STRINGS) {
                StringObjectRecord sr;
                CopyString(sr.path, sizeof(sr.path), r.path);
                sr.photo = r.photo;
                CopyString(sr.text, sizeof(sr.text), r.text);
                sr.rect = AddMargins(r.rect, paper_);
                // The style is changed on a copy so that def_ keeps the record as read, ready for
                // the next rebuild. Strings of this kind ignore the record's own alignment, size
                // and shadow offsets.
                LayoutDrawRecord styleRecord = r;
                styleRecord.align = 0;
                styleRecord.size = r.large ? 10 : 8;
                styleRecord.shadowX = styleRecord.shadowY = 0;
                ConvertTextStyle(&sr.style, styleRecord);
                sr.style.rotation = (r.rotation >= 1 && r.rotation <= 3) ? r.rotation * 90 : 0;
                // A string tied to a photo takes the path from that photo rather than from the
                // record, and is left out when the page has no such photo. A blank gives it the
                // number -1.
                if (r.photo > 0) {
                    const int pos = first + r.photo - 1;
                    if (pos >= count)
                        continue;
                    const PhotoRecord& ph = photos_[static_cast<size_t>(pos)];
                    CopyString(sr.path, sizeof(sr.path), ph.path);
                    sr.photoNumber = ph.blankFrame ? -1 : ph.photoNumber;
                }
                page->AppendChild(new UtilObjectString(sr, &paper_, &resources_));
            } else if (r.kind == LAYOUT_RECORD_LINE) {
                LineRecord lr;
                lr.x1 = r.x1 + paper_.marginLeft;
                lr.x2 = r.x2 + paper_.marginLeft;
                lr.y1 = r.y1 + paper_.marginTop;
                lr.y2 = r.y2 + paper_.marginTop;
                lr.width = r.width;
                std::memcpy(lr.color, r.color, 3);
                page->AppendChild(new UtilObjectLine(lr, &paper_));
            } else {
                // Page records of other kinds, clip frames among them, fail the build; clip frames
                // are taken from appRecords below.
                return ERR_BADFILE;
            }
        }
        // Each clip frame keeps the geometry of its own record.
        int clipOrdinal = 0;
        // Clip frames take their settings from the entries after those of the photo frames.
        int settingsOrdinal = photoFrameRecords_;
        for (const LayoutDrawRecord& r : def_.appRecords) {
            if (r.kind != LAYOUT_RECORD_PICTURE_CLIP)
                continue;
            const LayoutFrameRecord* fr = &frameRecords_[static_cast<size_t>(
                photoFrameRecords_ + (pictureCount_ - photoFrameRecords_) + clipOrdinal++)];
            if (r.photo <= 0 || first + r.photo - 1 >= count)
                continue;
            page->AppendChild(makeFrame(fr, settingsOrdinal++, r.photo));
        }
        // Laid out once all its children are on it; release() then hands the finished page over to
        // root_.
        page->Relayout();
        root_->AppendChild(page.release());
    }
    return 0;
}

// Empties the root but keeps it, so that BuildPages can append again with page numbers starting at
// 1.
void UtilDocument::ClearPages()
{
    if (root_)
        root_->DeleteChildren();
}

// Returns 1 on success, like GetLayoutHeader and unlike the setters, which return 0.
int UtilDocument::GetLayoutCapabilities(LayoutCapabilities* out) const
{
    std::memcpy(out->v, def_.capabilities, sizeof(out->v));
    return 1;
}

// The copies are sized by the destination fields, so the arrays in def_ must be at least as long
// as those of LayoutHeader.
int UtilDocument::GetLayoutHeader(LayoutHeader* out) const
{
    LayoutHeader& h = *out;
    h.revisionMajor = def_.revisionMajor;
    h.revisionMinor = def_.revisionMinor;
    std::memcpy(h.author, def_.author, sizeof(h.author));
    std::memcpy(h.rights, def_.rights, sizeof(h.rights));
    h.copyFlag = def_.copyFlag;
    h.changeFlag = def_.changeFlag;
    std::memcpy(h.keyword, def_.keyword, sizeof(h.keyword));
    std::memcpy(h.title, def_.title, sizeof(h.title));
    std::memcpy(h.comment, def_.comment, sizeof(h.comment));
    h.direction = def_.direction;
    std::memcpy(h.soundPath, def_.soundPath, sizeof(h.soundPath));
    h.capacity = def_.capacity;
    std::memcpy(h.thumbnailPath, def_.thumbnailPath, sizeof(h.thumbnailPath));
    std::memcpy(h.paperName, def_.paperName, sizeof(h.paperName));
    h.paperType = def_.paperType;
    h.marginLeft = def_.marginLeft;
    h.marginTop = def_.marginTop;
    h.marginRight = def_.marginRight;
    h.marginBottom = def_.marginBottom;
    h.rollLength = def_.rollLength;
    std::memcpy(h.application, def_.application, sizeof(h.application));
    return 1;
}

// Pages count from 1. The cast holds because BuildPages appends nothing but pages to root_.
UtilObjectPage* UtilDocument::GetPage(int n) const
{
    if (!root_ || n < 1)
        return nullptr;
    return static_cast<UtilObjectPage*>(root_->GetChild(n));
}

UtilObjectFrame* UtilDocument::GetPhotoFrame(int n, int k) const
{
    UtilObjectPage* page = GetPage(n);
    return page ? page->GetFrame(k) : nullptr;
}

int UtilDocument::GetPageCount() const
{
    return root_ ? root_->CountChildren() : 0;
}

int UtilDocument::GetFrameRects(FrameRectInfo* out, int n, const RECT& preview,
                                const RECT& visible) const
{
    UtilObjectPage* page = GetPage(n);
    return page ? page->GetFrameRects(out, preview, visible) : ERR_UNSUPPORTED;
}

// k counts from 1 and means that frame on all pages; 0 means all frames. The settings go both into
// frameSettings_, from which a later rebuild takes them, and into the frames already standing.
int UtilDocument::SetFrameSettings(const FrameSettings& settings, int k)
{
    if (k < 0 || k > frameCount_)
        return ERR_UNSUPPORTED;
    for (int i = 0; i < frameCount_; ++i)
        if (k == 0 || i == k - 1)
            frameSettings_[static_cast<size_t>(i)] = settings;
    for (int n = 1; n <= GetPageCount(); ++n) {
        UtilObjectPage* page = GetPage(n);
        for (int i = 1; i <= page->CountFrames(); ++i)
            if (k == 0 || i == k)
                page->GetFrame(i)->SetFrameSettings(settings);
    }
    return 0;
}

int UtilDocument::GetFrameSettings(FrameSettings* out, int k) const
{
    // Unlike in SetFrameSettings, 0 is refused here, as there is no single answer for all frames.
    if (k < 1 || k > frameCount_)
        return ERR_UNSUPPORTED;
    *out = frameSettings_[static_cast<size_t>(k - 1)];
    return 0;
}

// Kept in pageSettings_ as well, so pages made by a later rebuild get the same settings.
int UtilDocument::SetPageSettings(const PageSettings& settings)
{
    pageSettings_ = settings;
    for (int n = 1; n <= GetPageCount(); ++n)
        GetPage(n)->SetPageSettings(settings);
    return 0;
}

int UtilDocument::GetPageSettings(PageSettings* out) const
{
    *out = pageSettings_;
    return 0;
}

int UtilDocument::HasPrintMatchingPhoto() const
{
    for (int n = 1; n <= GetPageCount(); ++n)
        if (GetPage(n)->HasPrintMatchingFrame())
            return 1;
    return 0;
}

int UtilDocument::HasOpenLengthFrame() const
{
    for (const auto& fr : frameRecords_)
        if (fr.verticalOpen || fr.horizontalOpen)
            return 1;
    return 0;
}

// Gives the zero-based place of the first record with this photo number among the page records
// that take a photo, or -1. Fixed pictures, with photo 0, are not counted.
int UtilDocument::FindFrameByPhotoNumber(int photo) const
{
    int ordinal = 0;
    for (const auto& r : def_.pageRecords) {
        if ((r.kind == LAYOUT_RECORD_PICTURE || r.kind == LAYOUT_RECORD_PICTURE_CLIP) &&
            r.photo > 0) {
            if (r.photo == photo)
                return ordinal;
            ++ordinal;
        }
    }
    return -1;
}

// The numbers run from 1 without a gap, so more frames than photos per page means that some photo
// is used more than once, as in 1, 2, 2. The swapping, inserting and removing below is then
// refused.
int UtilDocument::IsPhotoOrderFixed() const
{
    return frameCount_ > photosPerPage_ ? 1 : 0;
}

// Turns page n and photo number k into an index of photos_. The callers first rule out a fixed
// order, so frameCount_ equals photosPerPage_ and the page offset matches BuildPages. With photos
// numbered 1 to 4 in order, photo 3 of page 2 is 2 + 4 = 6.
int UtilDocument::PhotoPosition(int n, int k) const
{
    return FindFrameByPhotoNumber(k) + (n - 1) * frameCount_;
}

// The two places may lie on different pages. Both are checked before anything moves, so a refused
// swap leaves list and pages alone.
int UtilDocument::SwapPhotos(int page, int frame, int otherPage, int otherFrame)
{
    if (IsPhotoOrderFixed())
        return ERR_UNSUPPORTED;
    const int a = PhotoPosition(page, frame), b = PhotoPosition(otherPage, otherFrame);
    const int size = static_cast<int>(photos_.size());
    if (a < 0 || b < 0 || a >= size || b >= size)
        return ERR_UNSUPPORTED;
    std::swap(photos_[static_cast<size_t>(a)], photos_[static_cast<size_t>(b)]);
    ClearPages();
    return BuildPages();
}

// Puts an empty place into the photo list, moving the photos from there on back by one. That can
// add a page: 8 photos at 4 per page fill two, and the ninth entry opens a third.
int UtilDocument::InsertBlank(int n, int k)
{
    if (IsPhotoOrderFixed())
        return ERR_UNSUPPORTED;
    const int pos = PhotoPosition(n, k);
    if (pos < 0)
        return ERR_UNSUPPORTED;
    PhotoRecord blank{};
    blank.blankFrame = 1;
    // A place past the end is held to the end, so the blank is appended.
    const size_t at = std::min(static_cast<size_t>(pos), photos_.size());
    photos_.insert(photos_.begin() + static_cast<std::ptrdiff_t>(at), blank);
    ClearPages();
    return BuildPages();
}

// Takes an entry out, a blank as well as a photo, and the later ones move up. A place outside the
// list removes nothing, but the pages are rebuilt all the same.
int UtilDocument::RemovePhoto(int n, int k)
{
    if (IsPhotoOrderFixed())
        return ERR_UNSUPPORTED;
    const int pos = PhotoPosition(n, k);
    if (!photos_.empty() && pos >= 0 && pos < static_cast<int>(photos_.size()))
        photos_.erase(photos_.begin() + pos);
    ClearPages();
    return BuildPages();
}

int UtilDocument::CountBlankFrames(int n) const
{
    UtilObjectPage* page = GetPage(n);
    return page ? page->CountBlankFrames() : ERR_UNSUPPORTED;
}

// Remembered in mode_ too, because BuildPages passes it to the photo frames it makes after a
// rearrangement.
int UtilDocument::SetMode(int mode)
{
    mode_ = mode;
    for (int n = 1; n <= GetPageCount(); ++n) {
        UtilObjectPage* page = GetPage(n);
        for (int i = 1; i <= page->CountFrames(); ++i)
            page->GetFrame(i)->SetDisplayMode(mode);
    }
    return 0;
}
