// The page: page titles and numbers, preview rendering, the roll-paper extent and strips, and
// the per-strip print road (direct or through a canvas).
#include "layout/UtilObjectPage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "common/DrawHelpers.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "imaging/ImageRotateToFile.h"
#include "layout/PrintTemporaries.h"
#include "layout/UtilObjectFrame.h"
#include "platform/CodePage.h"
#include "platform/UserFolders.h"

namespace
{
// Lays out one page, renders its preview and prints it strip by strip. PreparePrint fixes the
// mode, the strip count and whether an object has a mask; PrintPage is then called once for each
// strip and advances the strip counter itself. The first strip prepares the objects, or takes what
// PrepareAhead made on another thread, and the last strip or an error ends them. Pages with a mask
// are composed on a canvas of fixed resolution and stretched to the printer, others draw straight
// to it. The thread working ahead shares the objects with the page, so it is joined before they
// are changed or ended.
int32_t ResolutionY(const PrinterResolution& r)
{
    return r.resolutionOverride != 0 ? r.resolutionOverride : r.resolutionY;
}
int32_t ResolutionX(const PrinterResolution& r)
{
    return r.resolutionOverride != 0 ? r.resolutionOverride : r.resolutionX;
}
// Rectangles that do not meet give a result whose right is not beyond its left, or whose bottom is
// not beyond its top. RenderPreview tests for that before it uses the shown part.
RECT Intersect(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}
// What lies beside a page in its preview: not paper, so that white margins read as the page's
// own and a borderless page's photo visibly reaches the paper's edges.
constexpr COLORREF kBesideThePage = MakeColorRef(208, 214, 224);

// Fills the part of `area` that `page` leaves free.
void FillBesideThePage(DrawTarget* dc, const RECT& area, const RECT& page)
{
    const DrawRegion beside = CombineRegions(MakeRectRegion(area), MakeRectRegion(page), RGN_DIFF);
    for (const RECT& r : beside.rects)
        dc->FillRect(r, kBesideThePage);
}
// Multiplies in 64 bits so that large coordinates do not overflow, and drops the fraction:
// Scale(100, 3, 7) is 42. A zero `from` gives 0 instead of a division by zero.
int32_t Scale(int32_t v, int32_t to, int32_t from)
{
    return from == 0 ? 0 : static_cast<int32_t>(int64_t(v) * to / from);
}
} // namespace

namespace
{
// Decides whether a preparation made ahead can be reused. A setting that changes what PrintPrepare
// makes has to be compared here too, or a page would take pictures prepared for another value of
// it.
bool SameSettings(const LayoutPrintSettings& x, const LayoutPrintSettings& y)
{
    const PrinterResolution& a = x.resolution;
    const PrinterResolution& b = y.resolution;
    const RECT& p = x.pageRect;
    const RECT& q = y.pageRect;
    return a.resolutionX == b.resolutionX && a.resolutionY == b.resolutionY &&
           a.resolutionOverride == b.resolutionOverride && a.physicalOffsetX == b.physicalOffsetX &&
           a.physicalOffsetY == b.physicalOffsetY && p.left == q.left && p.top == q.top &&
           p.right == q.right && p.bottom == q.bottom;
}

// Two null records are equal, and a null record never equals a given one; the fields are compared
// only when both exist.
bool SameCorrection(const PrintCorrectionRecord* x, const PrintCorrectionRecord* y)
{
    if (x == nullptr || y == nullptr)
        return x == y;
    return x->printerClass == y->printerClass && x->mode == y->mode &&
           x->documentCorrection == y->documentCorrection && x->allowed == y->allowed;
}
} // namespace

// A preparation of the page's objects made while an earlier page prints: what it was asked
// for and the arguments it ran with, kept by value, and its result.
struct UtilObjectPage::Ahead {
    // Kept as the caller gave them, to recognise a repeated request. `work` below holds the
    // settings after WorkSettings, which differ on a masked page and are what the first strip
    // compares with.
    LayoutPrintSettings requested;
    int requestedMode = 0;
    LayoutPrintSettings work;
    PrintCorrectionRecord correction;
    bool hasCorrection = false;
    int mode = 0;
    PrintContinueCallback callback = nullptr;
    intptr_t user = 0;
    // Written by the thread, so it may be read only after JoinAhead.
    int result = 0;
    // Has to be joined before this struct is destroyed: destroying a joinable std::thread ends the
    // program.
    std::thread thread;

    // Gives back the null or non-null state of the caller's pointer, but points at the copy, since
    // the caller's record may be gone while the thread still runs.
    const PrintCorrectionRecord* Correction() const
    {
        return hasCorrection ? &correction : nullptr;
    }
    // True when it was asked for with these settings.
    bool AskedFor(const LayoutPrintSettings& settings, int printMode,
                  const PrintCorrectionRecord* record, PrintContinueCallback cb,
                  intptr_t value) const
    {
        return SameSettings(requested, settings) && requestedMode == printMode &&
               SameCorrection(Correction(), record) && callback == cb && user == value;
    }
    // True when a first strip with these arguments may take what was made.
    bool Serves(const PrintPrepareArgs& args) const
    {
        return SameSettings(work, *args.settings) && mode == args.printMode &&
               SameCorrection(Correction(), args.correction) && callback == args.callback &&
               user == args.user;
    }
};

UtilObjectPage::UtilObjectPage(int, const PageSettings& settings, const LayoutPaperInfo* paper,
                               const PageInfoBlock& title, const PageInfoBlock& number,
                               const DocumentResources* resources)
    : UtilObjectGroup(OBJ_PAGE), settings_(settings), paper_(paper), title_(title), number_(number),
      resources_(resources)
{
    firstPhoto_ = PhotoRecord{};
}

