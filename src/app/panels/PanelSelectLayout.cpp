// The select-layout panel.
#include "app/panels/PanelSelectLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/panels/CorrectionCheck.h"
#include "app/panels/MarginKind.h"
#include "app/panels/PaperTypeTable.h"
#include "common/DrawHelpers.h"
#include "common/Paths.h"
#include "common/Rect.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "imaging/UtilImageFile.h"
#include "layout/UtilObjectPage.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "printing/DriverSettings.h"
#include "printing/PrintSettings.h"
#include "app/panels/PrinterChange.h"
#include "printing/SelectPrinterDlg.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{

// Lets the user pick a paper and a layout for it, builds a document from the photos and previews
// its pages. ChoosePaper filters and sorts the catalogue into working_ and then calls
// ChooseLayout, which puts the new document into ctx.document. previewState_ steers the drawing: 1
// renders the page into cache_, 2 copies the cached picture, 3 shows no page. Build errors stay in
// layoutError_, while previewError_ is set during painting. The photo records must exist before a
// paper or layout is chosen, since the document is created from them.
constexpr int kCtlPrinterCaption = 53;
constexpr int kCtlPaperCaption = 73;
constexpr int kCtlPageCounter = 138;
constexpr int kCtlComment = 139;
constexpr int kCtlPageOption = 2330;
constexpr int kCtlLayoutOptions = 2350;
constexpr int kCtlPrinterChoice = 2351;
constexpr int kCtlUprightPrev = 300;
constexpr int kCtlUprightNext = 303;
constexpr int kCtlWidePrev = 402;
constexpr int kCtlWideNext = 401;

// Gives null, not the whole text, for a path without a separator; CompareLayouts relies on that to
// sort such paths first.
const char* FileNamePart(const char* path)
{
    const char* slash = std::strrchr(path, kPathSep);
    return slash ? slash + 1 : nullptr;
}

} // namespace

// Writes one record per copy. The ordinal is the place in the whole list, while the photo number
// counts only photos that are printed. Copies of 2, 0 and 1 give three records with ordinal/number
// 1/1, 1/1 and 3/2.
void BuildPhotoRecords(const PhotoList& photos, std::vector<PhotoRecord>* records)
{
    records->clear();
    int number = 0;
    for (int i = 0; i < photos.Count(); ++i) {
        const PhotoEntry& e = photos[i];
        if (e.copies <= 0)
            continue;
        ++number;
        PhotoRecord r = MakePhotoRecord(e);
        r.ordinal = i + 1;
        r.photoNumber = number;
        records->insert(records->end(), static_cast<size_t>(e.copies), r);
    }
}

// Orders by group, then by order number, then by file name without its folder. It must stay a
// strict ordering, as the sort in ChoosePaper requires.
bool CompareLayouts(const LayoutSummary& a, const LayoutSummary& b)
{
    if (a.groupNo != b.groupNo)
        return a.groupNo < b.groupNo;
    if (a.orderNo != b.orderNo)
        return a.orderNo < b.orderNo;
    const char* na = FileNamePart(a.layoutPath);
    const char* nb = FileNamePart(b.layoutPath);
    // A missing name comes before a present one; two missing names count as equal, so neither is
    // less than the other.
    if (na == nullptr || nb == nullptr)
        return na == nullptr && nb != nullptr;
    return std::strcmp(na, nb) < 0; // strcmp compares as unsigned characters
}

// Style -1 empties the template and 0 to 3 copy that row, so styleTexts must have four rows in
// sequence. Any other style returns false and leaves the template as it was.
bool SetNumberTemplateFromStyle(PageSettings* settings, const char (*styleTexts)[130])
{
    const int style = settings->numberStyle;
    if (style == -1) {
        settings->numberTemplate[0] = '\0';
        return true;
    }
    if (style < 0 || style > 3)
        return false;
    CopyString(settings->numberTemplate, sizeof(settings->numberTemplate), styleTexts[style]);
    return true;
}

// Collects the folders and names a new document works with. When the Image folder's path cannot be
// joined, the blank picture stays as the structure was constructed.
DocumentResources LayoutDocumentResources(const AppState& s)
{
    DocumentResources res;
    CopyString(res.thumbnailFolder, sizeof(res.thumbnailFolder), s.thumbnailCache.folder.c_str());
    char image[512];
    if (JoinPath(image, sizeof(image), s.configFolder, "Image") == 0)
        JoinPath(res.blankPicture, sizeof(res.blankPicture), image, "BLKICON.bmp");
    CopyString(res.defaultFace, sizeof(res.defaultFace), s.standardFontName);
    return res;
}

// Applies only while the picture kind is 0. The path goes into both the caller's settings and the
// document, so a later SetPageSettings with the same structure keeps it.
void SetStandardLabelPicture(const AppState& s, UtilDocument* document, PageSettings* page)
{
    if (page->titlePictureKind != 0)
        return;
    char udl[512];
    JoinPath(udl, sizeof(udl), s.configFolder, "udl");
    JoinPath(page->titlePicture, sizeof(page->titlePicture), udl, "W_label.bmp");
    document->SetPageSettings(*page);
}

// Puts the settings kept in AppState onto a freshly built document. Frame settings are restored
// only for a layout with a unique number. The result is false when no page settings were kept; the
// page and the document's page settings then stay untouched.
bool ApplyKeptLayoutSettings(AppState& s, UtilDocument* document, const FrameSettings& defaults,
                             bool hasUniqueNo, PageSettings* page)
{
    if (hasUniqueNo) {
        const int frames = std::max(document->GetFrameCount(), 0);
        // The kept list is fitted to the new frame count: extra entries are cut and added ones get
        // the defaults. With 2 kept and 3 frames, the third frame gets the defaults.
        s.savedFrameSettings.resize(static_cast<size_t>(frames), defaults);
        // The list counts from 0 but the document numbers its frames from 1.
        for (int i = 0; i < frames; ++i)
            document->SetFrameSettings(s.savedFrameSettings[static_cast<size_t>(i)], i + 1);
    }
    if (!s.savedPageSettings)
        return false;
    *page = *s.savedPageSettings;
    document->SetPageSettings(*page);
    return true;
}

std::string ControlCaption(UtilUI* ui, int panel, int control)
{
    UiControl* c = ui ? ui->GetControl(panel, control) : nullptr;
    return c ? c->caption : std::string();
}

void OffsetRectangle(RECT* rect, int dx, int dy)
{
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
}

// Limits a rectangle to the box around the target's clip, or to the whole surface when there is no
// clip. Being one box, it also covers gaps: clip parts at x 0 to 10 and 90 to 100 count as 0 to
// 100. Without a target the rectangle comes back unchanged.
RECT ClipToPaintArea(const RECT& rect, const DrawTarget* target)
{
    if (target == nullptr)
        return rect;
    const SIZE size = target->GetSize();
    RECT area{0, 0, size.cx, size.cy};
    DrawRegion clip;
    if (target->GetClip(&clip) && !clip.rects.empty()) {
        // The box must start from the first clip rectangle; starting from the whole surface, the
        // unions could not make it smaller.
        area = clip.rects[0];
        for (const RECT& r : clip.rects)
            UnionRects(&area, area, r);
    }
    RECT out{};
    IntersectRects(&out, rect, area);
    return out;
}

