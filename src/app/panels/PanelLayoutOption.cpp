// The layout-option panel.
#include "app/panels/PanelLayoutOption.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/panels/CorrectionCheck.h"
#include "app/panels/PanelFramePhoto.h"
#include "app/panels/PanelFrameTrimming.h"
#include "app/panels/PanelImage.h"
#include "app/panels/PanelLayoutArrange.h"
#include "app/panels/PanelPageRoll.h"
#include "app/panels/PanelPageTitle.h"
#include "app/panels/PanelSelectLayout.h"
#include "common/Paths.h"
#include "common/Rect.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "photos/ThumbnailCache.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{

// Runs the layout-option panel: a page preview in which a frame can be chosen, with paging,
// scrolling and six sub-panels that edit the chosen frame or page. The position is page_, counted
// from 1, and item_, an index from 0 into items_; the sub-panels ask this class for it and are
// told of changes by EVENT_ITEMCHANGED. After a change of page, zoom or document, the items must
// be laid out again and the preview rendered again, which RebuildPreview does. Events this panel
// does not use itself go to the current sub-panel.
constexpr int kCtlPrinterCaption = 3;
constexpr int kCtlPaperName = 24;
constexpr int kCtlPageCounter = 25;
constexpr int kCtlScrollUp = 100;
constexpr int kCtlScrollDown = 103;
constexpr int kCtlScrollLeft = 203;
constexpr int kCtlScrollRight = 200;
constexpr int kCtlPrevPage = 101;
constexpr int kCtlNextPage = 102;
constexpr int kCtlWidePrevPage = 202;
constexpr int kCtlWideNextPage = 201;
constexpr int kCtlWholePage = 2700;
// The most a single click scrolls the zoomed page, in preview pixels.
constexpr int kScrollStep = 200;

// Sub-panel index, help topic and ui.def panel.
struct SubPanelRow {
    int topic;
    int uiPanel;
};
// Row i belongs to subs_[i], so the constructor, the tab tables and the switch over sub-panels
// must keep this same order.
constexpr SubPanelRow kSubPanelRows[PanelLayoutOption::kSubPanels] = {
    {11, 23}, {12, 29}, {13, 28}, {14, 19}, {15, 20}, {16, 21}};

bool IsAnswer(const PanelEvent& e)
{
    // The event's value carries the number of the message being answered; 0 is not taken as an
    // answer.
    return e.IsControlEvent() && e.Has(EVENT_CLICKED) && e.Value() != 0 &&
           (e.Control() == UI_MSG_BUTTON1 || e.Control() == UI_MSG_BUTTON2);
}

} // namespace

// Enlarges the page so that its shorter side fills the preview and its longer side runs past the
// end. In a 400 by 400 preview, a 100 by 150 page gives a rectangle 400 wide and 400 * 150 / 100 =
// 600 high; the same page laid horizontally gives 600 wide and 400 high. The result starts at the
// preview's top left corner and is never smaller than the preview.
RECT ZoomRectForPage(SIZE paper, bool horizontal, const RECT& preview)
{
    // 64-bit values keep the products of preview and paper sizes below from overflowing.
    int64_t pw = paper.cx, ph = paper.cy;
    if (horizontal)
        std::swap(pw, ph);
    const int64_t tw = preview.right - preview.left, th = preview.bottom - preview.top;
    // Also keeps the divisions below from dividing by zero.
    if (pw < 1 || ph < 1)
        return preview;
    RECT r = preview;
    // A square page counts as tall here, in agreement with the >= tests that choose the scroll
    // direction.
    if (pw <= ph) {
        // tall: the width fills the preview, the page hangs from the preview's top
        r.bottom = preview.top + static_cast<int32_t>(std::max<int64_t>(th, tw * ph / pw));
    } else {
        r.right = preview.left + static_cast<int32_t>(std::max<int64_t>(tw, th * pw / ph));
    }
    return r;
}

// Moves the page by at most one step without pulling its edge inside the preview. For a page from
// 0 to 700 in a preview from 0 to 400, the first click towards the end has 300 of room and moves
// 200, giving -200 to 500; the second moves the remaining 100, giving -300 to 400; a third moves
// nothing.
RECT ScrollZoomRect(const RECT& zoom, const RECT& preview, bool towardsStart)
{
    RECT r = zoom;
    const bool tall = (zoom.bottom - zoom.top) >= (zoom.right - zoom.left);
    if (tall) {
        const int room = towardsStart ? preview.top - zoom.top : zoom.bottom - preview.bottom;
        // The lower bound of 0 stops a page edge that already lies inside the preview from moving
        // the page the wrong way.
        const int step = std::clamp(room, 0, kScrollStep);
        OffsetRectangle(&r, 0, towardsStart ? step : -step);
    } else {
        const int room = towardsStart ? preview.left - zoom.left : zoom.right - preview.right;
        const int step = std::clamp(room, 0, kScrollStep);
        OffsetRectangle(&r, towardsStart ? step : -step, 0);
    }
    return r;
}