UtilObjectPage::~UtilObjectPage()
{
    // A preparation ahead never outlives the objects it works on.
    AbandonAhead();
}

void UtilObjectPage::AddListedFrame(int sourceIndex, UtilObjectFrame* frame)
{
    // Keeps the list sorted by source index; upper_bound puts a frame with an equal index after
    // those already there. PrintOrder relies on this order.
    auto at = std::upper_bound(frameList_.begin(), frameList_.end(), sourceIndex,
                               [](int v, const auto& e) { return v < e.first; });
    frameList_.insert(at, {sourceIndex, frame});
}

// In layout units, and 0 while the margin flag is off, so callers can add it without testing the
// flag.
int UtilObjectPage::RollBefore() const
{
    return settings_.rollMarginFlag
               ? MillimetresToLayoutUnits(settings_.rollMarginBefore, paper_->unitsPerInch)
               : 0;
}

int UtilObjectPage::RollAfter() const
{
    return settings_.rollMarginFlag
               ? MillimetresToLayoutUnits(settings_.rollMarginAfter, paper_->unitsPerInch)
               : 0;
}

void UtilObjectPage::SetPageSettings(const PageSettings& settings)
{
    settings_ = settings;
    Relayout();
}

// Recomputes what depends on the settings or the children: the title and number boxes, the first
// photo, the offset of each child and the title text. The text comes last because it is built from
// the first photo found here.
void UtilObjectPage::Relayout()
{
    const int before = RollBefore();
    titleRect_ = ShiftRect(title_.rect, 0, before);
    numberRect_ = ShiftRect(number_.rect, 0, before);
    firstPhoto_ = PhotoRecord{};
    firstSource_ = 1;
    // Stops at the first frame even when it holds no photo; the photo record then stays empty and
    // a photo in a later frame is not used.
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext()) {
        if (o->GetType() == OBJ_FRAME) {
            auto* frame = static_cast<UtilObjectFrame*>(o);
            if (frame->Photo() != nullptr) {
                firstPhoto_ = *frame->Photo();
                firstSource_ = frame->GetPhotoSourceId();
            }
            break;
        }
    }
    // Each child is moved down by the leading roll margin, which is why GetPaperExtent does not
    // add that margin again when it measures the children.
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext())
        static_cast<UtilObjectPrimitive*>(o)->SetVerticalOffset(before);
    BuildTitleText();
}

void UtilObjectPage::BuildTitleText()
{
    titleText_[0] = '\0';
    // Mode 1 shows the folder of the first photo, up to and including the last separator: with '/'
    // as separator, "photos/trip/a.jpg" gives "photos/trip/". The title stays empty without a
    // frame, for a scanner source, or when the path has no separator.
    if (settings_.titleMode == 1) {
        bool hasFrame = false;
        for (UtilObject* o = first_; o != nullptr; o = o->GetNext())
            if (o->GetType() == OBJ_FRAME)
                hasFrame = true;
        if (!hasFrame || firstSource_ == PHOTO_SOURCE_SCANNER)
            return;
        const char* slash = std::strrchr(firstPhoto_.path, kPathSep);
        if (slash != nullptr) {
            const size_t n =
                std::min(static_cast<size_t>(slash - firstPhoto_.path + 1), sizeof(titleText_) - 1);
            std::memcpy(titleText_, firstPhoto_.path, n);
            titleText_[n] = '\0';
        }
    } else if (settings_.titleMode == 2) {
        CopyString(titleText_, sizeof(titleText_), settings_.titleText);
    }
}

void UtilObjectPage::BuildPageNumberText(int page, int count)
{
    numberText_[0] = '\0';
    // A non-empty template takes precedence over the number style. '#' becomes the page and '$'
    // the count, so "#-$" on page 2 of 5 gives "2-5".
    if (settings_.numberTemplate[0] != '\0') {
        std::string out;
        const char* p = settings_.numberTemplate;
        while (*p != '\0') {
            const int len = CharLength(p);
            // Only characters one byte long are tested, so a byte inside a multi-byte character
            // that happens to equal '#' or '$' is copied unchanged.
            if (len == 1 && (*p == '#' || *p == '$')) {
                char num[16];
                std::snprintf(num, sizeof(num), "%d", *p == '#' ? page : count);
                out += num;
            } else {
                out.append(p, static_cast<size_t>(len));
            }
            p += len;
        }
        CopyString(numberText_, sizeof(numberText_), out.c_str());
        return;
    }
    switch (settings_.numberStyle) {
    case 0:
        std::snprintf(numberText_, sizeof(numberText_), "Sheet %d", page);
        break;
    case 1:
        std::snprintf(numberText_, sizeof(numberText_), "%d/%d", page, count);
        break;
    case 2:
        std::snprintf(numberText_, sizeof(numberText_), "%d", page);
        break;
    case 3:
        std::snprintf(numberText_, sizeof(numberText_), "Page %d of %d", page, count);
        break;
    default:
        break;
    }
}