// Clamps in screen coordinates and returns to the caller's own. With origin x 100 and a screen
// 1024 wide, -150 to 1000 becomes -50 to 1100, is cut to 0 to 1024 and returns as -100 to 924. A
// rectangle wholly outside collapses onto the nearest edge. The screen size must not be negative.
RECT ClampToScreen(const RECT& rect, POINT origin, SIZE screen)
{
    RECT r = rect;
    OffsetRectangle(&r, origin.x, origin.y);
    r.left = std::clamp(r.left, 0, screen.cx);
    r.right = std::clamp(r.right, 0, screen.cx);
    r.top = std::clamp(r.top, 0, screen.cy);
    r.bottom = std::clamp(r.bottom, 0, screen.cy);
    OffsetRectangle(&r, -origin.x, -origin.y);
    return r;
}

// Checks the grid sizes and looks up the controls once, so later drawing uses stored rectangles.
// It throws the int -1 when the grid is too large, a needed cell is missing or the catalogue
// cannot be allocated. No document is built here; that waits for Show.
PanelSelectLayout::PanelSelectLayout(PanelContext& context, const PanelRequest& request)
    : Panel(context, request.id, request.helpTopic)
{
    panelNumber = request.uiPanel != 0 ? request.uiPanel : UI_PANEL_SELECT_LAYOUT;
    AppState& s = ctx.app;
    // Grid units beyond the ui.def cells would read rectangles of controls that are not
    // there, and the layout cells would run into the page-option check.
    const int paperCells = PaperColumns() * PaperRows();
    const int layoutCells = LayoutColumns() * LayoutRows();
    if (paperCells > kLayoutFirstCell - kPaperFirstCell || layoutCells > kThumbnails)
        throw -1;
    if (ui) {
        CopyString(captionPrefix, sizeof(captionPrefix),
                   ControlCaption(ui, panelNumber, kCtlPrinterCaption).c_str());
        CopyString(paperSuffix_, sizeof(paperSuffix_),
                   ControlCaption(ui, panelNumber, kCtlPaperCaption).c_str());
        // The icon box is 55 by 55, starting 20 to the right of the cell's left edge and level
        // with its top.
        for (int k = 0; k < PaperRows(); ++k) {
            UiControl* c = ui->GetControl(panelNumber, kPaperFirstCell + k);
            if (c == nullptr)
                throw -1;
            paperIcons_.push_back(RECT{c->rect.left + 20, c->rect.top, c->rect.left + 75,
                                       c->rect.top + 55});
        }
        for (int k = 0; k < LayoutRows(); ++k) {
            UiControl* c = ui->GetControl(panelNumber, kLayoutFirstCell + k);
            if (c == nullptr)
                throw -1;
            layoutCells_.push_back(c->rect);
        }
    }
    const KvtVersionRange range = s.kvtVersionRange ? *s.kvtVersionRange : KvtVersionRange();
    catalogue_.reset(new (std::nothrow) UtilLayoutList(s.kvtFolder, &range));
    if (!catalogue_)
        throw -1;
}

PanelSelectLayout::~PanelSelectLayout()
{
    print_.reset();
    catalogue_.reset();
    DestroyDibSurface(&cache_);
    for (DibImage& t : thumbnails_)
        FreeDibImage(&t);
    // The document belongs to the slot; it is only left as it is.
}

// The checked way into working_: an index outside the list gives null, so callers may pass cells
// past the end or the -1 that lastBuiltLayout_ holds after a reset.
const LayoutSummary* PanelSelectLayout::WorkingRow(int i) const
{
    return i >= 0 && i < WorkingCount() ? &working_[static_cast<size_t>(i)] : nullptr;
}

// Decides what Next does: with a known model the base class handles it, otherwise this panel
// starts the print itself.
bool PanelSelectLayout::ModelKnown() const
{
    return ctx.printerTables.words.modelKnown != 0;
}

// These four give at least 1 even when a grid unit is 0 or negative, because the results are used
// as divisors.
int PanelSelectLayout::PaperColumns() const { return std::max(1, ctx.app.gridUnits[0]); }
int PanelSelectLayout::PaperRows() const { return std::max(1, ctx.app.gridUnits[1]); }
int PanelSelectLayout::LayoutColumns() const { return std::max(1, ctx.app.gridUnits[2]); }
int PanelSelectLayout::LayoutRows() const { return std::max(1, ctx.app.gridUnits[3]); }

// Rounds up to whole rows and takes off the visible ones. Ten entries in 3 columns make 4 rows, so
// with 2 rows in view the last top row is 2. A list that fits gives 0.
int PanelSelectLayout::LastTopRow(int count, int columns, int rows) const
{
    const int total = (count + columns - 1) / columns;
    return std::max(0, total - rows);
}

// Needs a ui, which it does not check. With an unknown model Next carries the print caption, and
// the separate print step is disabled.
void PanelSelectLayout::ApplyNextCaption()
{
    AppState& s = ctx.app;
    if (ModelKnown()) {
        ui->SetControlText(panelNumber, CMD_NEXT, s.strings[STR_NEXTCAPTION], 0);
        ui->SetControlState(panelNumber, CMD_GOTO_PRINT, s.defaultControlStates[5], 0);
    } else {
        ui->SetControlText(panelNumber, CMD_NEXT, s.strings[STR_PRINTCAPTION], 0);
        ui->SetControlState(panelNumber, CMD_GOTO_PRINT, UI_DISABLE, 0);
    }
}