// Returns the states in the order back, forward, insert, delete. The first rule that fits the
// position wins, so the order of the tests matters. The rules for the end of the document disable
// moves that would swap a blank frame into the last place.
std::array<int, 4> ArrangeButtonStates(const ArrangeState& s)
{
    const int d = UI_DISABLE, n = UI_NORMAL;
    // Inserting stops at 99 blank frames in the document.
    const int insert = s.blankFrames < 99 ? n : d;
    const int del = s.empty ? n : d;
    if (s.locked || s.framesPerPage <= 1)
        return {d, d, d, d};
    // The frames on the pages before this one: on page 3 with 4 frames per page it is 8, so with
    // 10 frames in total the last one has ordinal 2.
    const int before = (s.page - 1) * s.framesPerPage;
    if (s.page == 1 && s.ordinal == 1) {
        int forward = s.firstPageFrames > 1 ? n : d;
        // Of two frames, a blank first one would become the last by moving forward.
        if (s.firstPageFrames == 2 && s.empty)
            forward = d;
        return {d, forward, insert, del};
    }
    // Fits a blank in the last place or the one before it: with 10 frames and 8 on earlier pages,
    // 10 - 8 - 1 = 1, so ordinals 1 and 2 qualify.
    if (s.totalFrames - before - 1 <= s.ordinal && s.empty)
        return {n, d, insert, n};
    // For a photo in the last place, moving back is also refused when the frame before it is
    // empty, since the swap would leave that blank at the end.
    if (s.page == s.lastPage && s.totalFrames - before <= s.ordinal)
        return {s.previousEmpty ? d : n, d, insert, del};
    return {n, n, insert, del};
}

// An unknown ordinal gives 0, the same as a match on the first item, so the caller cannot tell the
// two apart.
int ItemIndexOfOrdinal(const std::vector<LayoutOptionItem>& items, int count, int ordinal)
{
    for (int i = 0; i < count && i < static_cast<int>(items.size()); ++i)
        if (items[static_cast<size_t>(i)].ordinal == ordinal)
            return i;
    return 0;
}

PanelLayoutOption::PanelLayoutOption(PanelContext& context, const PanelRequest& request)
    : Panel(context, request.id, request.helpTopic)
{
    // A request without a panel number of its own gets the standard layout-option panel.
    panelNumber = request.uiPanel != 0 ? request.uiPanel : UI_PANEL_LAYOUT_OPTION;
    if (ui)
        CopyString(captionPrefix, sizeof(captionPrefix),
                   ControlCaption(ui, panelNumber, kCtlPrinterCaption).c_str());
    subs_[0] = std::make_unique<PanelImage>(ctx, kSubPanelRows[0].topic, kSubPanelRows[0].uiPanel, this);
    subs_[1] = std::make_unique<PanelLayoutArrange>(ctx, kSubPanelRows[1].topic, kSubPanelRows[1].uiPanel, this);
    subs_[2] = std::make_unique<PanelFrameTrimming>(ctx, kSubPanelRows[2].topic, kSubPanelRows[2].uiPanel, this);
    subs_[3] = std::make_unique<PanelFramePhoto>(ctx, kSubPanelRows[3].topic, kSubPanelRows[3].uiPanel, this);
    subs_[4] = std::make_unique<PanelPageTitle>(ctx, kSubPanelRows[4].topic, kSubPanelRows[4].uiPanel, this);
    subs_[5] = std::make_unique<PanelPageRoll>(ctx, kSubPanelRows[5].topic, kSubPanelRows[5].uiPanel, this);
}

PanelLayoutOption::~PanelLayoutOption()
{
    print_.reset();
    DestroyDibSurface(&cache_);
}

// Answers with the sub-panel's number while one is shown, so code here that means the panel
// underneath must use panelNumber.
int PanelLayoutOption::GetPanelNumber()
{
    // The window finds the focused edit on the sub-panel shown over this one.
    return shown_ ? subs_[static_cast<size_t>(current_)]->GetPanelNumber() : panelNumber;
}

bool PanelLayoutOption::ModelKnown() const { return ctx.printerTables.words.modelKnown != 0; }

bool PanelLayoutOption::Horizontal() const
{
    if (Doc() == nullptr)
        return false;
    LayoutHeader h;
    Doc()->GetLayoutHeader(&h);
    return h.direction == 1;
}

