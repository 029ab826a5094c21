// The select-layout panel: paper sizes and the layouts of the chosen paper in two grids, a
// preview of one page of the document built for the chosen layout, the paper words of the
// printer settings, and the way on to the layout options, the print panel or straight to print.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/panels/Panel.h"
#include "common/DibImage.h"
#include "common/DibSurface.h"
#include "layout/UtilLayoutList.h"

class PrintLayout;

// The records of a document built from the photo list: each photo with c copies gives c
// records; the photo number counts the photos with copies, from 1. No copies: no records.
void BuildPhotoRecords(const PhotoList& photos, std::vector<PhotoRecord>* records);
// The order of the layout grid: group, then order number, then the file name after the last
// separator as unsigned bytes (a path without one first). A strict ordering: equal keys are
// equivalent, and a stable sort keeps them in catalogue order.
bool CompareLayouts(const LayoutSummary& a, const LayoutSummary& b);
// The page-number template of a numbering style (-1 empty, 0 to 3 the configured texts cut
// into the template at a whole character); false for any other style (template untouched).
bool SetNumberTemplateFromStyle(PageSettings* settings, const char (*styleTexts)[130]);
// What a document of the layout catalogue is built with: the thumbnail cache, the blank-frame
// picture of the configuration folder and the standard font.
DocumentResources LayoutDocumentResources(const AppState& s);
// A layout whose title picture is the standard label gets the label under the configuration
// folder, and the document gets those page settings; other title pictures are left alone.
void SetStandardLabelPicture(const AppState& s, UtilDocument* document, PageSettings* page);
// A document built again from the layout the layout panels last built gets the settings they
// kept: with a UniqueNo, the kept frame settings are first fitted to the document's frames
// (new frames take the layout's `defaults`) and given frame by frame; the kept page settings,
// when there are any, replace `page` and go to the document. False when no page settings
// were kept (the page keeps the layout's own).
bool ApplyKeptLayoutSettings(AppState& s, UtilDocument* document, const FrameSettings& defaults,
                             bool hasUniqueNo, PageSettings* page);

// The caption a text, button, radio button or check box shows ("" for none).
std::string ControlCaption(UtilUI* ui, int panel, int control);

// Prints every page of the document through the print-setup dialog, with the paper kind the
// printer takes for the layout; the job goes into `slot` after the one before is deleted.
int PrintAllPagesWithSetupDialog(PanelContext& ctx, Panel& panel, UtilDocument* document,
                                 std::unique_ptr<PrintLayout>* slot);

// Helpers that sit with the panel: no flow calls them.
void OffsetRectangle(RECT* rect, int dx, int dy);
// The rectangle cut to the target's clip box (the whole target when it has no clip).
RECT ClipToPaintArea(const RECT& rect, const DrawTarget* target);
// A window-relative rectangle kept on a screen of `screen` size: moved to screen coordinates
// by `origin`, clamped, and moved back.
RECT ClampToScreen(const RECT& rect, POINT origin, SIZE screen);

class PanelSelectLayout : public Panel
{
  public:
    static constexpr int kPaperFirstCell = 2300;
    static constexpr int kLayoutFirstCell = 2320;
    static constexpr int kMaxCells = 128;
    static constexpr int kThumbnails = 7;

    PanelSelectLayout(PanelContext& context, const PanelRequest& request);
    ~PanelSelectLayout() override;

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;

    int ChoosePaper(int reset);
    int ChooseLayout();
    int BuildImageInstances();
    int PrintAllPages();

    // For tests and the benchmark.
    int ChosenLayout() const { return chosenLayout_; }
    int WorkingCount() const { return static_cast<int>(working_.size()); }
    const LayoutSummary* WorkingRow(int i) const;
    int PreviewPage() const { return previewPage_; }
    int PageCount() const { return pageCount_; }
    const std::vector<PhotoRecord>& Records() const { return records_; }
    const DibSurface& PreviewCache() const { return cache_; }
    PrintLayout* RunningPrint() const { return print_.get(); }

  private:
    void PaintCallback(DibSurface* canvas);
    void DrawPaperIcons(DibSurface* canvas);
    void DrawLayoutThumbnails(DibSurface* canvas);
    void DrawPreviewPage(DibSurface* canvas);
    void SelectPrinter();
    void ScrollPapers(int button);
    void ScrollLayouts(int button);
    void ChangePreviewPage(int button);
    void UpdateScrollButtons();
    void UpdatePageCounter(int redraw, int blank);
    void UpdatePaperCaption(int redraw);
    void UpdateOptionCheck(int redraw);
    int LoadLayoutCatalogue();
    void LoadLayoutThumbnails();
    void UpdatePaperButtonTexts();
    void UpdateLayoutButtonTexts();
    void DisablePreviewControls(bool draw);
    void ReportLayoutError(int code);
    void RedrawPreview();
    void RepaintColumns();
    void MarkGrid(int firstCell, int chosen, int topRow, int columns, int rows);
    void UpdateGridButtons(int up1, int up2, int down1, int down2, int firstCell, int count,
                           int topRow, int columns, int rows, bool showFilled);
    void StartPrintFromNext();
    void ApplyNextCaption();
    bool ModelKnown() const;
    int PaperColumns() const;
    int PaperRows() const;
    int LayoutColumns() const;
    int LayoutRows() const;
    int LastTopRow(int count, int columns, int rows) const;
    UtilDocument* Doc() const { return ctx.document.Get(); }

    int repaint_ = 7;
    int previewState_ = 1;
    DibSurface cache_{};
    int paperTopRow_ = 0;
    int chosenPaper_ = 0;
    int paperType_ = 0;
    int layoutTopRow_ = 0;
    int chosenLayout_ = 0;
    int lastBuiltLayout_ = -1;
    int lastOrientation_ = -1;
    std::unique_ptr<UtilLayoutList> catalogue_;
    bool enumerated_ = false;
    std::vector<LayoutSummary> full_;
    std::vector<LayoutSummary> working_;
    int previewPage_ = 1;
    int pageCount_ = 0;
    std::vector<PhotoRecord> records_;
    RECT previewRect_{561, 146, 721, 306};
    std::vector<RECT> paperIcons_;
    std::vector<RECT> layoutCells_;
    RECT paperColumn_{0, 0, 200, 550};
    RECT layoutColumn_{180, 0, 560, 550};
    RECT previewColumn_{560, 0, 780, 550};
    int layoutError_ = 0;
    int previewError_ = 0;
    std::unique_ptr<PrintLayout> print_;
    char paperSuffix_[130] = {};
    DibImage thumbnails_[kThumbnails] = {};
    PageSettings pageSettings_;
    FrameSettings frameSettings_;
};