// Serves the first showing as well as a return from another panel. The document and its cached
// picture are kept if they still hold, the page is only rendered again if the document was edited,
// and the paper and layout are chosen anew if there is no document or the last build failed.
void PanelSelectLayout::Show()
{
    AppState& s = ctx.app;
    if (ui == nullptr)
        return;
    // 1, 2: flow and step buttons
    if (s.flowTable[PANEL_SELECTLAYOUT].back == -1)
        ui->SetControlState(panelNumber, CMD_BACK, UI_DISABLE, 0);
    if (s.flowTable[PANEL_SELECTLAYOUT].next == -1)
        ui->SetControlState(panelNumber, CMD_NEXT, UI_DISABLE, 0);
    if (s.flowTable[PANEL_LAYOUTOPTION].back == -1)
        ui->SetControlState(panelNumber, kCtlLayoutOptions, UI_DISABLE, 0);
    s.defaultControlStates[3] = 1;
    ui->SetControlState(panelNumber, CMD_GOTO_LAYOUT, UI_FOCUS, 0); // the panel's own step is lit
    ui->SetControlState(panelNumber, CMD_GOTO_SELECTPHOTO, s.defaultControlStates[1], 0);
    ui->SetControlState(panelNumber, CMD_GOTO_EDITPHOTO, s.defaultControlStates[2], 0);
    ui->SetControlState(panelNumber, CMD_GOTO_PRINT, s.defaultControlStates[5], 0);
    // 3: the page-option check of the paper row
    const PrinterCapabilityTables& t = ctx.printerTables;
    if (t.paperSizeCount > 0 && t.paperSizeIndex >= 0 && t.paperSizeIndex < t.paperSizeCount)
        ui->SetControlState(panelNumber, kCtlPageOption,
                            t.paperSizes[t.paperSizeIndex].rollOptionState, 0);
    // 4, 5
    ApplyNextCaption();
    SetPrinterCaption(kCtlPrinterCaption, 0);
    UpdatePaperCaption(0);
    // 7 matches no single column in RepaintColumns, so the next repaint covers the whole panel.
    repaint_ = 7;
    // 6
    if (cache_.pixels == nullptr)
        CreateDibSurface(&cache_, SIZE{previewRect_.right - previewRect_.left,
                                       previewRect_.bottom - previewRect_.top},
                         24);
    // 7
    if (s.currentLayoutIndex < 0) {
        // Emptying the slot makes the steps below build the records and the document again.
        ctx.document.Reset();
    } else if (Doc() != nullptr && layoutError_ == 0) {
        if (s.documentEdited) {
            s.documentEdited = 0;
            previewState_ = 1;
            // Editing may have changed the number of pages, so the count is read again and the
            // shown page is pulled back into range.
            pageCount_ = Doc()->GetPageCount();
            previewPage_ = std::clamp(previewPage_, 1, std::max(1, pageCount_));
            UpdateScrollButtons();
            UpdatePageCounter(0, 0);
        } else {
            // Nothing changed, so the picture in cache_ is still right and no rendering is needed.
            previewState_ = 2;
        }
    } else {
        previewState_ = 1;
        previewPage_ = 1;
    }
    // 8
    if (Doc() == nullptr || s.photoRecordsStale) {
        // Cleared before building, so the records are not built again on the next showing for the
        // same change.
        s.photoRecordsStale = 0;
        if (BuildImageInstances() != 0) {
            ShowMessageBox(s.errorStrings[ERRSTR_EXECUTE], s.strings[STR_PROGRAMTITLE],
                           MessageBoxIcon::Stop);
            PostToWindow(WM_PANEL_QUIT, static_cast<uintptr_t>(id), 0);
            return;
        }
    }
    // 9
    if (Doc() == nullptr || layoutError_ != 0) {
        // The argument 0 keeps the chosen layout row and scroll position instead of going back to
        // the first.
        const int rc = ChoosePaper(0);
        layoutError_ = rc;
        // No drawing is asked for, because the panel is shown further down.
        if (rc != 0)
            DisablePreviewControls(false);
        UpdatePageCounter(0, rc != 0);
        LoadLayoutThumbnails();
        if (rc == 0)
            UpdateOptionCheck(0);
    } else {
        UpdateOptionCheck(0);
    }
    UpdateScrollButtons();
    // Must follow UpdateScrollButtons, which hides surplus cells; MarkGrid leaves hidden cells
    // alone.
    MarkGrid(kPaperFirstCell, chosenPaper_, paperTopRow_, PaperColumns(), PaperRows());
    MarkGrid(kLayoutFirstCell, chosenLayout_, layoutTopRow_, LayoutColumns(), LayoutRows());
    // 10
    ui->ShowPanel(panelNumber, 1, [this](DibSurface* canvas, intptr_t) { PaintCallback(canvas); });
    // 11
    if (layoutError_ != 0) {
        // The errors are looked at only after ShowPanel, because a page's rendering error arises
        // in the paint callback.
        DisablePreviewControls(true);
        ReportLayoutError(layoutError_);
    } else if (previewError_ != 0) {
        DisablePreviewControls(true);
        ReportLayoutError(previewError_);
    }
}

// Fills records_ for the document. The stored count is that of copies, not of photos, so copies of
// 2, 0 and 1 store 3. When memory runs out the records are emptied, the stored count stays as it
// was and Show closes the panel.
int PanelSelectLayout::BuildImageInstances()
{
    // An empty photo list gives an empty record array: the document is built from no photos.
    records_.clear();
    try {
        BuildPhotoRecords(ctx.photos, &records_);
    } catch (const std::bad_alloc&) {
        records_.clear();
        return ERR_NOMEMORY;
    }
    ctx.app.documentPhotoCount = static_cast<int32_t>(records_.size());
    return 0;
}

int PanelSelectLayout::LoadLayoutCatalogue()
{
    // The catalogue is read into full_ once, and each call then starts from a fresh copy. That
    // copy is needed because ChoosePaper throws rows out of working_; filtering an already
    // filtered list would lose the layouts of other papers.
    if (!enumerated_) {
        int count = 0;
        catalogue_->Enumerate(&full_, &count);
        enumerated_ = true;
        if (full_.empty()) {
            catalogue_->Enumerate(&working_, &count);
            return working_.empty() ? ERR_NOMEMORY : 0;
        }
    }
    working_ = full_;
    return 0;
}