void PanelLayoutOption::Show()
{
    AppState& s = ctx.app;
    if (ui == nullptr)
        return;
    // 1, 2
    if (s.flowTable[PANEL_LAYOUTOPTION].next == -1)
        ui->SetControlState(panelNumber, CMD_NEXT, UI_DISABLE, 0);
    ui->SetControlState(panelNumber, CMD_GOTO_SELECTPHOTO, s.defaultControlStates[1], 0);
    ui->SetControlState(panelNumber, CMD_GOTO_EDITPHOTO, s.defaultControlStates[2], 0);
    // The options belong to the layout step: it is lit while it can be entered.
    ui->SetControlState(panelNumber, CMD_GOTO_LAYOUT,
                        s.defaultControlStates[3] == UI_DISABLE ? UI_DISABLE : UI_FOCUS, 0);
    ui->SetControlState(panelNumber, CMD_GOTO_PRINT, s.defaultControlStates[5], 0);
    // With an unknown printer model, printing starts from this panel: Next takes the print caption
    // and the separate print step is closed. OnEvent makes the same distinction when Next is
    // clicked.
    if (ModelKnown()) {
        ui->SetControlText(panelNumber, CMD_NEXT, s.strings[STR_NEXTCAPTION], 0);
    } else {
        ui->SetControlText(panelNumber, CMD_NEXT, s.strings[STR_PRINTCAPTION], 0);
        ui->SetControlState(panelNumber, CMD_GOTO_PRINT, UI_DISABLE, 0);
    }
    // 3
    items_.clear();
    itemCount_ = 0;
    const PrinterCapabilityTables& t = ctx.printerTables;
    // The index is checked first because no paper size may be chosen.
    const bool pageOption = t.paperSizeIndex >= 0 && t.paperSizeIndex < t.paperSizeCount &&
                            t.paperSizes[t.paperSizeIndex].rollOptionState != UI_INVISIBLE;
    // Papers with the roll option open zoomed in, others with the whole page in view.
    wholePage_ = pageOption ? 0 : 1;
    ui->SetControlState(panelNumber, kCtlWholePage, pageOption ? UI_NORMAL : UI_FOCUS, 0);
    // 4
    if (Doc() == nullptr) {
        ShowMessageBox(s.errorStrings[ERRSTR_EXECUTE], s.strings[STR_PROGRAMTITLE],
                       MessageBoxIcon::Stop);
        // Leaves through the message queue; returning here lets the steps below use Doc() without
        // testing it.
        PostToWindow(WM_PANEL_QUIT, static_cast<uintptr_t>(id), 0);
        return;
    }
    // 5
    if (Horizontal()) {
        ui->SetControlState(panelNumber, kCtlPrevPage, UI_DISABLE, 0);
        ui->SetControlState(panelNumber, kCtlNextPage, UI_DISABLE, 0);
    } else {
        ui->SetControlState(panelNumber, kCtlWidePrevPage, UI_DISABLE, 0);
        ui->SetControlState(panelNumber, kCtlWideNextPage, UI_DISABLE, 0);
    }
    SetPrinterCaption(kCtlPrinterCaption, 0);
    // 6
    photoFrames_ = 0;
    for (int n = 1; n <= Doc()->GetPageCount(); ++n)
        if (UtilObjectPage* p = Doc()->GetPage(n))
            photoFrames_ += p->CountFrames();
    // The existence tests use this running count, which inserting and deleting step without
    // counting the pages again.
    photoFramesRunning_ = photoFrames_;
    framesPerPage_ = Doc()->GetFrameCount();
    items_.assign(static_cast<size_t>(std::max(framesPerPage_, 0)), LayoutOptionItem());
    page_ = 1;
    item_ = 0;
    // 7
    ComputeZoomRect();
    // Needs zoom_ from the step above, because a zoomed page's frames are laid out inside that
    // rectangle.
    LayOutItems();
    UpdateScrollButtons(0);
    UpdateCaption(0);
    UpdatePageButtons();
    // 9, before the panel is drawn: the capabilities decide which tab shows chosen.
    LayoutCapabilities caps;
    Doc()->GetLayoutCapabilities(&caps);
    imageCaps_[0] = caps.v[46];
    // Place 3 is left out, so trimCaps_[3] comes from caps.v[4]. The resulting order is the one in
    // which the trimming sub-panel lists its capability controls.
    static const int trimFlags[9] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
    std::fill(std::begin(trimCaps_), std::end(trimCaps_), 0);
    for (int i = 0; i < 9; ++i)
        trimCaps_[i] = caps.v[trimFlags[i]];
    for (int i = 0; i < 18; ++i)
        photoCaps_[i] = caps.v[10 + i];
    for (int i = 0; i < 11; ++i)
        titleCaps_[i] = caps.v[28 + i];
    // Without the page option these stay 0, which keeps the roll sub-panel from being chosen as a
    // useful one.
    for (int i = 0; i < 7; ++i)
        rollCaps_[i] = pageOption ? caps.v[39 + i] : 0;
    // Comes before the tabs are marked, since the marks follow current_.
    ChooseUsefulSubPanel();
    ShowChosenTabs(0);
    // 8
    if (cache_.pixels == nullptr)
        CreateDibSurface(&cache_,
                         SIZE{preview_.right - preview_.left, preview_.bottom - preview_.top}, 24);
    // State 1 means the preview must be rendered and 2 that the cache holds it, so the paint
    // callback passed below renders on its first call.
    previewState_ = 1;
    ui->ShowPanel(panelNumber, 1, [this](DibSurface* canvas, intptr_t) { PaintPreview(canvas); });
    if (previewError_ == 0)
        previewState_ = 2;
    // 10
    shown_ = true;
    // Sets the control states before the sub-panel is pushed onto the screen.
    subs_[static_cast<size_t>(current_)]->ShowAsSubPanel();
    PushSubPanel();
    // 11
    SelectItem(page_, item_, 0);
    ClampPosition();
    RebuildPreview();
}

void PanelLayoutOption::Hide(int redraw)
{
    // The sub-panel lies on top and goes first. Clearing shown_ afterwards makes GetPanelNumber
    // answer with this panel again before the base class hides it.
    if (ui && shown_)
        ui->RemovePanel(subs_[static_cast<size_t>(current_)]->GetPanelNumber(), 0);
    shown_ = false;
    Panel::Hide(redraw);
}