// Returns 0 for sheets, whose extent is the paper itself, and 1 for roll paper, whose bottom is
// worked out here. Mode 2 leaves out the paper's bottom margin.
int UtilObjectPage::GetPaperExtent(RECT* out, int mode)
{
    *out = paper_->paperRect;
    if (paper_->sheetOrRoll != 2)
        return 0;
    const int bottomMargin = mode != 2 ? paper_->marginBottom : 0;
    // A roll of set length does not depend on the objects: the length, both roll margins and the
    // bottom margin are added up.
    if (paper_->rollLength > 0 && !paper_->openLength) {
        out->bottom = paper_->rollLength + RollAfter() + RollBefore() + bottomMargin;
        return 1;
    }
    // An open length ends below the lowest object. Each object is measured in the requested mode
    // and then put back to mode 0, so a print mode set before this call is lost on roll paper;
    // ObjectsToPrepare sets it afterwards.
    int32_t largest = 0;
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext()) {
        auto* p = static_cast<UtilObjectPrimitive*>(o);
        p->SetPrintMode(mode);
        largest = std::max(largest, p->GetDrawRect().bottom);
        p->SetPrintMode(0);
    }
    out->bottom = largest + bottomMargin + RollAfter();
    return 1;
}

// Tests the OBJ_FRAME bit, so types that combine it with other bits count too, as in GetFrame and
// GetFrameRects.
int UtilObjectPage::CountFrames() const
{
    int n = 0;
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext())
        if (o->GetType() & OBJ_FRAME)
            ++n;
    return n;
}

int UtilObjectPage::CountBlankFrames() const
{
    int n = 0;
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext())
        if (static_cast<UtilObjectPrimitive*>(o)->IsBlank())
            ++n;
    return n;
}

// `n` counts from 1 in child order; 0 or a number beyond the last frame gives null.
UtilObjectFrame* UtilObjectPage::GetFrame(int n) const
{
    int i = 0;
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext())
        if ((o->GetType() & OBJ_FRAME) && ++i == n)
            return static_cast<UtilObjectFrame*>(o);
    return nullptr;
}

int UtilObjectPage::HasPrintMatchingFrame() const
{
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext())
        if (o->GetType() == OBJ_FRAME && static_cast<UtilObjectFrame*>(o)->HasPrintMatchingPhoto())
            return 1;
    return 0;
}

// Centres the page in the target at its own proportions. A page of 2100 x 2970 in a target of 400
// x 300 would need 565 rows at full width, so the height becomes 300, the width 212, and 94
// columns stay free at the left. A very narrow page still gets at least one pixel each way.
int UtilObjectPage::FitPaperToRect(RECT* out, const RECT& target)
{
    RECT extent;
    GetPaperExtent(&extent, 0);
    int64_t pw = extent.right - extent.left, ph = extent.bottom - extent.top;
    if (ph < 1 || pw < 1)
        return ERR_EMPTYPAGE;
    // A horizontal layout is stored upright and shown turned by a quarter, so its sides change
    // places on the display.
    if (paper_->horizontal)
        std::swap(pw, ph);
    // The whole page is shown: its longer side fits the target.
    const int64_t tw = target.right - target.left, th = target.bottom - target.top;
    int64_t w = tw, h = tw * ph / pw;
    if (h > th) {
        h = th;
        w = th * pw / ph;
    }
    out->left = target.left + static_cast<int32_t>((tw - w) / 2);
    out->top = target.top + static_cast<int32_t>((th - h) / 2);
    out->right = out->left + static_cast<int32_t>(std::max<int64_t>(w, 1));
    out->bottom = out->top + static_cast<int32_t>(std::max<int64_t>(h, 1));
    return 0;
}

// Writes one entry for each frame in child order, so `out` needs room for CountFrames entries.
// When `visible` equals `preview` the page is fitted into it; otherwise `preview` is taken as the
// area the whole zoomed page covers.
int UtilObjectPage::GetFrameRects(FrameRectInfo* out, const RECT& preview, const RECT& visible)
{
    RECT fit = preview;
    if (visible == preview) {
        const int rc = FitPaperToRect(&fit, preview);
        if (rc != 0)
            return rc;
    }
    RECT extent;
    GetPaperExtent(&extent, 0);
    SIZE page{fit.right - fit.left, fit.bottom - fit.top};
    if (paper_->horizontal)
        std::swap(page.cx, page.cy);
    const SIZE paper{extent.right, extent.bottom};
    int number = 0;
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext()) {
        if (!(o->GetType() & OBJ_FRAME))
            continue;
        auto* frame = static_cast<UtilObjectFrame*>(o);
        RECT r;
        frame->GetCellRect(&r, page, paper);
        r.left = std::clamp(r.left, 0, page.cx);
        r.right = std::clamp(r.right, 0, page.cx);
        r.top = std::clamp(r.top, 0, page.cy);
        r.bottom = std::clamp(r.bottom, 0, page.cy);
        // Turns the cell from page to display coordinates: the page's top goes to the left and its
        // left edge to the bottom. On a page 300 wide, the cell (10, 20, 60, 100) becomes (20,
        // 240, 100, 290).
        if (paper_->horizontal)
            r = RECT{r.top, page.cx - r.right, r.bottom, page.cx - r.left};
        // The slot counts from 0 while the stored number counts from 1, so the slot is chosen
        // before `number` is increased.
        FrameRectInfo& info = out[number];
        info.rect = ShiftRect(r, fit.left, fit.top);
        info.number = ++number;
        // Stays 0 for a frame that AddListedFrame never received.
        int source = 0;
        for (const auto& [index, f] : frameList_)
            if (f == frame)
                source = index;
        info.sourceIndex = source;
    }
    return 0;
}