// Settles the paper row, rebuilds working_ with the layouts that fit it, then settles the layout
// row and builds the document through ChooseLayout. A pending start layout overrides both rows. A
// nonzero reset goes back to the first layout and forgets the last built one. The result is 0 or
// an error code, which the callers keep in layoutError_.
int PanelSelectLayout::ChoosePaper(int reset)
{
    AppState& s = ctx.app;
    PrinterCapabilityTables& t = ctx.printerTables;
    const bool startLayout = s.startLayoutId[0] != '\0';
    if (startLayout && s.startPaperType > 0) {
        // The first row of the start layout's paper; a printer without that paper keeps the
        // row already chosen.
        for (int i = 0; i < t.paperSizeCount; ++i)
            if (t.paperSizes[i].paperType == s.startPaperType) {
                chosenPaper_ = i;
                break;
            }
        // Puts the chosen row on a page boundary and then limits it. With one column, 5 visible
        // rows and 8 papers, entry 7 gives 7 / 5 * 5 = 5, which is limited to the last top row 3.
        const int top = (chosenPaper_ / PaperColumns()) / PaperRows() * PaperRows();
        paperTopRow_ =
            std::clamp(top, 0, LastTopRow(t.paperSizeCount, PaperColumns(), PaperRows()));
    }
    // Must come before the clamp: with no papers its upper limit would be -1, below the lower one,
    // which std::clamp does not allow.
    if (t.paperSizeCount <= 0)
        return ERR_NOMEMORY;
    chosenPaper_ = std::clamp(chosenPaper_, 0, t.paperSizeCount - 1);
    const PaperSizeEntry& row = t.paperSizes[chosenPaper_];
    paperType_ = row.paperType;
    // The shared tables are told the row too, and Show reads the roll option's state through this
    // index.
    t.paperSizeIndex = chosenPaper_;
    if (ui)
        ui->SetControlState(panelNumber, kCtlPageOption, row.rollOptionState, 0);
    const int rc = LoadLayoutCatalogue();
    if (rc != 0)
        return rc;
    std::vector<LayoutSummary> kept;
    const KvtVersionRange range = s.kvtVersionRange ? *s.kvtVersionRange : KvtVersionRange();
    for (const LayoutSummary& l : working_) {
        if (l.paperType != paperType_)
            continue;
        bool excluded = false;
        // The exclusion list ends at its first 0 or when it is full, so a layout whose unique
        // number is 0 cannot be excluded by it.
        for (int e = 0; e < kExcludedLayouts && row.excludedLayouts[e] != 0; ++e)
            excluded = excluded || row.excludedLayouts[e] == l.uniqueNo;
        if (!excluded && PaperTakesLayoutFile(row, range, l.layoutPath))
            kept.push_back(l);
    }
    // The sort is stable, so layouts that compare equal keep their catalogue order.
    std::stable_sort(kept.begin(), kept.end(), CompareLayouts);
    working_ = std::move(kept);
    if (reset) {
        chosenLayout_ = 0;
        // Rows now mean other layouts, so the same row number must not count as the layout built
        // last; -1 keeps ChooseLayout from applying that layout's settings.
        lastBuiltLayout_ = -1;
        layoutTopRow_ = 0;
    }
    if (startLayout) {
        // A start layout with a path separator is taken as a full path; a bare name is looked for
        // in the layout folder.
        char path[512];
        if (std::strchr(s.startLayoutId, kPathSep) != nullptr)
            CopyString(path, sizeof(path), s.startLayoutId);
        else
            JoinPath(path, sizeof(path), s.kvtFolder, s.startLayoutId);
        // Starts one past the end, so a start layout that is not found gives a null row and
        // ERR_BADFILE instead of some other layout.
        chosenLayout_ = WorkingCount();
        for (int i = 0; i < WorkingCount(); ++i)
            if (CompareNoCase(working_[static_cast<size_t>(i)].layoutPath, path) == 0) {
                chosenLayout_ = i;
                break;
            }
        const int top = (chosenLayout_ / LayoutColumns()) / LayoutRows() * LayoutRows();
        layoutTopRow_ = std::clamp(top, 0, LastTopRow(WorkingCount(), LayoutColumns(), LayoutRows()));
        // The start layout is used up here; otherwise every later choice of a paper would jump
        // back to it.
        s.startLayoutId[0] = '\0';
    }
    UpdatePaperCaption(0);
    // The result is held back so that the button texts below are refreshed after a failure as
    // well.
    const int result = ChooseLayout();
    UpdatePaperButtonTexts();
    UpdateLayoutButtonTexts();
    return result;
}

// Builds the document for chosenLayout_ and brings controls, captions and kept settings in line
// with it. The old document is dropped first, so a failure leaves the slot empty, the comment and
// page counter blank and the error code returned. It does not draw; callers repaint.
int PanelSelectLayout::ChooseLayout()
{
    AppState& s = ctx.app;
    // A paper without layouts, or a start layout that is none of its layouts, leaves no row
    // to build from: the layout is reported as unusable instead of reading past the list.
    const LayoutSummary* chosen = WorkingRow(chosenLayout_);
    if (chosen == nullptr) {
        ctx.document.Reset();
        if (ui)
            ui->SetControlText(panelNumber, kCtlComment, "", 0);
        UpdateScrollButtons();
        UpdatePageCounter(0, 1);
        return ERR_BADFILE;
    }
    const LayoutSummary layout = *chosen;
    int marginKind = 0;
    // 1: the paper code words; the source of sheet paper follows the margin kind (step 11)
    WritePaperCodeWords(&ctx.printSettings, paperType_, layout.rollLength);
    // 2
    pageSettings_ = PageSettings();
    frameSettings_ = FrameSettings();
    // The layout's own index is used, not its row in working_, because filtering and sorting have
    // moved the rows.
    int rc = catalogue_->GetLayoutSettings(layout.index, &pageSettings_, &frameSettings_);
    // 3
    ctx.document.Reset();
    if (rc == 0) {
        // 4
        DocumentResources res = LayoutDocumentResources(s);
        UtilDocument* doc = nullptr;
        rc = catalogue_->CreateDocument(&doc, layout.index, 0, 0, records_.data(),
                                        static_cast<int>(records_.size()), &res);
        if (rc != 0) {
            // A failed creation may still hand back an object. It has not gone into the slot, so
            // it must be destroyed and deleted here.
            if (doc) {
                doc->Destroy();
                delete doc;
            }
        } else {
            ctx.document.Set(doc);
        }
    }
    // 5
    if (rc != 0) {
        if (ui)
            ui->SetControlText(panelNumber, kCtlComment, "", 0);
        UpdateScrollButtons();
        UpdatePageCounter(0, 1);
        return rc;
    }
    UtilDocument* doc = Doc();
    // 6
    LayoutCapabilities caps;
    doc->GetLayoutCapabilities(&caps);
    if (caps.v[0] == 0 && caps.v[1] == 0 && caps.v[2] == 0)
        doc->SetMode(1);
    // 7
    s.currentLayoutIndex = layout.index;
    // 8
    SetStandardLabelPicture(s, doc, &pageSettings_);
    // 9
    const int frames = doc->GetFrameCount();
    // Building the same row again brings back the settings kept from last time. For another row
    // they are replaced by those just read from the catalogue, so one layout's changes do not
    // carry over to the next.
    if (chosenLayout_ == lastBuiltLayout_) {
        ApplyKeptLayoutSettings(s, doc, frameSettings_, layout.uniqueNo != 0, &pageSettings_);
    } else {
        if (layout.uniqueNo != 0)
            s.savedFrameSettings.assign(static_cast<size_t>(std::max(frames, 0)), frameSettings_);
        s.savedPageSettings.reset();
        if (SetNumberTemplateFromStyle(&pageSettings_, &s.strings[STR_PAGENUMBERINGSTYLE1]))
            doc->SetPageSettings(pageSettings_);
        s.savedPageSettings = pageSettings_;
    }
    // 10
    lastBuiltLayout_ = chosenLayout_;
    // 11
    if (ctx.printSettings.paperCode != kRollPaperCode) {
        // The margin kind is asked of the document, so the source words can be written only after
        // it has been built.
        GetLayoutMarginKind(doc, &marginKind);
        WriteSheetSourceWords(&ctx.printSettings, marginKind);
    }
    // 12
    if (layout.horizontal != lastOrientation_ && ui) {
        // Only the pair of page buttons that no longer applies is switched off here; the matching
        // pair is left to UpdateScrollButtons.
        if (layout.horizontal) {
            ui->SetControlState(panelNumber, kCtlUprightPrev, UI_DISABLE, 0);
            ui->SetControlState(panelNumber, kCtlUprightNext, UI_DISABLE, 0);
        } else {
            ui->SetControlState(panelNumber, kCtlWidePrev, UI_DISABLE, 0);
            ui->SetControlState(panelNumber, kCtlWideNext, UI_DISABLE, 0);
        }
        lastOrientation_ = layout.horizontal;
    }
    // 13
    pageCount_ = doc->GetPageCount();
    // The upper limit is at least 1, so a document reporting no pages still gives a valid range
    // and page 1.
    previewPage_ = std::clamp(previewPage_, 1, std::max(1, pageCount_));
    UpdateOptionCheck(0);
    if (ui) {
        LayoutHeader header;
        doc->GetLayoutHeader(&header);
        ui->SetControlText(panelNumber, kCtlComment, header.comment, 0);
    }
    UpdateScrollButtons();
    UpdatePageCounter(0, 0);
    if (ui) {
        ui->SetControlState(panelNumber, kCtlLayoutOptions, UI_NORMAL, 0);
        ui->SetControlState(panelNumber, CMD_NEXT, UI_NORMAL, 0);
        if (ModelKnown()) {
            // Undoes DisablePreviewControls, which stores UI_DISABLE in entry 5: the print step
            // takes its state from entry 4 again.
            s.defaultControlStates[5] = s.defaultControlStates[4];
            ui->SetControlState(panelNumber, CMD_GOTO_PRINT, s.defaultControlStates[5], 0);
        }
    }
    return 0;
}