void PanelLayoutOption::PushSubPanel()
{
    PanelLayoutSettings* sub = subs_[static_cast<size_t>(current_)].get();
    if (current_ == 0) {
        // The cast relies on the constructor putting a PanelImage in place 0. The callback keeps a
        // bare pointer to it, so it may not be called after subs_ is destroyed.
        auto* image = static_cast<PanelImage*>(sub);
        ui->PushPanel(sub->GetPanelNumber(), 1,
                      [image](DibSurface* canvas, intptr_t) { image->DrawThumbnail(canvas); });
    } else {
        ui->PushPanel(sub->GetPanelNumber(), 1);
    }
}

// Tells whether a sub-panel has something to set for this layout. The image and frame sub-panels
// also need at least one frame, while the page sub-panels depend on their capabilities alone.
bool PanelLayoutOption::SubPanelOffersSomething(int i) const
{
    auto any = [](const int* v, int n) {
        return std::any_of(v, v + n, [](int x) { return x != 0; });
    };
    const bool frames = photoFrames_ > 0;
    switch (i) {
    case 0:
        return frames && imageCaps_[0] != 0;
    case 1:
        // The same conditions under which ArrangeButtonStates would disable every button.
        return Doc() != nullptr && framesPerPage_ > 1 && !Doc()->IsPhotoOrderFixed() &&
               !Doc()->HasOpenLengthFrame();
    case 2:
        return frames && any(trimCaps_, 9);
    case 3:
        return frames && any(photoCaps_, 18);
    case 4:
        return any(titleCaps_, 11);
    case 5:
        return any(rollCaps_, 7);
    default:
        return false;
    }
}

// Keeps the present sub-panel if it is useful and otherwise takes the first useful one. When none
// is, current_ stays as it was.
void PanelLayoutOption::ChooseUsefulSubPanel()
{
    if (SubPanelOffersSomething(current_))
        return;
    for (int i = 0; i < kSubPanels; ++i) {
        if (!SubPanelOffersSomething(i))
            continue;
        // The tab remembered for the group must follow, or a click on 2602 or 2603 would open the
        // other sub-panel of the pair.
        current_ = i;
        if (i == 2 || i == 3)
            frameTab_ = i;
        else if (i == 4 || i == 5)
            pageTab_ = i;
        return;
    }
}

void PanelLayoutOption::ShowChosenTabs(int redraw)
{
    if (ui == nullptr)
        return;
    // A disabled or hidden tab keeps its state.
    auto mark = [this](int panel, const int* tabs, int count, int chosen, int draw) {
        for (int k = 0; k < count; ++k) {
            int state = 0;
            if (!ui->GetControlState(&state, panel, tabs[k]) || state == UI_DISABLE ||
                state == UI_INVISIBLE)
                continue;
            // Set even when it shows so already: a tab lit by its click becomes chosen and
            // stays lit when the pointer leaves it.
            const int wanted = tabs[k] == chosen ? UI_FOCUS : UI_NORMAL;
            ui->SetControlState(panel, tabs[k], wanted, state != wanted ? draw : 0);
        }
    };
    static const int topTabs[4] = {2600, 2601, 2602, 2603};
    // Trimming and caption share the top tab 2602, and the two page sub-panels share 2603.
    static const int topOf[kSubPanels] = {2600, 2601, 2602, 2602, 2603, 2603};
    mark(panelNumber, topTabs, 4, topOf[current_], redraw);
    const int sub = subs_[static_cast<size_t>(current_)]->GetPanelNumber();
    if (current_ == 2 || current_ == 3) {
        static const int frameTabs[2] = {2610, 2611};
        // Set without drawing, because both callers push the sub-panel afterwards.
        mark(sub, frameTabs, 2, current_ == 2 ? 2610 : 2611, 0);
    } else if (current_ == 4 || current_ == 5) {
        static const int pageTabs[2] = {2620, 2621};
        mark(sub, pageTabs, 2, current_ == 4 ? 2620 : 2621, 0);
    }
}

// The part of the preview that the page covers, used to clip both the frame layout and the
// rendering.
RECT PanelLayoutOption::VisibleRect() const
{
    if (wholePage_)
        return preview_;
    RECT v{};
    IntersectRects(&v, zoom_, preview_);
    return v;
}

void PanelLayoutOption::LayOutItems()
{
    // Cleared first, so that an early return leaves no stale frames to be hit or outlined.
    itemCount_ = 0;
    if (Doc() == nullptr || framesPerPage_ <= 0)
        return;
    UtilObjectPage* page = Doc()->GetPage(page_);
    if (page == nullptr)
        return;
    // Has room for the larger of the page's own count and the nominal count per page, as a page
    // may hold fewer; only the page's own frames are read back.
    std::vector<FrameRectInfo> rects(static_cast<size_t>(std::max(page->CountFrames(), framesPerPage_)));
    const RECT target = wholePage_ ? preview_ : zoom_;
    if (Doc()->GetFrameRects(rects.data(), page_, target, VisibleRect()) != 0)
        return;
    const int n = page->CountFrames();
    items_.assign(static_cast<size_t>(n), LayoutOptionItem());
    for (int i = 0; i < n; ++i) {
        LayoutOptionItem& it = items_[static_cast<size_t>(i)];
        it.rect = rects[static_cast<size_t>(i)].rect;
        // The ordinal is the frame's number on the page and need not equal the index, which is why
        // moves look the item up again by ordinal.
        it.ordinal = rects[static_cast<size_t>(i)].number;
        it.layer = rects[static_cast<size_t>(i)].sourceIndex;
    }
    itemCount_ = n;
}