std::vector<UtilObjectPrimitive*> UtilObjectPage::PrintOrder() const
{
    // Listed frames print in layout-file order, everything else in child order.
    std::vector<UtilObjectPrimitive*> order;
    // Listed frames exchange places only among the positions they hold themselves. With children
    // A, text, B and the list B, A, the order is B, text, A, so the text keeps its place in the
    // stacking.
    size_t nextListed = 0;
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext()) {
        bool listed = false;
        for (const auto& e : frameList_)
            if (e.second == o)
                listed = true;
        if (listed && nextListed < frameList_.size())
            order.push_back(frameList_[nextListed++].second);
        else
            order.push_back(static_cast<UtilObjectPrimitive*>(o));
    }
    return order;
}

// Expects the surface without a clip and in page coordinates, before a horizontal page is turned.
// Title mode 0 draws the title picture in place of the text.
void UtilObjectPage::DrawTitleAndNumber(const PreviewTarget& t, int page, int count)
{
    auto draw = [&](const char* text, const RECT& layoutRect, const PageInfoBlock& block,
                    int shorten) {
        if (text[0] == '\0')
            return;
        RECT r;
        ScaleRectToPreview(&r, layoutRect, t.paper, t.preview);
        r = ShiftRect(r, -t.offset.x, -t.offset.y);
        LayoutTextStyle style = block.style;
        // Heights below 2 are raised to 2 so that the text of a strongly reduced page keeps a
        // usable font size.
        style.font.height =
            std::max(2, ScaleLengthToPreview(style.font.height, t.paper, t.preview));
        DrawPreviewText(t.surface.dc, text, r, style, *paper_, shorten);
    };
    if (settings_.titleMode != 0) {
        draw(titleText_, titleRect_, title_, 0);
    } else {
        RECT r;
        ScaleRectToPreview(&r, titleRect_, t.paper, t.preview);
        DrawTitleImage(t.surface.dc, &t.surface, ShiftRect(r, -t.offset.x, -t.offset.y));
    }
    BuildPageNumberText(page, count);
    draw(numberText_, numberRect_, number_, 0);
}

// Draws the shown part of the page into a surface of its own and copies it to `dc` at the end. An
// error other than ERR_OPEN therefore leaves only the area beside the page painted.
int UtilObjectPage::RenderPreview(DrawTarget* dc, const RECT& targetRect, const RECT& visible,
                                  int pageNumber, int pageCount)
{
    RECT extent;
    GetPaperExtent(&extent, 0);
    if (extent.bottom - extent.top < 1)
        return ERR_EMPTYPAGE;
    // The whole page fitted into the target, or (zoomed) the page spread over the target of
    // which only the visible part is drawn.
    RECT page;
    int rc = 0;
    if (visible == targetRect) {
        if ((rc = FitPaperToRect(&page, targetRect)) != 0)
            return rc;
    } else {
        page = targetRect;
    }
    FillBesideThePage(dc, Intersect(targetRect, visible), page);
    const RECT shown = Intersect(page, visible);
    if (shown.right <= shown.left || shown.bottom <= shown.top)
        return 0;
    // Page coordinates: the display turned back for a horizontal layout.
    SIZE pageSize{page.right - page.left, page.bottom - page.top};
    SIZE size{shown.right - shown.left, shown.bottom - shown.top};
    // The shown part's corner within the page; the drawing code subtracts it from scaled page
    // positions to get surface positions.
    POINT offset{shown.left - page.left, shown.top - page.top};
    if (paper_->horizontal) {
        const int32_t width = pageSize.cy;
        std::swap(pageSize.cx, pageSize.cy);
        std::swap(size.cx, size.cy);
        // The display's lower edge is the page's left edge, so the offset across the page is
        // measured from below. With a page shown 400 x 300 and the part from row 0 to 100 and from
        // column 50 in view, the offset is (200, 50).
        offset = POINT{width - (shown.bottom - page.top), shown.left - page.left};
    }
    DibSurface surface;
    if (CreateDibSurface(&surface, size, 24) != 0)
        return ERR_NOMEMORY;
    surface.dc->FillRect(RECT{0, 0, size.cx, size.cy}, MakeColorRef(255, 255, 255));
    PreviewTarget t{surface, pageSize, SIZE{extent.right, extent.bottom}, offset};
    RECT clip{0, 0, size.cx, size.cy};
    if (settings_.rollMarginFlag && paper_->rollBorderless) {
        // The roll margins stay white where they are in view.
        const int32_t before = ScaleLengthToPreview(RollBefore(), t.paper, t.preview);
        const int32_t after = ScaleLengthToPreview(RollAfter(), t.paper, t.preview);
        // The margins are measured from the page's ends, so the offset is taken off to get surface
        // rows; a margin scrolled out of view then no longer narrows the clip.
        clip.top = std::max(clip.top, before - offset.y);
        clip.bottom = std::min(clip.bottom, pageSize.cy - after - offset.y);
    }
    const DrawRegion region = MakeRectRegion(clip);
    surface.dc->SetClip(&region);
    for (UtilObjectPrimitive* o : PrintOrder()) {
        // A picture that cannot be opened does not stop the preview: ERR_OPEN is passed over and
        // the remaining objects are still drawn.
        if ((rc = o->DrawPreview(t)) != 0 && rc != ERR_OPEN)
            break;
        rc = 0;
    }
    // Removed before the title and number, which are drawn without the limits of the roll margins.
    surface.dc->SetClip(nullptr);
    if (rc == 0) {
        DrawTitleAndNumber(t, pageNumber, pageCount);
        if (paper_->horizontal)
            BlitRotated(dc, shown, surface, RECT{0, 0, size.cx, size.cy}, 90);
        else
            dc->PutPixels(shown.left, shown.top, size.cx, size.cy, SurfacePixelView(surface), 0, 0);
    }
    DestroyDibSurface(&surface);
    return rc;
}