// Shows the document's margin flag on the check: flag 1 gives the normal look, other values the
// focused one. This mirrors OnEvent, where checking writes 0 and unchecking writes 1. A hidden
// check is left alone, since setting a state would bring it into view.
void PanelSelectLayout::UpdateOptionCheck(int redraw)
{
    if (ui == nullptr || Doc() == nullptr)
        return;
    int state = 0;
    ui->GetControlState(&state, panelNumber, kCtlPageOption);
    if (state == UI_INVISIBLE)
        return;
    PageSettings ps;
    Doc()->GetPageSettings(&ps);
    ui->SetControlState(panelNumber, kCtlPageOption, ps.rollMarginFlag == 1 ? UI_NORMAL : UI_FOCUS,
                        redraw);
}

// The caption is the paper's name followed by the suffix read in the constructor. With a row
// outside the table the suffix stands alone.
void PanelSelectLayout::UpdatePaperCaption(int redraw)
{
    if (ui == nullptr)
        return;
    char text[260] = {};
    const PrinterCapabilityTables& t = ctx.printerTables;
    if (chosenPaper_ >= 0 && chosenPaper_ < t.paperSizeCount)
        CopyString(text, sizeof(text), t.paperSizes[chosenPaper_].displayName);
    AppendLimited(text, paperSuffix_, sizeof(text) - std::strlen(text));
    ui->SetControlText(panelNumber, kCtlPaperCaption, text, redraw);
}

// Writes the page as "2/5". A nonzero blank, or having no document, empties the text so that no
// old numbers stay after a failure.
void PanelSelectLayout::UpdatePageCounter(int redraw, int blank)
{
    if (ui == nullptr)
        return;
    char text[32] = {};
    if (!blank && Doc() != nullptr)
        std::snprintf(text, sizeof(text), "%d/%d", previewPage_, pageCount_);
    ui->SetControlText(panelNumber, kCtlPageCounter, text, redraw);
}

void PanelSelectLayout::UpdatePaperButtonTexts()
{
    if (ui == nullptr)
        return;
    const PrinterCapabilityTables& t = ctx.printerTables;
    const int cells = PaperColumns() * PaperRows();
    for (int k = 0; k < cells; ++k) {
        // The top row times the columns is the first visible entry: with top row 2 and 3 columns,
        // cell 1 shows entry 7. Cells past the end get an empty text.
        const int entry = paperTopRow_ * PaperColumns() + k;
        ui->SetControlText(panelNumber, kPaperFirstCell + k,
                           entry < t.paperSizeCount ? t.paperSizes[entry].displayName : "", 0);
    }
}

void PanelSelectLayout::UpdateLayoutButtonTexts()
{
    if (ui == nullptr)
        return;
    const int cells = LayoutColumns() * LayoutRows();
    for (int k = 0; k < cells; ++k) {
        const LayoutSummary* l = WorkingRow(layoutTopRow_ * LayoutColumns() + k);
        ui->SetControlText(panelNumber, kLayoutFirstCell + k, l ? l->title : "", 0);
    }
}

// Lights the chosen entry's cell and sets the other visible ones to normal. If the choice has been
// scrolled out of view, no cell is lit.
void PanelSelectLayout::MarkGrid(int firstCell, int chosen, int topRow, int columns, int rows)
{
    if (ui == nullptr)
        return;
    const int first = topRow * columns;
    const int cells = columns * rows;
    const bool visible = chosen >= first && chosen < first + cells;
    for (int k = 0; k < cells; ++k) {
        int state = 0;
        ui->GetControlState(&state, panelNumber, firstCell + k);
        if (state == UI_INVISIBLE)
            continue;
        ui->SetControlState(panelNumber, firstCell + k,
                            visible && first + k == chosen ? UI_FOCUS : UI_NORMAL, 0);
    }
}

// Sets the scroll buttons and the visibility of the cells of one grid. Upward buttons are off at
// the top row and downward ones at the last. When everything fits, all four are off and the
// surplus cells are hidden: 4 entries in 6 cells hide cells 4 and 5.
void PanelSelectLayout::UpdateGridButtons(int up1, int up2, int down1, int down2, int firstCell,
                                          int count, int topRow, int columns, int rows,
                                          bool showFilled)
{
    const int cells = columns * rows;
    if (count > cells) {
        const int last = LastTopRow(count, columns, rows);
        ui->SetControlState(panelNumber, up1, topRow == 0 ? UI_DISABLE : UI_NORMAL, 0);
        ui->SetControlState(panelNumber, up2, topRow == 0 ? UI_DISABLE : UI_NORMAL, 0);
        ui->SetControlState(panelNumber, down1, topRow >= last ? UI_DISABLE : UI_NORMAL, 0);
        ui->SetControlState(panelNumber, down2, topRow >= last ? UI_DISABLE : UI_NORMAL, 0);
    } else {
        for (int b : {up1, up2, down1, down2})
            ui->SetControlState(panelNumber, b, UI_DISABLE, 0);
        for (int k = count; k < cells; ++k)
            ui->SetControlState(panelNumber, firstCell + k, UI_INVISIBLE, 0);
    }
    if (showFilled) {
        // On the last page fewer cells may be filled: 10 entries, 3 columns, 2 rows and top row 2
        // leave min(6, 10 - 6) = 4.
        const int shown = std::min(cells, count - topRow * columns);
        for (int k = 0; k < shown; ++k) {
            int state = 0;
            ui->GetControlState(&state, panelNumber, firstCell + k);
            // Only hidden cells are changed, so a cell that is lit keeps its focus.
            if (state == UI_INVISIBLE)
                ui->SetControlState(panelNumber, firstCell + k, UI_NORMAL, 0);
        }
    }
}