// Works out the zoomed rectangle from the page's paper size. It starts at the preview's corner
// again, so turning the page or leaving the whole-page view also undoes any scrolling.
void PanelLayoutOption::ComputeZoomRect()
{
    if (wholePage_ || Doc() == nullptr)
        return;
    UtilObjectPage* page = Doc()->GetPage(page_);
    if (page == nullptr)
        return;
    RECT extent{};
    page->GetPaperExtent(&extent, 0);
    zoom_ = ZoomRectForPage(SIZE{extent.right - extent.left, extent.bottom - extent.top},
                            Horizontal(), preview_);
}

// Paint callback of the panel. It renders the page into the cache when one is due and otherwise
// just copies the cache, so ordinary repaints do not render the page again.
void PanelLayoutOption::PaintPreview(DibSurface* canvas)
{
    if (cache_.pixels == nullptr)
        return;
    const int w = preview_.right - preview_.left, h = preview_.bottom - preview_.top;
    if (previewState_ == 1) {
        previewError_ = 0;
        UtilObjectPage* page = Doc() ? Doc()->GetPage(page_) : nullptr;
        if (page == nullptr) {
            previewError_ = ERR_EMPTYPAGE;
            return;
        }
        // Takes over the panel's background first, so that parts of the preview the page leaves
        // uncovered do not show an older rendering.
        cache_.dc->PutPixels(0, 0, w, h, SurfacePixelView(*canvas), preview_.left, preview_.top);
        RECT target = wholePage_ ? preview_ : zoom_;
        RECT visible = VisibleRect();
        // The cache begins at the preview's top left corner, so panel coordinates are shifted to
        // make that corner 0, 0.
        OffsetRectangle(&target, -preview_.left, -preview_.top);
        OffsetRectangle(&visible, -preview_.left, -preview_.top);
        previewError_ = page->RenderPreview(cache_.dc, target, visible, page_, PageCount());
        // State 1 remains after a failure, and nothing is copied to the canvas.
        if (previewError_ != 0)
            return;
        previewState_ = 2;
    }
    canvas->dc->PutPixels(preview_.left, preview_.top, w, h, SurfacePixelView(cache_), 0, 0);
}

void PanelLayoutOption::SavePreviewToCache()
{
    // The render lands in the cache itself; the canvas copy is what the paint callback shows.
    previewState_ = previewError_ == 0 ? 2 : 1;
}

// Lays out the frames, renders the page and outlines the chosen frame. To be called after anything
// that changes how the page looks; an error from the rendering is reported once the painting is
// done.
void PanelLayoutOption::RebuildPreview()
{
    LayOutItems();
    UpdateCaption(0);
    previewState_ = 1;
    if (ui)
        ui->Paint(nullptr, 0);
    SavePreviewToCache();
    // Has to follow the paint, which would otherwise cover the outline.
    PaintOverlay();
    if (previewError_ != 0)
        ShowMessage(UI_MESSAGE_ERROR);
}

void PanelLayoutOption::Paint(const RECT* clip)
{
    if (ui)
        ui->Paint(clip, 0);
    PaintOverlay();
}

void PanelLayoutOption::PaintOverlay()
{
    if (previewError_ != 0 || framesPerPage_ <= 0 || item_ < 0 || item_ >= itemCount_)
        return;
    RECT r = items_[static_cast<size_t>(item_)].rect;
    // The outline sits 3 pixels inside the frame. It is then cut to the preview and left out when
    // the frame is scrolled out of view.
    r.left += 3;
    r.top += 3;
    r.right -= 3;
    r.bottom -= 3;
    RECT clipped{};
    if (!IntersectRects(&clipped, r, preview_))
        return;
    DrawSelectionFrame(clipped, 0);
}

void PanelLayoutOption::UpdateCaption(int redraw)
{
    if (ui == nullptr)
        return;
    const PrinterCapabilityTables& t = ctx.printerTables;
    ui->SetControlText(panelNumber, kCtlPaperName,
                       t.paperSizeIndex >= 0 && t.paperSizeIndex < t.paperSizeCount
                           ? t.paperSizes[t.paperSizeIndex].displayName
                           : "",
                       redraw);
    char text[32];
    std::snprintf(text, sizeof(text), "%d / %d", page_, PageCount());
    ui->SetControlText(panelNumber, kCtlPageCounter, text, redraw);
}

int PanelLayoutOption::PageCount() const
{
    if (Doc() == nullptr || framesPerPage_ <= 0)
        return 1;
    // At least 1, which keeps the clamp in ClampPosition valid and the counter from showing zero
    // pages.
    return std::max(1, Doc()->GetPageCount());
}

bool PanelLayoutOption::ItemExists(int item) const
{
    // With 4 frames per page and 10 in total, item 1 on page 3 gives 2 * 4 + 1 + 1 = 10 and
    // exists, while item 2 gives 11 and does not.
    return framesPerPage_ != 0 && item >= 0 && (page_ - 1) * framesPerPage_ + item + 1 <= photoFramesRunning_;
}