// Returns 0 for a sheet, which is one strip of the whole page rectangle, and 1 for a roll. A
// roll's length is turned into printer rows and split into the rounded-up number of strips;
// `strip` receives the even height, without the remainder. Also sets pageRows_, which StripRect
// needs.
int UtilObjectPage::GetPrintStrips(RECT* strip, int* count, const LayoutPrintSettings& settings,
                                   int mode)
{
    *strip = settings.pageRect;
    *count = 1;
    if (paper_->sheetOrRoll != 2)
        return 0;
    RECT extent;
    GetPaperExtent(&extent, mode);
    // The product is formed in 64 bits since a long roll at a high resolution can exceed 32. A
    // length of zero gives no strips and height 0, which PreparePrint reports as an empty page.
    const int64_t rows = int64_t(ResolutionY(settings.resolution)) * std::max(extent.bottom, 0) /
                         std::max(paper_->unitsPerInch, 1);
    *count = static_cast<int>((rows + kMaxStripRows - 1) / kMaxStripRows);
    const int64_t h = *count > 0 ? rows / *count : 0;
    *strip = RECT{settings.pageRect.left, 0, settings.pageRect.right, static_cast<int32_t>(h)};
    pageRows_ = static_cast<int32_t>(rows);
    return 1;
}

// Has to run before the first PrintPage of a page, as it resets the strip counter. It only joins a
// preparation made ahead and does not discard it, so the first strip can still take the result.
int UtilObjectPage::PreparePrint(const LayoutPrintSettings& settings, int mode)
{
    // A preparation ahead may still run: it ends before the page's fields change.
    JoinAhead();
    printMode_ = mode;
    currentStrip_ = 1;
    printSettings_ = settings;
    RECT strip;
    int count = 1;
    // The value for sheets; GetPrintStrips replaces it for roll paper.
    pageRows_ = settings.pageRect.bottom - settings.pageRect.top;
    if (GetPrintStrips(&strip, &count, settings, mode) == 1 && strip.bottom - strip.top <= 0)
        return ERR_EMPTYPAGE;
    stripCount_ = std::max(count, 1);
    stripHeight_ = strip.bottom - strip.top;
    // One object with a mask is enough to send the whole page through the canvas, because blending
    // needs the pixels of what lies beneath.
    masked_ = 0;
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext())
        if (static_cast<UtilObjectPrimitive*>(o)->HasMask())
            masked_ = 1;
    return 0;
}

// `s` counts from 1. A roll of 2500 rows in 3 strips has an even height of 833: the strips are 0
// to 833, 833 to 1666 and 1666 to 2500.
RECT UtilObjectPage::StripRect(int s) const
{
    RECT r = printSettings_.pageRect;
    if (paper_->sheetOrRoll != 2 || stripCount_ <= 1) {
        if (paper_->sheetOrRoll == 2)
            r.bottom = r.top + pageRows_;
        return r;
    }
    r.top = (s - 1) * stripHeight_;
    // The last strip takes the rows the even split leaves over.
    r.bottom = s >= stripCount_ ? pageRows_ : s * stripHeight_;
    return r;
}