void PanelSelectLayout::UpdateScrollButtons()
{
    if (ui == nullptr)
        return;
    // Buttons 100 and 103 move one row, 101 and 102 a whole page. The order here is up, up, down,
    // down, which is why 103 stands before 102.
    UpdateGridButtons(100, 101, 103, 102, kPaperFirstCell, ctx.printerTables.paperSizeCount,
                      paperTopRow_, PaperColumns(), PaperRows(), false);
    UpdateGridButtons(200, 201, 203, 202, kLayoutFirstCell, WorkingCount(), layoutTopRow_,
                      LayoutColumns(), LayoutRows(), true);
    // The layout built last is asked, not the chosen one, because the page buttons belong to the
    // document on show.
    const LayoutSummary* l = WorkingRow(lastBuiltLayout_);
    const bool wide = l != nullptr && l->horizontal;
    // Without a page on show the page buttons keep the state they have, so DisablePreviewControls
    // is not undone here.
    if (Doc() == nullptr || previewState_ == 3)
        return;
    ui->SetControlState(panelNumber, wide ? kCtlWidePrev : kCtlUprightPrev,
                        previewPage_ <= 1 ? UI_DISABLE : UI_NORMAL, 0);
    ui->SetControlState(panelNumber, wide ? kCtlWideNext : kCtlUprightNext,
                        previewPage_ >= pageCount_ ? UI_DISABLE : UI_NORMAL, 0);
}

// Loads pictures for the visible layout cells only, so it must run again after each change of
// working_ or layoutTopRow_. All old pictures are freed first; a cell without a layout then has no
// pixels and is skipped when drawing.
void PanelSelectLayout::LoadLayoutThumbnails()
{
    for (DibImage& t : thumbnails_)
        FreeDibImage(&t);
    const int cells = std::min(kThumbnails, LayoutColumns() * LayoutRows());
    for (int k = 0; k < cells; ++k) {
        const LayoutSummary* l = WorkingRow(layoutTopRow_ * LayoutColumns() + k);
        if (l == nullptr)
            continue;
        DibImage& pic = thumbnails_[k];
        // A layout with a unique number gets its picture loaded without a size box and has no
        // substitute. The others are given a 55 by 55 box and fall back to the default icon.
        if (l->uniqueNo != 0) {
            if (l->thumbnailPath[0] != '\0')
                LoadImageDib(l->thumbnailPath, &pic, nullptr);
            continue;
        }
        SIZE box{55, 55};
        if (l->thumbnailPath[0] == '\0' || LoadImageDib(l->thumbnailPath, &pic, &box) != 0) {
            // Anything a failed load left in the slot is freed before the default icon goes into
            // it.
            FreeDibImage(&pic);
            char folder[512], path[512];
            JoinPath(folder, sizeof(folder), ctx.app.configFolder, "Thumbnail");
            JoinPath(path, sizeof(path), folder, "DefaultIcon.tga");
            LoadImageDib(path, &pic, nullptr);
        }
    }
}

// Runs while the ui composes the panel, as arranged in Show. It is also where a page is rendered,
// so previewError_ has its new value only after a repaint.
void PanelSelectLayout::PaintCallback(DibSurface* canvas)
{
    DrawPaperIcons(canvas);
    DrawLayoutThumbnails(canvas);
    DrawPreviewPage(canvas);
}

void PanelSelectLayout::DrawPaperIcons(DibSurface* canvas)
{
    const PrinterCapabilityTables& t = ctx.printerTables;
    for (size_t k = 0; k < paperIcons_.size(); ++k) {
        const int entry = paperTopRow_ * PaperColumns() + static_cast<int>(k);
        // Entries follow one another, so the first one past the table ends the loop, while a paper
        // without a picture only leaves its own cell empty.
        if (entry >= t.paperSizeCount)
            break;
        const DibImage& pic = t.paperSizes[entry].thumbnail;
        if (pic.pixels == nullptr)
            continue;
        DrawDibScaledMasked(*canvas, paperIcons_[k], pic,
                            RECT{0, 0, pic.header.biWidth, std::abs(pic.header.biHeight)});
    }
}

void PanelSelectLayout::DrawLayoutThumbnails(DibSurface* canvas)
{
    for (size_t k = 0; k < layoutCells_.size() && k < kThumbnails; ++k) {
        const DibImage& pic = thumbnails_[k];
        if (pic.pixels == nullptr)
            continue;
        const int w = pic.header.biWidth, h = std::abs(pic.header.biHeight);
        const RECT& cell = layoutCells_[k];
        // Centres the picture vertically: a cell from 100 to 160 and a height of 55 give (260 -
        // 55) / 2 = 102, so it covers 102 to 157.
        const int top = (cell.top + cell.bottom - h) / 2;
        DrawDibMasked(*canvas, RECT{cell.left + 30, top, cell.left + 30 + w, top + h}, pic,
                      RECT{0, 0, w, h});
    }
}

// Renders the page into cache_ only in state 1 and afterwards copies from there, so repaints for
// scrolling or marking cost no rendering. State 2 is set only after a success; a failed rendering
// leaves state 1 and copies nothing to the canvas. State 3 draws no page.
void PanelSelectLayout::DrawPreviewPage(DibSurface* canvas)
{
    previewError_ = 0;
    if (cache_.pixels == nullptr || previewState_ == 3)
        return;
    const int w = previewRect_.right - previewRect_.left;
    const int h = previewRect_.bottom - previewRect_.top;
    if (previewState_ == 1) {
        // Pages are numbered from 1. A missing document or page is treated as an empty page.
        UtilObjectPage* page = Doc() ? Doc()->GetPage(previewPage_) : nullptr;
        if (page == nullptr) {
            previewError_ = ERR_EMPTYPAGE;
            return;
        }
        // The cache starts from what the panel drew there, so the page sits on the panel.
        cache_.dc->PutPixels(0, 0, w, h, SurfacePixelView(*canvas), previewRect_.left,
                             previewRect_.top);
        const RECT target{0, 0, w, h};
        previewError_ = page->RenderPreview(cache_.dc, target, target, previewPage_, pageCount_);
        if (previewError_ != 0)
            return;
        previewState_ = 2;
    }
    canvas->dc->PutPixels(previewRect_.left, previewRect_.top, w, h, SurfacePixelView(cache_), 0,
                          0);
}