int PanelLayoutOption::HitTestItem(int x, int y) const
{
    int best = -1;
    for (int i = 0; i < itemCount_; ++i) {
        const LayoutOptionItem& it = items_[static_cast<size_t>(i)];
        if (x < it.rect.left || x >= it.rect.right || y < it.rect.top || y >= it.rect.bottom)
            continue;
        if (!ItemExists(i))
            continue;
        // Where frames overlap, the one on the highest layer is chosen; on equal layers the
        // earlier one stays.
        if (best < 0 || it.layer > items_[static_cast<size_t>(best)].layer)
            best = i;
    }
    return best;
}

// Sets the position and tells the current sub-panel, whether or not redraw is asked for. Callers
// pass 0 when the preview is painted by another step.
void PanelLayoutOption::SelectItem(int page, int item, int redraw)
{
    if (framesPerPage_ <= 0)
        return;
    page_ = page;
    item_ = item;
    if (redraw) {
        // Painting the whole panel removes the old outline before the new one is drawn.
        if (ui)
            ui->Paint(nullptr, 0);
        PaintOverlay();
    }
    PanelEvent e = MakePanelEvent(EVENT_ITEMCHANGED, 0, page_, item_);
    subs_[static_cast<size_t>(current_)]->OnEvent(e);
}

void PanelLayoutOption::ClampPosition()
{
    page_ = std::clamp(page_, 1, PageCount());
    // One step back is enough for the removal of a single frame, which is what DeleteItem calls
    // this for.
    if (!ItemExists(item_) && item_ > 0)
        --item_;
    UpdatePageButtons();
}

int PanelLayoutOption::CurrentItemNumber()
{
    if (item_ >= 0 && item_ < itemCount_)
        return items_[static_cast<size_t>(item_)].ordinal;
    // Before the items are laid out, the index is turned into a number counted from 1.
    return item_ + 1;
}

int PanelLayoutOption::CurrentPageNumber() { return page_; }

UtilObjectPage* PanelLayoutOption::CurrentPage()
{
    return Doc() ? Doc()->GetPage(page_) : nullptr;
}

UtilObjectFrame* PanelLayoutOption::CurrentItem()
{
    if (Doc() == nullptr || !ItemExists(item_))
        return nullptr;
    return Doc()->GetPhotoFrame(page_, CurrentItemNumber());
}

int PanelLayoutOption::TotalImageCount() { return photoFramesRunning_; }

int PanelLayoutOption::CurrentItemIsEmpty()
{
    UtilObjectFrame* f = CurrentItem();
    // A missing frame and a frame without a photo count as empty, just like a blank one.
    return f == nullptr || f->IsBlank() || f->Photo() == nullptr ? 1 : 0;
}

int PanelLayoutOption::CurrentImagePaths(std::string* imagePath, std::string* thumbnailPath)
{
    if (framesPerPage_ <= 0 || CurrentItemIsEmpty())
        return 0;
    // The emptiness test above has already established that the item and its photo exist.
    const PhotoRecord* r = CurrentItem()->Photo();
    *imagePath = r->path;
    // An empty thumbnail path tells the image sub-panel to read the photo itself.
    thumbnailPath->clear();
    if (IsCurrentThumbnailCacheName(r->cacheName)) {
        *thumbnailPath = ctx.app.thumbnailCache.folder + r->cacheName;
        WriteDeferredThumbnail(thumbnailPath->c_str()); // made for its first reader
    }
    return 1;
}

void PanelLayoutOption::ImageCapability(int* out) { out[0] = imageCaps_[0]; }
// These copy the complete array, so the caller's buffer must be at least that long.
void PanelLayoutOption::TrimmingCapabilities(int* out) { std::copy(std::begin(trimCaps_), std::end(trimCaps_), out); }
void PanelLayoutOption::PhotoCapabilities(int* out) { std::copy(std::begin(photoCaps_), std::end(photoCaps_), out); }
void PanelLayoutOption::TitleCapabilities(int* out) { std::copy(std::begin(titleCaps_), std::end(titleCaps_), out); }
void PanelLayoutOption::RollCapabilities(int* out) { std::copy(std::begin(rollCaps_), std::end(rollCaps_), out); }

void PanelLayoutOption::UpdatePageButtons()
{
    if (ui == nullptr)
        return;
    const bool wide = Horizontal();
    const int prev = wide ? kCtlWidePrevPage : kCtlPrevPage;
    const int next = wide ? kCtlWideNextPage : kCtlNextPage;
    ui->SetControlState(panelNumber, prev, page_ <= 1 ? UI_DISABLE : UI_NORMAL, 1);
    ui->SetControlState(panelNumber, next, page_ >= PageCount() ? UI_DISABLE : UI_NORMAL, 1);
}

void PanelLayoutOption::UpdateScrollButtons(int redraw)
{
    if (ui == nullptr)
        return;
    int states[4] = {UI_DISABLE, UI_DISABLE, UI_DISABLE, UI_DISABLE}; // 100, 103, 200, 203
    // A scroll button works while the zoomed page reaches past the preview on its side; with the
    // whole page in view, all four stay disabled.
    if (!wholePage_) {
        const bool tall = (zoom_.bottom - zoom_.top) >= (zoom_.right - zoom_.left);
        if (tall) {
            states[0] = zoom_.top >= preview_.top ? UI_DISABLE : UI_NORMAL;
            states[1] = zoom_.bottom <= preview_.bottom ? UI_DISABLE : UI_NORMAL;
        } else {
            states[2] = zoom_.right <= preview_.right ? UI_DISABLE : UI_NORMAL;
            states[3] = zoom_.left >= preview_.left ? UI_DISABLE : UI_NORMAL;
        }
    }
    ui->SetControlState(panelNumber, kCtlScrollUp, states[0], redraw);
    ui->SetControlState(panelNumber, kCtlScrollDown, states[1], redraw);
    ui->SetControlState(panelNumber, kCtlScrollRight, states[2], redraw);
    ui->SetControlState(panelNumber, kCtlScrollLeft, states[3], redraw);
}