int UtilObjectPage::PrintDirect(const PrintTarget& target, const LayoutPrintSettings& settings,
                                const RECT& strip)
{
    for (UtilObjectPrimitive* o : PrintOrder()) {
        const int rc = o->PrintBand(target, settings, strip);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// `strip` and `work` are in canvas resolution, while the destination uses the printer's, taken
// from printSettings_. The strip is composed in bands on one reused canvas, which keeps the memory
// bounded whatever the strip's length.
int UtilObjectPage::PrintThroughBitmap(DrawTarget* dc, const LayoutPrintSettings& work,
                                       const RECT& strip)
{
    const int32_t res = ResolutionY(printSettings_.resolution);
    const int32_t resX = ResolutionX(printSettings_.resolution);
    const int32_t width = strip.right - strip.left;
    DibSurface canvas;
    if (width <= 0 || CreateDibSurface(&canvas, SIZE{width, kCanvasBandRows}, 24) != 0)
        return ERR_NOMEMORY;
    int rc = 0;
    const int32_t printerTop = Scale(strip.top, res, kCanvasResolution);
    for (int32_t y = strip.top; y < strip.bottom && rc == 0; y += kCanvasBandRows) {
        const int32_t yEnd = std::min(y + kCanvasBandRows, strip.bottom);
        // The canvas still holds the previous band, so it is whitened before the objects draw into
        // it.
        canvas.dc->FillRect(RECT{0, 0, width, kCanvasBandRows}, MakeColorRef(255, 255, 255));
        const RECT band{strip.left, y, strip.right, yEnd};
        PrintTarget target{canvas.dc, &canvas};
        for (UtilObjectPrimitive* o : PrintOrder())
            if ((rc = o->PrintBand(target, work, band)) != 0)
                break;
        if (rc != 0)
            break;
        // Both edges are scaled from their page position, not from the band's height, so the
        // bottom of one band is exactly the top of the next. At a factor of 2.5, bands of 3 rows
        // cover 0 to 7 and then 7 to 15, without a gap or overlap.
        const RECT dst{Scale(strip.left, resX, kCanvasResolution),
                       Scale(y, res, kCanvasResolution) - printerTop,
                       Scale(strip.right, resX, kCanvasResolution),
                       Scale(yEnd, res, kCanvasResolution) - printerTop};
        dc->StretchPixels(dst, SurfacePixelView(canvas), RECT{0, 0, width, yEnd - y});
    }
    DestroyDibSurface(&canvas);
    return rc;
}

// With a surface the picture is blended through its mask, as in the preview; a null surface means
// a printer page. An empty path draws nothing and counts as success.
int UtilObjectPage::DrawTitleImage(DrawTarget* dc, const DibSurface* surface, const RECT& rect)
{
    const char* path = settings_.titlePicture;
    if (path[0] == '\0')
        return 0;
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path, IMAGE_MODE_READ));
    ImageInfo info;
    if (!file || file->GetInfo(&info) != 0 || info.width <= 0 || info.height <= 0)
        return ERR_BADFILE;
    // Only the sides were needed; the file is released before LoadImageDib opens the path again.
    file.reset();
    const bool turn = paper_->horizontal != 0;
    // The length the picture's own height has to fill: the box's height, or its width when the
    // picture is turned. An 800 x 200 picture with a side of 50 is read at 200 x 50, and covers 50
    // x 200 once turned.
    const int64_t side = turn ? rect.right - rect.left : rect.bottom - rect.top;
    if (side <= 0)
        return 0;
    // Read at the size it is drawn, keeping its shape.
    const int64_t along = std::max<int64_t>(1, side * info.width / info.height);
    SIZE box{static_cast<int32_t>(std::min<int64_t>(along, kMaxImageSide)),
             static_cast<int32_t>(std::min<int64_t>(side, kMaxImageSide))};
    DibImage read;
    int rc = LoadImageDib(path, &read, &box);
    if (rc != 0)
        return ERR_BADFILE;
    DibImage turned;
    const DibImage* picture = &read;
    if (turn && RotateImage(&turned, read, 90) == 0)
        picture = &turned;
    // biHeight is negative for a bitmap stored from the top down, hence the absolute value.
    const int32_t w = picture->header.biWidth, h = std::abs(picture->header.biHeight);
    const RECT dst{rect.left, rect.top, rect.left + w, rect.top + h};
    const RECT src{0, 0, w, h};
    if (surface != nullptr) {
        rc = DrawDibScaledMasked(*surface, dst, *picture, src);
    } else {
        // A printer page has nothing to blend with: the picture is drawn whole.
        DibImage opaque = *picture;
        // Cleared only in the copy; the picture itself keeps its mask for FreeDibImage below.
        opaque.mask = nullptr;
        rc = DrawDibStretched(dc, dst, opaque, src);
    }
    FreeDibImage(&turned);
    FreeDibImage(&read);
    return rc;
}

// PrintPage prints the title with the first strip and the number with the last. Positions are
// reduced by the strip's top, because each strip's rows start at 0.
void UtilObjectPage::PrintTexts(DrawTarget* dc, const LayoutPrintSettings& settings,
                                const RECT& strip, bool title)
{
    if (title && settings_.titleMode == 0) {
        RECT r;
        LayoutRectToPrinter(&r, titleRect_, *paper_, settings.resolution);
        DrawTitleImage(dc, nullptr, ShiftRect(r, 0, -strip.top));
        return;
    }
    const char* text = title ? titleText_ : numberText_;
    const PageInfoBlock& block = title ? title_ : number_;
    if (text[0] == '\0' || (title && settings_.titleMode == 0))
        return;
    RECT r;
    LayoutRectToPrinter(&r, title ? titleRect_ : numberRect_, *paper_, settings.resolution);
    r = ShiftRect(r, 0, -strip.top);
    LayoutTextStyle style = block.style;
    style.font.height =
        ScaleLengthToPrinter(style.font.height, settings.resolution, paper_->unitsPerInch);
    DrawPrintText(dc, text, r, style, *paper_, settings.resolution, title ? 0 : 1);
}

// Draws the cut guide along the lower edge of the strip it is given, so it belongs to the page's
// last strip. Sheets and a negative guide setting get none.
void UtilObjectPage::PrintSeparators(DrawTarget* dc, const LayoutPrintSettings& settings,
                                     const RECT& strip)
{
    if (paper_->sheetOrRoll != 2 || settings_.rollCutGuide < 0)
        return;
    const PrinterResolution& res = settings.resolution;
    const int upi = paper_->unitsPerInch;
    // At least one printer row, so the guide does not vanish at a low resolution.
    const int32_t bar = std::max(1, ScaleLengthToPrinter(2, res, upi));
    const int32_t bottom = strip.bottom - strip.top;
    const int32_t left = settings.pageRect.left, right = settings.pageRect.right;
    const COLORREF black = MakeColorRef(0, 0, 0);
    auto fill = [&](int32_t l, int32_t r) {
        dc->FillRect(RECT{l, bottom - bar, r, bottom}, black);
    };
    const int32_t mark = ScaleLengthToPrinter(92, res, upi);
    // Style 0 puts a mark at each side, 1 a bar over the full width, and 2 a short dot at each
    // side, moved inwards by the length of a mark. Other values draw nothing.
    if (settings_.rollCutGuide == 0) {
        fill(left, left + mark);
        fill(right - mark, right);
    } else if (settings_.rollCutGuide == 1) {
        fill(left, right);
    } else if (settings_.rollCutGuide == 2) {
        const int32_t dot = ScaleLengthToPrinter(4, res, upi);
        fill(left + mark, left + mark + dot);
        fill(right - mark - dot, right - mark);
    }
}

