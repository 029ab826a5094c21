// The layout-option panel: a large preview of one page of the current document with the
// chosen frame marked, page and scroll buttons, and six settings sub-panels behind tabs.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/panels/Panel.h"
#include "common/DibSurface.h"
#include "layout/UtilDocument.h"

class PanelLayoutSettings;
class PrintLayout;
class UtilObjectPage;
class UtilObjectFrame;

struct LayoutOptionItem {
    RECT rect{};
    int ordinal = 0; // 1-based frame number on the page
    int layer = 0;
};

// The enlarged view of a page: the page rectangle whose shorter side fills the preview, kept
// inside the preview's edges where it is longer (centred on the longer axis at first).
RECT ZoomRectForPage(SIZE paper, bool horizontal, const RECT& preview);
// One scroll step of the enlarged page: at most 200 pixels, never leaving an edge of the page
// inside the preview. `towardsStart` moves the page down (or right).
RECT ScrollZoomRect(const RECT& zoom, const RECT& preview, bool towardsStart);
// The arrange buttons (back, forward, insert, delete) for the item: page p, ordinal k, frames
// per page f, photo frames t, blank frames s, the item empty, the previous one empty, page 1's
// frame count, the last page, and the fixed-order or open-length layout.
struct ArrangeState {
    int page = 1;
    int ordinal = 1;
    int framesPerPage = 0;
    int totalFrames = 0;
    int blankFrames = 0;
    bool empty = false;
    bool previousEmpty = false;
    int firstPageFrames = 0;
    int lastPage = 1;
    bool locked = false;
};
std::array<int, 4> ArrangeButtonStates(const ArrangeState& s);
// The item index of an ordinal on a page of `count` items: its index, or the first item when
// the ordinal is not on the page.
int ItemIndexOfOrdinal(const std::vector<LayoutOptionItem>& items, int count, int ordinal);

class PanelLayoutOption : public Panel
{
  public:
    static constexpr int kSubPanels = 6;

    PanelLayoutOption(PanelContext& context, const PanelRequest& request);
    ~PanelLayoutOption() override;

    int GetPanelNumber() override;
    void Show() override;
    void Hide(int redraw) override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;
    void PaintOverlay() override;

    // For the sub-panels.
    virtual void RebuildPreview();
    virtual void ClampPosition();
    virtual int CurrentItemNumber();
    virtual int CurrentPageNumber();
    virtual UtilObjectPage* CurrentPage();
    virtual UtilObjectFrame* CurrentItem();
    virtual int TotalImageCount();
    virtual int CurrentImagePaths(std::string* imagePath, std::string* thumbnailPath);
    virtual int CurrentItemIsEmpty();
    virtual void ImageCapability(int* out);
    virtual void TrimmingCapabilities(int* out);
    virtual void PhotoCapabilities(int* out);
    virtual void TitleCapabilities(int* out);
    virtual void RollCapabilities(int* out);

    void SelectSubPanel(int tab);
    void SelectItem(int page, int item, int redraw);
    bool ItemExists(int item) const;
    int HitTestItem(int x, int y) const;
    int PageCount() const;
    void ComputeZoomRect();
    void GoToPage(int button);
    void UpdatePageButtons();
    void UpdateScrollButtons(int redraw);
    int MoveItemBack();
    int MoveItemForward();
    int InsertBlankItem();
    int DeleteItem();
    int TotalBlankFrames();
    int PreviousItemIsEmpty();
    int PrintAllPages();
    void Scroll(int button);
    int FramesPerPage() const { return framesPerPage_; }
    int CurrentItemIndex() const { return item_; }
    int CurrentSubPanel() const { return current_; }
    PanelLayoutSettings* SubPanel(int i) const { return subs_[static_cast<size_t>(i)].get(); }
    const RECT& ZoomRect() const { return zoom_; }
    bool WholePage() const { return wholePage_ != 0; }
    const std::vector<LayoutOptionItem>& Items() const { return items_; }
    int ItemCount() const { return itemCount_; }
    const DibSurface& PreviewCache() const { return cache_; }
    PrintLayout* RunningPrint() const { return print_.get(); }

  private:
    void LayOutItems();
    void PaintPreview(DibSurface* canvas);
    void SavePreviewToCache();
    void UpdateCaption(int redraw);
    void PushSubPanel();
    // Whether sub-panel i has anything to edit with the current document's capabilities.
    bool SubPanelOffersSomething(int i) const;
    // The current sub-panel becomes the first one in tab order that has something to edit
    // when the current one has nothing; the remembered frame and page tabs follow.
    void ChooseUsefulSubPanel();
    // The tab of the current sub-panel shows chosen and the other tabs of its row normal, in
    // the top row (redrawn when asked) and in the current sub-panel's own row of tabs (drawn
    // when the sub-panel is pushed).
    void ShowChosenTabs(int redraw);
    int FindItemIndex(int ordinal) const;
    bool ModelKnown() const;
    bool Horizontal() const;
    int AfterMove(int targetPage, int targetOrdinal);
    int AfterCountChange();
    RECT VisibleRect() const;
    UtilDocument* Doc() const { return ctx.document.Get(); }

    std::array<std::unique_ptr<PanelLayoutSettings>, kSubPanels> subs_;
    RECT preview_{17, 63, 415, 461};
    int current_ = 0;
    int pageTab_ = 4;
    int frameTab_ = 2;
    int page_ = 1;
    int item_ = 0;
    int framesPerPage_ = 0;
    int photoFrames_ = 0;
    int photoFramesRunning_ = 0;
    int previewState_ = 1;
    int previewError_ = 0;
    std::vector<LayoutOptionItem> items_;
    int itemCount_ = 0;
    int imageCaps_[1] = {};
    int trimCaps_[20] = {};
    int photoCaps_[18] = {};
    int titleCaps_[11] = {};
    int rollCaps_[7] = {};
    DibSurface cache_{};
    int wholePage_ = 1;
    RECT zoom_{};
    std::unique_ptr<PrintLayout> print_;
    bool shown_ = false;
};