void PanelLayoutOption::Scroll(int button)
{
    if (wholePage_)
        return;
    const bool tall = (zoom_.bottom - zoom_.top) >= (zoom_.right - zoom_.left);
    // Buttons for the direction in which the page does not extend are ignored.
    if (tall && (button == kCtlScrollUp || button == kCtlScrollDown))
        zoom_ = ScrollZoomRect(zoom_, preview_, button == kCtlScrollUp);
    else if (!tall && (button == kCtlScrollLeft || button == kCtlScrollRight))
        zoom_ = ScrollZoomRect(zoom_, preview_, button == kCtlScrollLeft);
    else
        return;
    UpdateScrollButtons(1);
    RebuildPreview();
}

void PanelLayoutOption::GoToPage(int button)
{
    int page = page_;
    if (button == kCtlPrevPage || button == kCtlWidePrevPage)
        page = std::max(1, page - 1);
    else
        page = std::min(PageCount(), page + 1);
    if (page == page_)
        return;
    page_ = page;
    // The last page may hold fewer frames: with 4 per page and 10 in total, going from item 3 on
    // page 2 to page 3 ends at item 1.
    while (item_ > 0 && !ItemExists(item_))
        --item_;
    // The zoom rectangle must be that of the new page before the scroll buttons and the frame
    // layout are derived from it.
    ComputeZoomRect();
    UpdateScrollButtons(1);
    UpdatePageButtons();
    RebuildPreview();
    if (previewError_ == 0)
        SelectItem(page_, item_, 0);
}

int PanelLayoutOption::FindItemIndex(int ordinal) const
{
    return ItemIndexOfOrdinal(items_, itemCount_, ordinal);
}

// Follows the moved photo to its new place. The target page is laid out first, because the ordinal
// is looked up among the items of that page.
int PanelLayoutOption::AfterMove(int targetPage, int targetOrdinal)
{
    page_ = targetPage;
    LayOutItems();
    item_ = FindItemIndex(targetOrdinal);
    UpdatePageButtons();
    RebuildPreview();
    return 1;
}

int PanelLayoutOption::MoveItemBack()
{
    if (Doc() == nullptr)
        return 0;
    const int k = CurrentItemNumber();
    int tp = page_, tk = k - 1;
    // The first frame of a page changes places with the last of the page before: from page 2,
    // ordinal 1, with 4 per page, to page 1, ordinal 4.
    if (k <= 1) {
        if (page_ <= 1)
            return 0;
        tp = page_ - 1;
        tk = framesPerPage_;
    }
    if (Doc()->SwapPhotos(page_, k, tp, tk) != 0)
        return 0;
    return AfterMove(tp, tk);
}

int PanelLayoutOption::MoveItemForward()
{
    if (Doc() == nullptr)
        return 0;
    const int k = CurrentItemNumber();
    UtilObjectPage* page = CurrentPage();
    const int frames = page ? page->CountFrames() : 0;
    int tp = page_, tk = k + 1;
    // The last frame of a page goes to the first place of the next one. If SwapPhotos refuses, the
    // position here does not change.
    if (k >= frames) {
        tp = page_ + 1;
        tk = 1;
    }
    if (Doc()->SwapPhotos(page_, k, tp, tk) != 0)
        return 0;
    return AfterMove(tp, tk);
}

int PanelLayoutOption::AfterCountChange()
{
    LayOutItems();
    UpdatePageButtons();
    RebuildPreview();
    return 1;
}

int PanelLayoutOption::InsertBlankItem()
{
    if (Doc() == nullptr || Doc()->InsertBlank(page_, CurrentItemNumber()) != 0)
        return 0;
    ++photoFrames_;
    ++photoFramesRunning_;
    return AfterCountChange();
}

int PanelLayoutOption::DeleteItem()
{
    if (Doc() == nullptr || Doc()->RemovePhoto(page_, CurrentItemNumber()) != 0)
        return 0;
    --photoFrames_;
    --photoFramesRunning_;
    // Needs the lowered count, since ItemExists compares the position with it.
    ClampPosition();
    return AfterCountChange();
}

int PanelLayoutOption::TotalBlankFrames()
{
    int n = 0;
    if (Doc())
        for (int p = 1; p <= Doc()->GetPageCount(); ++p)
            n += Doc()->CountBlankFrames(p);
    return n;
}

int PanelLayoutOption::PreviousItemIsEmpty()
{
    if (Doc() == nullptr)
        return 0;
    const int k = CurrentItemNumber();
    UtilObjectFrame* f = nullptr;
    // The frame before the first one of a page is the last of the previous page. The very first
    // frame has none before it, which counts as not empty.
    if (k > 1)
        f = Doc()->GetPhotoFrame(page_, k - 1);
    else if (page_ > 1)
        f = Doc()->GetPhotoFrame(page_ - 1, framesPerPage_);
    else
        return 0;
    return f == nullptr || f->IsBlank() || f->Photo() == nullptr ? 1 : 0;
}