namespace
{
// Helpers of the page's preparation besides the printing thread: one thread for each picture
// of the page, up to the cores and to what the memory lets decode side by side.
int PrepareHelpers(const std::vector<UtilObjectPrimitive*>& objects)
{
    size_t pictures = 0;
    for (UtilObjectPrimitive* o : objects)
        pictures += dynamic_cast<UtilObjectImage*>(o) != nullptr ? 1 : 0;
    // hardware_concurrency may return 0 when the number is unknown, so at least one core is
    // assumed.
    const int cores = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
    // The calling thread works too and is taken off: 4 pictures with memory for 3 readers give 2
    // helpers. Without pictures the result is -1, and the caller's loop starts no thread.
    return static_cast<int>(std::min<size_t>(size_t(ReadersWithinMemory(cores)), pictures)) - 1;
}

// Runs PrintPrepare of each object, several at once; the first error in their order, or 0.
int PreparePrintObjects(const std::vector<UtilObjectPrimitive*>& objects,
                        const PrintPrepareArgs& args)
{
    // The pictures of a page are decoded, reduced and turned independently of each other, so
    // they are prepared side by side; the result is the first error in the page's order, as
    // when they are prepared one after the other (the page ends every object after an error).
    std::vector<int> results(objects.size(), 0);
    // Each fetch_add hands out an index once, so an object is prepared by one thread and each
    // result slot has one writer. An error does not stop the others; the remaining objects are
    // still prepared.
    std::atomic<size_t> next{0};
    // Looked up on the calling thread and passed to each worker, so that temporaries made by the
    // helpers go to the same ledger.
    PrintTemporaryLedger* ledger = PrintTemporaryLedger::Current();
    const auto work = [&] {
        PrintTemporaryLedger::Share share(ledger);
        for (size_t i; (i = next.fetch_add(1)) < objects.size();)
            results[i] = objects[i]->PrintPrepare(args);
    };
    std::vector<std::thread> helpers;
    const int helperCount = PrepareHelpers(objects);
    for (int i = 0; i < helperCount; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer helpers: the printing thread takes what is left
        }
    }
    work();
    // The workers refer to local variables here and to `args`, so they all have to finish before
    // the results are read and the function returns.
    for (std::thread& t : helpers)
        t.join();
    for (int rc : results)
        if (rc != 0)
            return rc;
    return 0;
}
} // namespace

// An unmasked page keeps its settings. For a masked one the resolution, offsets and page rectangle
// are converted to the canvas: at a third of the printer's resolution, a page 3000 wide becomes
// 1000. The strips of a page get equal results, as masked_ is set only in PreparePrint.
LayoutPrintSettings UtilObjectPage::WorkSettings(const LayoutPrintSettings& settings) const
{
    LayoutPrintSettings work = settings;
    if (masked_) {
        PrinterResolution& r = work.resolution;
        const int32_t fromX = ResolutionX(settings.resolution);
        const int32_t fromY = ResolutionY(settings.resolution);
        r.resolutionX = r.resolutionY = kCanvasResolution;
        // An override of 0 means none and stays 0; a set one has to change as well, since
        // ResolutionX and ResolutionY prefer it to the plain values.
        if (r.resolutionOverride != 0)
            r.resolutionOverride = kCanvasResolution;
        r.physicalOffsetX = Scale(r.physicalOffsetX, kCanvasResolution, fromX);
        r.physicalOffsetY = Scale(r.physicalOffsetY, kCanvasResolution, fromY);
        RECT& p = work.pageRect;
        p = RECT{Scale(p.left, kCanvasResolution, fromX), Scale(p.top, kCanvasResolution, fromY),
                 Scale(p.right, kCanvasResolution, fromX),
                 Scale(p.bottom, kCanvasResolution, fromY)};
    }
    return work;
}

// Call it after PreparePrint, which sets printMode_ and, on roll paper, leaves the objects in mode
// 0. The list is in child order, which decides whose error is reported first.
std::vector<UtilObjectPrimitive*> UtilObjectPage::ObjectsToPrepare()
{
    std::vector<UtilObjectPrimitive*> objects;
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext()) {
        auto* p = static_cast<UtilObjectPrimitive*>(o);
        p->SetPrintMode(printMode_);
        objects.push_back(p);
    }
    return objects;
}

void UtilObjectPage::PrepareAhead(const LayoutPrintSettings& settings, int mode,
                                  const PrintCorrectionRecord* correction,
                                  PrintContinueCallback callback, intptr_t user)
{
    // Asked again for what it is making already, it goes on.
    if (ahead_ && ahead_->AskedFor(settings, mode, correction, callback, user))
        return;
    AbandonAhead();
    // Roll pages are left to their first strip. As PreparePrint sets the strip counter back to 1,
    // a preparation ahead must not be started between the strips of this same page. A failure here
    // is not reported.
    if (paper_->sheetOrRoll == 2 || PreparePrint(settings, mode) != 0)
        return;
    auto ahead = std::make_unique<Ahead>();
    ahead->requested = settings;
    ahead->requestedMode = mode;
    ahead->work = WorkSettings(settings);
    ahead->hasCorrection = correction != nullptr;
    if (correction != nullptr)
        ahead->correction = *correction;
    ahead->mode = printMode_;
    ahead->callback = callback;
    ahead->user = user;
    // Stays valid when the unique_ptr is moved into ahead_ below, because only the pointer moves
    // and not the struct on the heap.
    Ahead* a = ahead.get();
    // The job's temporaries ledger takes what the preparation makes, as for its own thread.
    PrintTemporaryLedger* ledger = PrintTemporaryLedger::Current();
    std::vector<UtilObjectPrimitive*> objects = ObjectsToPrepare();
    try {
        a->thread = std::thread([a, ledger, objects] {
            PrintTemporaryLedger::Share share(ledger);
            PrintPrepareArgs args;
            args.settings = &a->work;
            args.correction = a->Correction();
            args.band = a->work.pageRect;
            args.callback = a->callback;
            args.user = a->user;
            args.printMode = a->mode;
            a->result = PreparePrintObjects(objects, args);
        });
    } catch (const std::system_error&) {
        return; // the page prepares itself at its first strip
    }
    ahead_ = std::move(ahead);
}