// Updates the marks and paints the part named by repaint_: 1 the papers, 2 the layouts, 4 the
// preview, other values everything. It then goes back to 7, so a narrow repaint applies once.
void PanelSelectLayout::RepaintColumns()
{
    if (ui == nullptr)
        return;
    MarkGrid(kPaperFirstCell, chosenPaper_, paperTopRow_, PaperColumns(), PaperRows());
    MarkGrid(kLayoutFirstCell, chosenLayout_, layoutTopRow_, LayoutColumns(), LayoutRows());
    switch (repaint_) {
    case 1:
        ui->Paint(&paperColumn_, 0);
        break;
    case 2:
        ui->Paint(&layoutColumn_, 0);
        break;
    case 4:
        ui->Paint(&previewColumn_, 0);
        break;
    default:
        ui->Paint(nullptr, 0);
        break;
    }
    repaint_ = 7;
}

// The clip is not used. The extent comes from repaint_, which is back at 7 after each repaint, so
// a call from outside normally redraws the whole panel.
void PanelSelectLayout::Paint(const RECT* clip)
{
    (void)clip;
    RepaintColumns();
}

// Callers set previewState_ to 1 first if the page must be rendered anew; otherwise the cached
// picture is copied again.
void PanelSelectLayout::RedrawPreview()
{
    repaint_ = 4;
    RepaintColumns();
    if (previewError_ != 0) {
        DisablePreviewControls(true);
        ReportLayoutError(previewError_);
    }
}

// Puts the panel into the state without a page and switches off everything that needs a document.
// Pass false when a repaint follows anyway or the panel is not shown yet.
void PanelSelectLayout::DisablePreviewControls(bool draw)
{
    previewState_ = 3;
    if (ui == nullptr)
        return;
    for (int c : {kCtlLayoutOptions, static_cast<int>(CMD_NEXT), kCtlWidePrev, kCtlWideNext,
                  kCtlUprightPrev, kCtlUprightNext})
        ui->SetControlState(panelNumber, c, UI_DISABLE, 0);
    if (ModelKnown()) {
        ui->SetControlState(panelNumber, CMD_GOTO_PRINT, UI_DISABLE, 0);
        // Kept in the shared states as well, so the next Show leaves the print step off until a
        // layout has been built.
        ctx.app.defaultControlStates[5] = UI_DISABLE;
    }
    if (draw) {
        repaint_ = 4;
        RepaintColumns();
    }
}

// An empty page and an unusable layout have messages of their own; other codes share the general
// one. Code 0 shows nothing.
void PanelSelectLayout::ReportLayoutError(int code)
{
    if (code == 0)
        return;
    if (code == ERR_EMPTYPAGE)
        ShowMessage(65);
    else if (code == ERR_BADFILE)
        ShowMessage(64);
    else
        ShowMessage(UI_MESSAGE_ERROR);
}

// Moves only the view; the chosen paper and the document stay. At either end the position does not
// change and the call returns without repainting.
void PanelSelectLayout::ScrollPapers(int button)
{
    const int rows = PaperRows();
    const int last = LastTopRow(ctx.printerTables.paperSizeCount, PaperColumns(), rows);
    int top = paperTopRow_;
    switch (button) {
    case 100: top = std::max(0, top - 1); break;
    case 101: top = std::max(0, top - rows); break;
    // A page step stops at the last top row: with 10 papers in one column and 5 rows, going down
    // from row 3 gives min(5, 8) = 5.
    case 102: top = std::min(last, top + rows); break;
    case 103: top = std::min(last, top + 1); break;
    default: return;
    }
    if (top == paperTopRow_)
        return;
    paperTopRow_ = top;
    UpdatePaperButtonTexts();
    UpdateScrollButtons();
    repaint_ = 1;
    RepaintColumns();
}

void PanelSelectLayout::ScrollLayouts(int button)
{
    const int rows = LayoutRows();
    const int last = LastTopRow(WorkingCount(), LayoutColumns(), rows);
    int top = layoutTopRow_;
    switch (button) {
    case 200: top = std::max(0, top - 1); break;
    case 201: top = std::max(0, top - rows); break;
    case 202: top = std::min(last, top + rows); break;
    case 203: top = std::min(last, top + 1); break;
    default: return;
    }
    if (top == layoutTopRow_)
        return;
    layoutTopRow_ = top;
    UpdateLayoutButtonTexts();
    UpdateScrollButtons();
    // thumbnails_ holds pictures by cell, not by layout, so they must be loaded for the new top
    // row before the repaint or the old ones would stand beside new titles.
    LoadLayoutThumbnails();
    repaint_ = 2;
    RepaintColumns();
}

// Any button that is not one of the two previous ones counts as next, so callers must pass only
// the four page buttons. At the first or last page nothing happens.
void PanelSelectLayout::ChangePreviewPage(int button)
{
    int page = previewPage_;
    if (button == kCtlUprightPrev || button == kCtlWidePrev)
        page = std::max(1, page - 1);
    else
        page = std::min(std::max(1, pageCount_), page + 1);
    if (page == previewPage_)
        return;
    previewPage_ = page;
    // Must be set before RedrawPreview, or the cached picture of the old page would be copied
    // again.
    previewState_ = 1;
    UpdatePageCounter(0, 0);
    UpdateScrollButtons();
    RedrawPreview();
}

// Asks before printing. A message from the correction check comes first; without one the paper
// confirmation is shown directly. The job itself starts in OnEvent, once the paper confirmation is
// answered with the first button.
void PanelSelectLayout::StartPrintFromNext()
{
    AppState& s = ctx.app;
    s.printOrigin = 3;
    const int message =
        CheckCorrectionPrintable(ctx, Doc(), 0, &ctx.printSettings, 0, 0);
    ShowMessage(message != 0 ? message : UI_MESSAGE_PAPER_CONFIRM);
}

// Builds a request for all pages and starts it with the setup dialog. The slot owns the job and a
// job still in it is dropped first. Without a document, or when the job cannot be allocated, the
// result is 0.
int PrintAllPagesWithSetupDialog(PanelContext& ctx, Panel& panel, UtilDocument* doc,
                                 std::unique_ptr<PrintLayout>* slot)
{
    slot->reset();
    if (doc == nullptr)
        return 0;
    int marginKind = 0;
    panel.GetLayoutMarginKind(doc, &marginKind);
    PrintRequest request;
    request.paperKindCode =
        PrintPaperKindCode(ctx.printerTables.paperKinds, kPaperKindRows, marginKind,
                           IsDriverSettingsAvailable(ctx.printSettings.printerInfo) != 0 ||
                               ctx.printerTables.fromQueue);
    request.quality = 0;
    request.marginChoice = -1;
    request.firstPage = 1;
    request.lastPage = doc->GetPageCount();
    // One copy is enough for this panel's document, because BuildPhotoRecords has already repeated
    // each photo by its copies.
    request.copies = 1;
    // The job is kept in the slot because it must outlast this call; OnEvent frees it when its end
    // or abort is reported.
    slot->reset(new (std::nothrow) PrintLayout(doc, request, ctx.PrintJobContext()));
    return *slot ? (*slot)->StartWithSetupDialog() : 0;
}