void PanelLayoutOption::SelectSubPanel(int tab)
{
    int next = current_;
    switch (tab) {
    case 2600: next = 0; break;
    case 2601: next = 1; break;
    // The shared tabs reopen whichever sub-panel of their pair was used last.
    case 2602: next = frameTab_; break;
    case 2603: next = pageTab_; break;
    case 2610: next = frameTab_ = 2; break;
    case 2611: next = frameTab_ = 3; break;
    case 2620: next = pageTab_ = 4; break;
    case 2621: next = pageTab_ = 5; break;
    default: return;
    }
    // Must happen before current_ changes, because the panel to remove is found through it.
    if (ui)
        ui->RemovePanel(subs_[static_cast<size_t>(current_)]->GetPanelNumber(), 0);
    current_ = next;
    ShowChosenTabs(1);
    PanelLayoutSettings* sub = subs_[static_cast<size_t>(current_)].get();
    // States are set first, then the panel is pushed, and Show comes last because it may click a
    // control on it, as the image sub-panel does. The outline is drawn over the result.
    sub->ShowAsSubPanel();
    PushSubPanel();
    sub->Show();
    PaintOverlay();
}

int PanelLayoutOption::PrintAllPages()
{
    if (Doc() == nullptr)
        return 0;
    return PrintAllPagesWithSetupDialog(ctx, *this, Doc(), &print_);
}

int PanelLayoutOption::OnEvent(PanelEvent& event)
{
    AppState& s = ctx.app;
    const uint32_t kind = event.Kind();
    if (kind == EVENT_PRINTDONE || kind == EVENT_PRINTABORTED) {
        // Lets go of the print object that PrintAllPages received, whether the job finished or was
        // aborted.
        print_.reset();
        return 1;
    }
    if (IsAnswer(event)) {
        // The first button confirms: messages 52, 54 and 56 lead on to the paper question, and
        // confirming that one starts printing. The second button just ends the exchange.
        if (event.Control() == UI_MSG_BUTTON1) {
            const int message = event.Value();
            if (message == 52 || message == 54 || message == 56)
                ShowMessage(UI_MESSAGE_PAPER_CONFIRM);
            else if (message == UI_MESSAGE_PAPER_CONFIRM)
                PrintAllPages();
        }
        return 1;
    }
    const int c = event.Control();
    const bool command = event.IsControlEvent() && event.Has(EVENT_CLICKED | EVENT_COMMAND);
    if (command && c == CMD_BACK) {
        DestroyDibSurface(&cache_);
        return Panel::OnEvent(event);
    }
    if (command && c == CMD_NEXT) {
        int state = 0;
        ui->GetControlState(&state, panelNumber, CMD_NEXT);
        if (state == UI_DISABLE)
            return 1;
        // With a known model the base class takes the wizard step. Otherwise printing begins here
        // with a check whose nonzero result is the message to show; the answer comes back through
        // the branch above.
        if (ModelKnown())
            return Panel::OnEvent(event);
        s.printOrigin = 4;
        const int message = CheckCorrectionPrintable(ctx, Doc(), 0, &ctx.printSettings, 0, 0);
        ShowMessage(message != 0 ? message : UI_MESSAGE_PAPER_CONFIRM);
        return 1;
    }
    if (event.IsControlEvent() && Panel::OnEvent(event))
        return 1;
    // A press on no control inside the preview chooses a frame.
    if (!event.IsControlEvent() && kind == EVENT_MOUSEDOWN) {
        const POINT p{event.X(), event.Y()};
        if (p.x >= preview_.left && p.x < preview_.right && p.y >= preview_.top &&
            p.y < preview_.bottom) {
            const int hit = HitTestItem(p.x, p.y);
            // A press beside the frames is handed to the sub-panel and leaves the selection as it
            // is.
            if (hit < 0)
                return subs_[static_cast<size_t>(current_)]->OnEvent(event);
            if (hit != item_)
                SelectItem(page_, hit, 1);
            return 1;
        }
        return subs_[static_cast<size_t>(current_)]->OnEvent(event);
    }
    if (event.IsControlEvent() && event.Has(EVENT_CLICKED)) {
        switch (c) {
        case kCtlPrevPage:
        case kCtlNextPage:
        case kCtlWidePrevPage:
        case kCtlWideNextPage:
            GoToPage(c);
            return 1;
        case kCtlScrollUp:
        case kCtlScrollDown:
        case kCtlScrollLeft:
        case kCtlScrollRight:
            Scroll(c);
            return 1;
        case 2600: case 2601: case 2602: case 2603:
        case 2610: case 2611: case 2620: case 2621:
            SelectSubPanel(c);
            return 1;
        default:
            break;
        }
    }
    if (event.IsControlEvent() && c == kCtlWholePage && event.Has(EVENT_CHECKED | EVENT_UNCHECKED)) {
        wholePage_ = event.Has(EVENT_CHECKED) ? 1 : 0;
        // Leaving the whole-page view needs a fresh zoom rectangle, as it is not kept up to date
        // while the whole page shows.
        ComputeZoomRect();
        UpdateScrollButtons(1);
        RebuildPreview();
        return 1;
    }
    return subs_[static_cast<size_t>(current_)]->OnEvent(event);
}
