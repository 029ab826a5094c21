// The photo frames: turn and fit of a photo in its cell by the frame settings, captions and
// cut guides in preview and print, the placement copied out and back, and the empty frame.
#include "layout/UtilObjectFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/DrawHelpers.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "photos/ThumbnailCache.h"

namespace
{
// An empty rectangle is left out rather than merged; otherwise one at 0,0 would stretch the result
// to the page corner.
RECT Union(const RECT& a, const RECT& b)
{
    if (IsEmptyRect(a))
        return b;
    if (IsEmptyRect(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}
// Converts tenths of a millimetre, 254 to the inch, into layout units, cutting off the fraction.
// At 360 units per inch 20 gives 28, 40 gives 56, 50 gives 70 and 75 gives 106.
int32_t Tenths(int value, int unitsPerInch)
{
    return static_cast<int32_t>(int64_t(value) * unitsPerInch / 254);
}
} // namespace

UtilObjectFrame::UtilObjectFrame(PhotoRecord* photo, const LayoutFrameRecord* record,
                                 const FrameSettings& settings, const PhotoInfoBlock blocks[4],
                                 const LayoutPaperInfo* paper, const DocumentResources* resources,
                                 int mode)
    : UtilObjectImage(photo ? photo->path : "", record, paper, resources, OBJ_FRAME,
                      photo ? photo->cameraOrientation : 0),
      photo_(photo), settings_(settings), mode_(mode)
{
    // The caption blocks must be in place before Recalc, which ends by placing the captions from
    // them.
    for (int i = 0; i < 4; ++i)
        blocks_[i] = blocks[i];
    // Named with its class because a virtual call inside a constructor does not reach a derived
    // override anyway.
    if (valid_)
        UtilObjectFrame::Recalc();
}

// For frames without a photo: the base gets an empty path, and the derived constructor has to call
// its own Recalc.
UtilObjectFrame::UtilObjectFrame(const LayoutFrameRecord* record, const LayoutPaperInfo* paper,
                                 const DocumentResources* resources, int type)
    : UtilObjectImage("", record, paper, resources, type)
{
}

bool UtilObjectFrame::SingleRollFrame() const
{
    return paper_->sheetOrRoll == 2 && paper_->photoFrameCount <= 1;
}

// Without a turn by the user, an auto-turn record leaves the choice to the base class. Otherwise
// the record's and the photo's rotations add up, except that a user-turned photo on horizontal
// paper gets its own rotation plus 90 in place of the record's.
int UtilObjectFrame::DecideRotation() const
{
    const int userTurned = photo_ != nullptr && photo_->userRotation != 0;
    if (record_->autoTurn && !userTurned)
        return UtilObjectImage::DecideRotation();
    const int photoTurn = photo_ ? photo_->rotation : 0;
    int turn = record_->rotation + photoTurn;
    if (record_->autoTurn && userTurned && paper_->horizontal)
        turn = photoTurn + 90;
    // The remainder of a negative number is negative in C++, so 360 is added before the second
    // remainder: -90 becomes 270, and 450 becomes 90.
    return ((turn % 360) + 360) % 360;
}

// The first matching rule wins: display mode 1 takes the record's fit, then the trim setting
// decides, then the panorama setting.
int UtilObjectFrame::GetFitMode() const
{
    if (mode_ == 1)
        return record_->fit;
    if (settings_.v[FS_TRIM] == 0)
        return 1;
    if (settings_.v[FS_PANO_OFF] == 1)
        return 0;
    const int64_t w = info_.width, h = info_.height;
    // Only a photo more than twice as long as wide counts as a panorama: 3000 by 1000 gives 1,
    // while 3000 by 2000 and exactly 2000 by 1000 give 0.
    return w > 2 * h || h > 2 * w ? 1 : 0;
}

// Rebuilds the placement from the record, the photo and the settings. It starts from the record's
// rectangles each time, so repeated calls do not add up offsets or borders. The order matters:
// turn, cell and outer edge, fitted picture, offset, clip, and captions last, as they hang on the
// final outer edge.
void UtilObjectFrame::Recalc()
{
    if (!valid_)
        return;
    const int upi = paper_->unitsPerInch;
    turn_ = DecideRotation();
    const bool across = turn_ == 90 || turn_ == 270;
    // A quarter turn swaps width and height, so pic has the proportions seen on the paper.
    const SIZE pic = across ? SIZE{info_.height, info_.width} : SIZE{info_.width, info_.height};
    const int size = settings_.v[FS_PRINT_SIZE];
    const int32_t d20 = Tenths(20, upi), d40 = Tenths(40, upi), d50 = Tenths(50, upi),
                  d75 = Tenths(75, upi);
    // The opposite of SingleRollFrame: borders and overlap are the same on all four sides here,
    // while a single roll frame has its own rules.
    const bool sheetOrMany = paper_->sheetOrRoll != 2 || paper_->photoFrameCount > 1;
    // An open record has no fixed height: whichever direction is open, the height follows from the
    // width and the photo's proportions, and the record's bottom is not used.
    if (record_->verticalOpen || record_->horizontalOpen) {
        cell_ = record_->rect;
        const int32_t tb = paper_->rollBorderless ? d75 : d50;
        // The bottom set here is only a placeholder; the next statement replaces it.
        if (size == 2)
            cell_ = RECT{cell_.left + d75, cell_.top + tb, cell_.right - d75, cell_.top + tb};
        // With a width of 1048 units and a photo of 3000 by 2000, the height is 698. The lower
        // limit of 1 keeps a photo without width from dividing by zero.
        cell_.bottom = cell_.top + static_cast<int32_t>(int64_t(cell_.right - cell_.left) * pic.cy /
                                                        std::max(pic.cx, 1));
        outer_ = cell_;
        // Adds the border back around the picture, so left, top and right are the record's again
        // and the bottom gets its margin. At 360 units per inch, a height of 698 with 70 above and
        // below makes 838.
        if (size == 2)
            outer_ = RECT{cell_.left - d75, cell_.top - tb, cell_.right + d75, cell_.bottom + tb};
        // The cell already has the photo's proportions, so no fitting is needed.
        fitted_ = cell_;
    } else {
        outer_ = cell_ = record_->rect;
        if (size == 0) {
            if (sheetOrMany) {
                // The picture cell grows by 28 units on each side at 360 per inch while outer_
                // stays, so the picture runs past the edge where the guides are drawn.
                cell_ =
                    RECT{cell_.left - d20, cell_.top - d20, cell_.right + d20, cell_.bottom + d20};
            } else {
                // On a single roll frame only the length grows. The cell gains 56 units at the
                // bottom and outer_ moves down 28, which leaves 28 units of overlap above and
                // below it.
                cell_.bottom += d40;
                outer_ = ShiftRect(outer_, 0, d20);
            }
        } else if (size == 2) {
            if (sheetOrMany) {
                // outer_ keeps the record's rectangle, so shrinking the cell by 56 units a side
                // leaves a border inside the cutting edge.
                cell_ =
                    RECT{cell_.left + d40, cell_.top + d40, cell_.right - d40, cell_.bottom - d40};
            } else {
                const int32_t tb = paper_->rollBorderless ? d75 : d50;
                cell_ =
                    RECT{cell_.left + d75, cell_.top + tb, cell_.right - d75, cell_.bottom - tb};
            }
        }
        FitImageRect(&fitted_, pic, cell_);
    }
    // The offset is applied once, to all three rectangles, after every size is known; shifting
    // earlier would let it enter some of them twice.
    cell_ = ShiftRect(cell_, 0, offset_);
    fitted_ = ShiftRect(fitted_, 0, offset_);
    outer_ = ShiftRect(outer_, 0, offset_);
    // Only outer_ moves by the further 36 units; the captions and cut guides follow it, the
    // picture does not.
    if (printMode_ == 2 && paper_->rollBorderless)
        outer_ = ShiftRect(outer_, 0, 36);
    // A clip from the record needs the same offset as the cell. Without one the frame clips to
    // cell_, which for print size 0 reaches beyond outer_.
    clip_ = record_->clipFlag ? ShiftRect(record_->clip, 0, offset_) : cell_;
    LayoutCaptions();
}

// Each block's rectangle is an offset from a corner of outer_. Blocks 0 and 1 are the left caption
// outside and inside the picture, 2 and 3 the right one. On horizontal paper the text is turned,
// so both captions hang on the left edge: the right one at its bottom, the left one at its top.
void UtilObjectFrame::LayoutCaptions()
{
    const bool inside = settings_.v[FS_CAPTION_POS] == 0;
    const PhotoInfoBlock& right = blocks_[inside ? 3 : 2];
    const PhotoInfoBlock& left = blocks_[inside ? 1 : 0];
    auto place = [&](const RECT& block, POINT corner) {
        return ShiftRect(block, corner.x, corner.y);
    };
    if (!paper_->horizontal) {
        rightRect_ = place(right.rect, POINT{outer_.right, outer_.bottom});
        leftRect_ = place(left.rect, POINT{outer_.left, outer_.bottom});
    } else {
        rightRect_ = place(right.rect, POINT{outer_.left, outer_.bottom});
        leftRect_ = place(left.rect, POINT{outer_.left, outer_.top});
    }
    // These captions run along the whole height of the frame, with the block's top and bottom as
    // insets: for an outer edge from 100 to 900, a block of 10 and -10 gives 110 to 890.
    if (inside && record_->horizontalOpen) {
        rightRect_.top = outer_.top + right.rect.top;
        rightRect_.bottom = outer_.bottom + right.rect.bottom;
        leftRect_.top = outer_.top + left.rect.top;
        leftRect_.bottom = outer_.bottom + left.rect.bottom;
    }
    BuildLeftCaption();
    BuildRightCaption();
}

// An empty text means no caption, for drawing as well as for GetDrawRect, so the old text is
// cleared before any early return. An automatic title wins over the FS_LEFT choice, but only when
// the photo has one.
void UtilObjectFrame::BuildLeftCaption()
{
    leftText_[0] = '\0';
    if (photo_ == nullptr || settings_.v[FS_CAPTION_POS] == -1)
        return;
    if (settings_.v[FS_TITLE_AUTO] && photo_->titleText[0] != '\0') {
        CopyString(leftText_, sizeof(leftText_), photo_->titleText);
        return;
    }
    switch (settings_.v[FS_LEFT]) {
    case 0:
        std::snprintf(leftText_, sizeof(leftText_), "%d",
                      settings_.v[FS_NUM_ORDER] == 0 ? photo_->ordinal : photo_->photoNumber);
        break;
    case 1:
        if (photo_->source != PHOTO_SOURCE_SCANNER) {
            const char* slash = std::strrchr(photo_->path, kPathSep);
            // A path without a separator leaves the caption empty.
            if (slash != nullptr)
                CopyString(leftText_, sizeof(leftText_), slash + 1);
        }
        break;
    case 2:
        CopyString(leftText_, sizeof(leftText_), photo_->titleText);
        break;
    default:
        break;
    }
}

// Scanned photos get no right caption, whatever the settings. FS_RIGHT picks the shooting date
// (0), the exposure details (1) or the file date (2); other values leave it empty.
void UtilObjectFrame::BuildRightCaption()
{
    rightText_[0] = '\0';
    if (photo_ == nullptr || photo_->source == PHOTO_SOURCE_SCANNER ||
        settings_.v[FS_CAPTION_POS] == -1)
        return;
    switch (settings_.v[FS_RIGHT]) {
    case 0:
        CopyString(rightText_, sizeof(rightText_), photo_->shootingDate);
        break;
    case 2:
        CopyString(rightText_, sizeof(rightText_), photo_->fileDate);
        break;
    case 1: {
        std::string t;
        // The order must match the five settings that start at FS_EXP, since the loop pairs them
        // by index. Empty details are skipped together with their space.
        const char* parts[5] = {photo_->shutterText, photo_->fNumberText, photo_->isoText,
                                photo_->modelText, photo_->flashText};
        for (int i = 0; i < 5; ++i)
            if (settings_.v[FS_EXP + i] && parts[i][0] != '\0')
                t += std::string(parts[i]) + " ";
        CopyString(rightText_, sizeof(rightText_), t.c_str());
        break;
    }
    default:
        break;
    }
}

// The area the frame covers with its captions, in layout units. Caption rectangles are placed even
// when there is no text, so only those with text are counted.
RECT UtilObjectFrame::GetDrawRect() const
{
    if (!valid_)
        return RECT{};
    RECT r = outer_;
    // Here the picture cell ends this far below outer_, half of the extra length Recalc gave it.
    if (SingleRollFrame() && settings_.v[FS_PRINT_SIZE] == 0)
        r.bottom += Tenths(20, paper_->unitsPerInch);
    if (rightText_[0] != '\0')
        r = Union(r, rightRect_);
    if (leftText_[0] != '\0')
        r = Union(r, leftRect_);
    return r;
}

// The scroll offset is not subtracted; a caller working in the visible part has to do that.
void UtilObjectFrame::GetCellRect(RECT* out, SIZE preview, SIZE paper) const
{
    ScaleRectToPreview(out, record_->clipFlag ? clip_ : outer_, paper, preview);
}

int UtilObjectFrame::HasPrintMatchingPhoto() const
{
    return valid_ && photo_ && photo_->correction.kind == CORRECTION_PRINTMATCHING ? 1 : 0;
}

// Without a valid photo the output is left unchanged, so the caller must set it beforehand.
void UtilObjectFrame::GetPhotoRecord(PhotoRecord* out) const
{
    if (valid_ && photo_)
        *out = *photo_;
}

// Writes through the pointer given to the constructor, so everyone sharing that record sees the
// change. Rotation and caption texts depend on it, hence the new Recalc.
void UtilObjectFrame::SetPhotoRecord(const PhotoRecord& record)
{
    if (photo_ == nullptr)
        return;
    *photo_ = record;
    Recalc();
}

void UtilObjectFrame::SetFrameSettings(const FrameSettings& settings)
{
    settings_ = settings;
    Recalc();
}

void UtilObjectFrame::SetDisplayMode(int mode)
{
    mode_ = mode;
    Recalc();
}

int UtilObjectFrame::GetPhotoSourceId() const
{
    return valid_ && photo_ ? photo_->source : 0;
}

// Gives 1 when a path was written. JoinPath reports success as 0, so its result is turned round.
int UtilObjectFrame::GetThumbnailPath(char* out, size_t size) const
{
    // A cache file of another version may hold another geometry than the photo's own.
    if (photo_ == nullptr || resources_ == nullptr || resources_->thumbnailFolder[0] == '\0' ||
        !IsCurrentThumbnailCacheName(photo_->cacheName))
        return 0;
    return JoinPath(out, size, resources_->thumbnailFolder, photo_->cacheName) == 0 ? 1 : 0;
}

// Without a photo the default correction is written, so no values from an earlier frame remain in
// the output.
void UtilObjectFrame::PrepareFilterSettings(PhotoCorrection* correction)
{
    *correction = photo_ ? photo_->correction : PhotoCorrection{};
}

namespace
{
// Eight strokes, two at each corner pointing outward along the edges.
void DrawCutMarks(DrawTarget* dc, const RECT& r, int32_t width, int32_t length, int32_t gap,
                  COLORREF color)
{
    const int32_t xs[2] = {r.left, r.right};
    const int32_t ys[2] = {r.top, r.bottom};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const int32_t x = xs[i], y = ys[j];
            // The signs point away from the rectangle. At a left edge of 100 with gap and length
            // 3, the stroke runs from 97 to 94; min and max then put the ends in rising order for
            // FillRect.
            const int32_t sy = j == 0 ? -1 : 1, sx = i == 0 ? -1 : 1;
            // Vertical stroke beyond the corner, horizontal stroke beside it.
            const int32_t v0 = y + sy * gap, v1 = y + sy * (gap + length);
            dc->FillRect(
                RECT{x - width / 2, std::min(v0, v1), x - width / 2 + width, std::max(v0, v1)},
                color);
            const int32_t h0 = x + sx * gap, h1 = x + sx * (gap + length);
            dc->FillRect(
                RECT{std::min(h0, h1), y - width / 2, std::max(h0, h1), y - width / 2 + width},
                color);
        }
}

// All four bars lie inside r, so the frame never grows beyond the rectangle it marks.
void FrameRect(DrawTarget* dc, const RECT& r, int32_t w, COLORREF c)
{
    dc->FillRect(RECT{r.left, r.top, r.right, r.top + w}, c);
    dc->FillRect(RECT{r.left, r.bottom - w, r.right, r.bottom}, c);
    dc->FillRect(RECT{r.left, r.top, r.left + w, r.bottom}, c);
    dc->FillRect(RECT{r.right - w, r.top, r.right, r.bottom}, c);
}
} // namespace

// Shared by preview and print. Printing needs settings and strip, the preview needs the preview
// target; the pointer of the other mode is null and must not be read. The right caption comes
// first because the room it used limits the left one.
void UtilObjectFrame::DrawCaptionsOn(DrawTarget* dc, bool printing,
                                     const LayoutPrintSettings* settings, const RECT& strip,
                                     const PreviewTarget* preview)
{
    const bool inside = settings_.v[FS_CAPTION_POS] == 0;
    const PhotoInfoBlock& right = blocks_[inside ? 3 : 2];
    const PhotoInfoBlock& left = blocks_[inside ? 1 : 0];
    // Printer positions are counted from the top of the strip, preview positions from the scrolled
    // corner. A caption crossing two strips is thus drawn in both, each time with its rectangle
    // shifted.
    auto toDevice = [&](const RECT& r) {
        RECT out;
        if (printing) {
            LayoutRectToPrinter(&out, r, *paper_, settings->resolution);
            out = ShiftRect(out, 0, -strip.top);
        } else {
            ScaleRectToPreview(&out, r, preview->paper, preview->preview);
            out = ShiftRect(out, -preview->offset.x, -preview->offset.y);
        }
        return out;
    };
    auto styleFor = [&](const PhotoInfoBlock& b) {
        // Works on a copy, so the block keeps its font height in layout units for the next drawing
        // at another scale.
        LayoutTextStyle s = b.style;
        if (printing)
            s.font.height =
                ScaleLengthToPrinter(s.font.height, settings->resolution, paper_->unitsPerInch);
        else
            s.font.height =
                std::max(2, ScaleLengthToPreview(s.font.height, preview->paper, preview->preview));
        return s;
    };
    int used = 0;
    if (rightText_[0] != '\0') {
        const RECT r = toDevice(rightRect_);
        used = printing ? DrawPrintText(dc, rightText_, r, styleFor(right), *paper_,
                                        settings->resolution, 1)
                        : DrawPreviewText(dc, rightText_, r, styleFor(right), *paper_, 1);
    }
    if (leftText_[0] != '\0') {
        RECT r = toDevice(leftRect_);
        // The left caption gives way to what the right one used.
        if (used > 0)
            r = LeftCaptionRoom(r, toDevice(rightRect_), used, paper_->horizontal != 0);
        if (printing)
            DrawPrintText(dc, leftText_, r, styleFor(left), *paper_, settings->resolution, 1);
        else
            DrawPreviewText(dc, leftText_, r, styleFor(left), *paper_, 1);
    }
    const COLORREF black = MakeColorRef(0, 0, 0);
    const RECT outer = toDevice(outer_);
    const int guide = settings_.v[FS_CUT_GUIDE];
    if (!printing) {
        // A single roll frame shows no cut guides in the preview; they appear only in print.
        if (SingleRollFrame())
            return;
        if (guide == 1)
            FrameRect(dc, outer, 1, black);
        else if (guide == 0)
            DrawCutMarks(dc, outer, 1, 3, 3, black);
        return;
    }
    const int upi = paper_->unitsPerInch;
    // At least one printer row, so the guide does not vanish when the scaled width rounds down to
    // zero.
    const int32_t stroke = std::max(1, ScaleLengthToPrinter(2, settings->resolution, upi));
    if (!SingleRollFrame()) {
        const int32_t mark = ScaleLengthToPrinter(42, settings->resolution, upi);
        if (guide == 1)
            FrameRect(dc, outer, stroke, black);
        else if (guide == 0)
            DrawCutMarks(dc, outer, stroke, mark, mark, black);
    } else if (guide == 1) {
        // A single roll frame gets lines across its top and bottom only, none along the sides.
        dc->FillRect(RECT{outer.left, outer.top, outer.right, outer.top + stroke}, black);
        dc->FillRect(RECT{outer.left, outer.bottom - stroke, outer.right, outer.bottom}, black);
    } else if (guide == 0) {
        const int32_t bar = ScaleLengthToPrinter(71, settings->resolution, upi);
        // Short bars at both ends of the top and bottom edges; subtracting the stroke keeps the
        // lower ones inside outer_.
        for (int32_t y : {outer.top, outer.bottom - stroke}) {
            dc->FillRect(RECT{outer.left, y, outer.left + bar, y + stroke}, black);
            dc->FillRect(RECT{outer.right - bar, y, outer.right, y + stroke}, black);
        }
    }
}

int UtilObjectFrame::DrawPreview(const PreviewTarget& t)
{
    const int rc = UtilObjectImage::DrawPreview(t);
    if (rc != 0)
        return rc;
    DrawCaptionsOn(t.surface.dc, false, nullptr, RECT{}, &t);
    return 0;
}

int UtilObjectFrame::PrintPrepare(const PrintPrepareArgs& args)
{
    return UtilObjectImage::PrintPrepare(args);
}

int UtilObjectFrame::PrintBand(const PrintTarget& target, const LayoutPrintSettings& settings,
                               const RECT& strip)
{
    const int rc = UtilObjectImage::PrintBand(target, settings, strip);
    if (rc != 0)
        return rc;
    // Captions go on after the picture so that it cannot cover them. An invalid frame is skipped,
    // because Recalc never placed its rectangles.
    if (valid_)
        DrawCaptionsOn(target.dc, true, &settings, strip, nullptr);
    return 0;
}

// Only the corner of the fitted picture is saved, not its size; the record and resources are
// passed on as pointers and must outlive the state.
void UtilObjectFrame::GetPlacementState(FramePlacementState* out) const
{
    out->record = record_;
    out->resources = resources_;
    out->valid = valid_;
    out->camera = camera_;
    out->info = info_;
    out->turn = turn_;
    out->cell = cell_;
    out->fittedCorner = POINT{fitted_.left, fitted_.top};
}

void UtilObjectFrame::SetPlacementState(const FramePlacementState& state)
{
    if (state.record == nullptr)
        return; // every placement works from a frame record
    record_ = state.record;
    resources_ = state.resources;
    valid_ = state.valid;
    camera_ = state.camera;
    info_ = state.info;
    turn_ = state.turn;
    cell_ = state.cell;
    // The size comes from this frame's current picture, and only the corner from the state.
    const int32_t w = fitted_.right - fitted_.left, h = fitted_.bottom - fitted_.top;
    fitted_ = RECT{state.fittedCorner.x, state.fittedCorner.y, state.fittedCorner.x + w,
                   state.fittedCorner.y + h};
    // For a valid frame this works out turn, cell and fitted picture afresh from the new record.
    // For an invalid one it returns at once, and the copied values stand.
    Recalc();
}

// Cuts the left caption back to where the right one's text begins, measured from the right block's
// far edge. If that edge is at 1000 and 650 were used, the left caption ends at 350 at the latest.
// The lower limit gives an empty rectangle instead of a reversed one when nothing is left.
RECT LeftCaptionRoom(const RECT& left, const RECT& right, int used, bool horizontal)
{
    RECT r = left;
    if (used <= 0)
        return r;
    // Blocks on lines of their own (one above the other, or side by side when turned) do not
    // meet, so the left caption keeps its whole line.
    const bool shareLine = horizontal ? left.left < right.right && right.left < left.right
                                      : left.top < right.bottom && right.top < left.bottom;
    if (!shareLine)
        return r;
    if (horizontal)
        r.bottom = std::max(r.top, std::min(r.bottom, right.bottom - used));
    else
        r.right = std::max(r.left, std::min(r.right, right.right - used));
    return r;
}

// ---- Empty frame ------------------------------------------------------------------------

UtilObjectFrameBlank::UtilObjectFrameBlank(const LayoutFrameRecord* record,
                                           const LayoutPaperInfo* paper,
                                           const DocumentResources* resources)
    : UtilObjectFrame(record, paper, resources, OBJ_FRAME_BLANK)
{
    UtilObjectFrameBlank::Recalc();
}

// With no photo there is nothing to turn, fit or caption, so cell and outer edge are the same
// rectangle.
void UtilObjectFrameBlank::Recalc()
{
    cell_ = ShiftRect(record_->clipFlag ? record_->clip : record_->rect, 0, offset_);
    outer_ = cell_;
}

void UtilObjectFrameBlank::GetCellRect(RECT* out, SIZE preview, SIZE paper) const
{
    ScaleRectToPreview(out, cell_, paper, preview);
}

// A missing blank picture or a cell scaled down to nothing is no error: the frame simply stays
// undrawn.
int UtilObjectFrameBlank::DrawPreview(const PreviewTarget& t)
{
    if (resources_ == nullptr || resources_->blankPicture[0] == '\0')
        return 0;
    RECT cell;
    ScaleRectToPreview(&cell, cell_, t.paper, t.preview);
    cell = ShiftRect(cell, -t.offset.x, -t.offset.y);
    SIZE box{cell.right - cell.left, cell.bottom - cell.top};
    if (box.cx <= 0 || box.cy <= 0)
        return 0;
    DibImage picture;
    const int rc = LoadImageDib(resources_->blankPicture, &picture, &box);
    if (rc != 0)
        return rc;
    // A bitmap stored from the top down has a negative height, so the source rectangle needs the
    // absolute value.
    const RECT src{0, 0, picture.header.biWidth, std::abs(picture.header.biHeight)};
    DrawDibScaledMasked(t.surface, cell, picture, src);
    FreeDibImage(&picture);
    return 0;
}