int PanelSelectLayout::PrintAllPages()
{
    return PrintAllPagesWithSetupDialog(ctx, *this, Doc(), &print_);
}

// When no other printer is chosen nothing changes. Otherwise all that was picked from the old
// printer's paper table is dropped and the panel is built up again from the first paper and its
// first layout.
void PanelSelectLayout::SelectPrinter()
{
    if (!ChooseAnotherPrinter(ctx))
        return;
    // These index the old table and must be reset before ChoosePaper reads the new one.
    paperTopRow_ = layoutTopRow_ = 0;
    chosenPaper_ = chosenLayout_ = 0;
    // Cells may still be hidden from a shorter paper list, and UpdateScrollButtons does not bring
    // paper cells back. They are shown here, and the surplus ones are hidden again inside
    // ChoosePaper.
    for (int k = 0; k < PaperRows(); ++k)
        ui->SetControlState(panelNumber, kPaperFirstCell + k, UI_NORMAL, 0);
    for (int k = 0; k < LayoutRows(); ++k)
        ui->SetControlState(panelNumber, kLayoutFirstCell + k, UI_NORMAL, 0);
    ApplyNextCaption();
    SetPrinterCaption(kCtlPrinterCaption, 0);
    previewPage_ = 1;
    previewState_ = 1;
    layoutError_ = ChoosePaper(1);
    LoadLayoutThumbnails();
    repaint_ = 7;
    RepaintColumns();
    if (layoutError_ != 0) {
        DisablePreviewControls(true);
        ReportLayoutError(layoutError_);
    }
    ctx.host.SetCursor(PanelCursor::Arrow);
}

// Returns 1 for an event that is used up and 0 for one that is not. The end of a print, the
// message answers and Next are tested before the base class gets the event; the panel's own
// controls come after it.
int PanelSelectLayout::OnEvent(PanelEvent& event)
{
    AppState& s = ctx.app;
    const uint32_t kind = event.Kind();
    if (kind == EVENT_PRINTDONE || kind == EVENT_PRINTABORTED) {
        // The job has reported its end, so the object kept since PrintAllPagesWithSetupDialog can
        // go.
        print_.reset();
        return 1;
    }
    // Answers of the print confirmations.
    if (event.IsControlEvent() && event.Has(EVENT_CLICKED) && event.Value() != 0 &&
        (event.Control() == UI_MSG_BUTTON1 || event.Control() == UI_MSG_BUTTON2)) {
        // The value names the message being answered. The first button on a correction message
        // leads to the paper confirmation, and the first button there starts the print; the second
        // button only ends the question.
        const int message = event.Value();
        if (event.Control() == UI_MSG_BUTTON1) {
            if (message == 52 || message == 54 || message == 56)
                ShowMessage(UI_MESSAGE_PAPER_CONFIRM);
            else if (message == UI_MESSAGE_PAPER_CONFIRM)
                PrintAllPages();
        }
        return 1;
    }
    if (!event.IsControlEvent())
        return 0;
    const int c = event.Control();
    if (event.Has(EVENT_CLICKED | EVENT_COMMAND) && c == CMD_NEXT) {
        int state = 0;
        ui->GetControlState(&state, panelNumber, CMD_NEXT);
        // The event may arrive although the button is disabled, so it is used up without moving on
        // or printing.
        if (state == UI_DISABLE)
            return 1;
        if (ModelKnown())
            return Panel::OnEvent(event);
        StartPrintFromNext();
        return 1;
    }
    if (Panel::OnEvent(event))
        return 1;
    if (event.Has(EVENT_CLICKED)) {
        if (c >= 100 && c <= 103) {
            ScrollPapers(c);
            return 1;
        }
        if (c >= 200 && c <= 203) {
            ScrollLayouts(c);
            return 1;
        }
        if (c == kCtlUprightPrev || c == kCtlUprightNext || c == kCtlWidePrev ||
            c == kCtlWideNext) {
            ChangePreviewPage(c);
            return 1;
        }
        if (c == kCtlLayoutOptions) {
            PostToWindow(WM_PANEL_LAYOUTOPTION, static_cast<uintptr_t>(id), helpTopic);
            return 1;
        }
        if (c == kCtlPrinterChoice) {
            SelectPrinter();
            return 1;
        }
    }
    if (c == kCtlPageOption && event.Has(EVENT_CHECKED | EVENT_UNCHECKED) && Doc() != nullptr) {
        // The check and the flag run opposite ways: checked writes 0, unchecked writes 1.
        pageSettings_.rollMarginFlag = event.Has(EVENT_CHECKED) ? 0 : 1;
        Doc()->SetPageSettings(pageSettings_);
        // Kept as well, so that building the same layout again brings the choice back.
        s.savedPageSettings = pageSettings_;
        previewState_ = 1;
        RedrawPreview();
        return 1;
    }
    if (event.Has(EVENT_OPTIONCHOSEN)) {
        const int paperCells = PaperColumns() * PaperRows();
        const int layoutCells = LayoutColumns() * LayoutRows();
        int rc = 0;
        if (c >= kPaperFirstCell && c < kPaperFirstCell + paperCells) {
            const int entry = paperTopRow_ * PaperColumns() + (c - kPaperFirstCell);
            // Choosing the current paper again does nothing, unless the last build failed; then it
            // serves as another try.
            if (entry == chosenPaper_ && layoutError_ == 0)
                return 1;
            chosenPaper_ = entry;
            previewPage_ = 1;
            // The reset matters here: the chosen layout row belongs to the old paper's list.
            rc = ChoosePaper(1);
            LoadLayoutThumbnails();
        } else if (c >= kLayoutFirstCell && c < kLayoutFirstCell + layoutCells) {
            const int entry = layoutTopRow_ * LayoutColumns() + (c - kLayoutFirstCell);
            if (entry == chosenLayout_ && layoutError_ == 0)
                return 1;
            chosenLayout_ = entry;
            previewPage_ = 1;
            rc = ChooseLayout();
        } else {
            return 0;
        }
        layoutError_ = rc;
        // Must come before DisablePreviewControls, which sets state 3; the other way round a
        // failed choice would try to render a page.
        previewState_ = 1;
        if (rc != 0) {
            UpdatePageCounter(0, 1);
            // Not drawn here, as the full repaint just below shows the disabled controls.
            DisablePreviewControls(false);
        }
        repaint_ = 7;
        RepaintColumns();
        if (rc != 0)
            ReportLayoutError(rc);
        else if (previewError_ != 0) {
            DisablePreviewControls(true);
            ReportLayoutError(previewError_);
        }
        return 1;
    }
    return 0;
}