// Can be called repeatedly: after the first join the thread is no longer joinable. The result
// stays in ahead_ for TakeAhead.
void UtilObjectPage::JoinAhead()
{
    if (ahead_ && ahead_->thread.joinable())
        ahead_->thread.join();
}

void UtilObjectPage::AbandonAhead()
{
    if (!ahead_)
        return;
    // The thread may still be inside PrintPrepare, so it has to end before PrintEnd runs on the
    // same objects.
    JoinAhead();
    ahead_.reset();
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext()) {
        auto* p = static_cast<UtilObjectPrimitive*>(o);
        p->PrintEnd();
        p->SetPrintMode(0);
    }
}

// Used by the first strip only. A matching preparation is taken with its result, even when that is
// an error, which PrintPage then handles like one of its own. Without a match the objects are
// prepared now.
int UtilObjectPage::TakeAhead(const PrintPrepareArgs& args)
{
    if (ahead_) {
        JoinAhead();
        if (ahead_->Serves(args)) {
            const int rc = ahead_->result;
            ahead_.reset();
            return rc;
        }
        // Made for other settings: ended, and made again for these.
        AbandonAhead();
    }
    return PreparePrintObjects(ObjectsToPrepare(), args);
}

// Prints one strip for each call and moves to the next; the caller repeats it stripCount_ times
// after PreparePrint. A page without objects returns at once.
int UtilObjectPage::PrintPage(DrawTarget* dc, int pageNumber, int pageCount,
                              const LayoutPrintSettings& settings,
                              const PrintCorrectionRecord* correction,
                              PrintContinueCallback callback, intptr_t user)
{
    if (first_ == nullptr)
        return 0;
    printSettings_ = settings;
    const LayoutPrintSettings work = WorkSettings(settings);
    const RECT strip = StripRect(currentStrip_);
    const bool firstStrip = currentStrip_ == 1;
    const bool lastStrip = currentStrip_ >= stripCount_;
    int rc = 0;
    if (firstStrip) {
        PrintPrepareArgs args;
        args.settings = &work;
        args.correction = correction;
        args.band = work.pageRect;
        args.callback = callback;
        args.user = user;
        args.printMode = printMode_;
        // Done once, for the whole page's band; later strips draw from what the objects hold until
        // PrintEnd.
        rc = TakeAhead(args);
    }
    if (rc == 0) {
        // The roll margins stay white: the page is clipped to the strip less those margins.
        const int32_t fromY = ResolutionY(settings.resolution);
        // In strip rows, starting at 0. The leading margin shortens only the first strip and the
        // trailing one only the last; a page of one strip loses both.
        RECT clip{settings.pageRect.left, 0, settings.pageRect.right, strip.bottom - strip.top};
        if (settings_.rollMarginFlag && lastStrip)
            clip.bottom -=
                ScaleLengthToPrinter(RollAfter(), settings.resolution, paper_->unitsPerInch);
        if (settings_.rollMarginFlag && firstStrip)
            clip.top += Scale(RollBefore(), fromY, paper_->unitsPerInch);
        if (settings_.rollMarginFlag) {
            const DrawRegion region = MakeRectRegion(clip);
            dc->SetClip(&region);
        }
        if (masked_) {
            const int32_t fromX = ResolutionX(settings.resolution);
            // The strip is converted to canvas rows to match `work`; PrintThroughBitmap scales the
            // finished bands back to the printer's.
            const RECT strip240{Scale(strip.left, kCanvasResolution, fromX),
                                Scale(strip.top, kCanvasResolution, fromY),
                                Scale(strip.right, kCanvasResolution, fromX),
                                Scale(strip.bottom, kCanvasResolution, fromY)};
            rc = PrintThroughBitmap(dc, work, strip240);
        } else {
            rc = PrintDirect(PrintTarget{dc, nullptr}, work, strip);
        }
        // Removed before the texts and cut guides, which would otherwise be cut off at the roll
        // margins.
        if (settings_.rollMarginFlag)
            dc->SetClip(nullptr);
        if (firstStrip && rc == 0)
            PrintTexts(dc, settings, strip, true);
    }
    // An error ends the objects at once, whichever strip it came from, so what they prepared is
    // not kept for strips that will not follow. Mode 0 is restored for the preview and for
    // measuring.
    if (lastStrip || rc != 0) {
        for (UtilObject* o = first_; o != nullptr; o = o->GetNext()) {
            auto* p = static_cast<UtilObjectPrimitive*>(o);
            p->PrintEnd();
            p->SetPrintMode(0);
        }
        if (rc == 0) {
            // The number is built here because the page and count are known only from this call;
            // it is placed relative to the last strip's top.
            BuildPageNumberText(pageNumber, pageCount);
            PrintTexts(dc, settings, strip, false);
            if (printMode_ == 0)
                PrintSeparators(dc, settings, strip);
        }
    }
    // Advances after a failure too; PreparePrint sets the counter back to 1 before the page is
    // printed again.
    ++currentStrip_;
    return rc;
}
