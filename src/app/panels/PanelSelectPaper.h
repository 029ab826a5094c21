// The panel that prints a camera print order: the user picks paper size, paper kind, quality
// and, on roll paper, the margins; the panel shows the pages of the whole order and prints it
// job by job, each job laid out in a document of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/panels/Panel.h"
#include "layout/UtilDocument.h"
#include "layout/UtilKVT.h"
#include "photos/PhotoEntry.h"
#include "photos/UtilDPOF.h"
#include "printing/PrintLayout.h"

class DibSurface;
class SelectPrinterDlg;
class UtilLayoutList;

// Controls of the select-paper panel.
constexpr int UI_PAPER_CAPTION = 3;
constexpr int UI_PAPER_PRINT = 9;
constexpr int UI_PAPER_ROW_UP = 100;
constexpr int UI_PAPER_PAGE_UP = 101;
constexpr int UI_PAPER_PAGE_DOWN = 102;
constexpr int UI_PAPER_ROW_DOWN = 103;
constexpr int UI_PAPER_MARGIN_CAPTION = 152;
constexpr int UI_PAPER_KIND_NOTE = 158;
constexpr int UI_PAPER_CORRECTION_NOTE = 159;
constexpr int UI_PAPER_TOTAL_PAGES = 160;
constexpr int UI_PAPER_FIRST_CELL = 4500;
constexpr int UI_PAPER_FIRST_KIND = 4520;
constexpr int UI_PAPER_FIRST_MARGIN = 4530;
constexpr int UI_PAPER_SPEED = 4550;
constexpr int UI_PAPER_QUALITY = 4551;
constexpr int UI_PAPER_BEST = 4552;
constexpr int UI_PAPER_PRINT_WITH_SETUP = 4553;
constexpr int UI_PAPER_CHOOSE_PRINTER = 4554;

// Room for the paper cells' icon rectangles; a grid of more cells is cut to this.
constexpr int kPaperCellCapacity = 128;

class PanelSelectPaper : public Panel
{
  public:
    PanelSelectPaper(PanelContext& context, const PanelRequest& request);
    ~PanelSelectPaper() override;

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;

    // Starts the job at the DPOF job counter (jobs without images are passed over): 1 when a
    // print was started, 0 when not (a message was asked, or no job with images is left).
    int PrintJob(int direct);
    // The pages of every job into the total; 1, or 0 when a job cannot be laid out (then the
    // message is asked and the print buttons are disabled).
    int CountJobPages();
    // The order's own layout file: 1 when it gave a paper type and margins.
    int ReadLayoutPaper();
    // The chosen paper's row for the order's layout, when the printer offers its margins.
    void FindPaperSizeIndex(int* index);
    // The print values of the controls; 0 for a paper kind or quality that is not chosen, -1
    // for no margin choice.
    void GetPrintChoices(int* paperKind, int* quality, int* marginChoice);
    void SelectPaperSize(int index);
    void ScrollPapers(int button);

    // What the panel works out, for its tests.
    int TotalPages() const { return totalPages_; }
    int TopRow() const { return topRow_; }
    int ChosenPaperIndex() const { return chosenIndex_; }
    int JobsMarginKind() const { return jobsMarginKind_; }
    bool OrderLayoutRead() const { return layoutRead_; }
    bool OrderLayoutFound() const { return layoutFound_; }
    int OrderLayoutPaperType() const { return layoutPaperType_; }
    int OrderLayoutMarginKind() const { return layoutMarginKind_; }
    const char* JobLayoutPath() const { return layoutPath_.c_str(); }
    const std::vector<PhotoRecord>& PrintList() const { return printList_; }
    UtilDocument* JobDocument() const { return jobDocument_; }
    PrintLayout* RunningPrint() const { return printLayout_.get(); }
    // The requests of the jobs started since the last print button, in order.
    const std::vector<PrintRequest>& Requests() const { return requests_; }

    // The printer dialog's answer for tests (null: the real dialog).
    static void SetPrinterDialogHook(std::function<int(SelectPrinterDlg&)> hook);

  private:
    int State(int control) const;
    void SetState(int control, int state, int redraw);
    int Columns() const;
    int VisibleRows() const;
    int CellCount() const;
    int MaxTopRow() const;
    int ChosenKindIndex() const;
    const PaperKindEntry* ChosenKind() const;
    bool IsRollPaper() const;

    void ApplyPaperSize();
    void UpdatePaperControls();
    void ExcludeKindsForMargins(bool moveChoice);
    void DisableRollKinds(bool moveChoice);
    void GiveUpKind(int index, bool moveChoice);
    void UpdatePaperKindNote(int redraw);
    void UpdatePaperNote(int redraw);
    void UpdateCorrectionNote(UtilDocument* document);
    void SetQualityTexts(int apply);
    void OnPaperKindChanged(int repaint);
    void RepaintQualityArea();
    void UpdatePaperButtons(int redraw);
    void UpdatePaperButtonTexts();
    void UpdateScrollButtons();
    void UpdatePrintButtons();
    void ShowTotalPages(int redraw);
    void SelectPrinter();
    void SetUpForPrinter();
    void OnPaperCellChosen(int control);
    void OnPrintClick(int control);
    void OnAnswer(int number);
    void OnNextJob();
    void PaintCallback(DibSurface* canvas);
    void DrawPaperSizeIcons(DibSurface* canvas);
    void DrawPaperKindIcons(DibSurface* canvas);

    // Job operations.
    int BuildJobPhotoList();
    int LoadLayoutCatalogue();
    int LoadJobLayout();
    bool UsesOrderLayout(const DpofJob& job) const;
    void MakeJobCatalogue(const DpofJob& job);
    int LayoutJob(const DpofJob& job);
    void DeleteJobDocument();
    const DpofJob* CurrentJob() const;

    // Kept and working lists of the catalogue, the print list of the current job, the
    // catalogue and the job document.
    std::vector<LayoutSummary> fullList_;
    std::vector<LayoutSummary> workList_;
    std::vector<PhotoRecord> printList_;
    std::unique_ptr<UtilLayoutList> catalogue_;
    UtilDocument* jobDocument_ = nullptr;

    int topRow_ = 0;
    int chosenIndex_ = 0;
    int32_t paperType_ = 0;
    RECT iconRects_[kPaperCellCapacity] = {};
    RECT kindRects_[kPaperKindRows] = {};

    std::unique_ptr<PrintLayout> printLayout_;
    int jobsMarginKind_ = 0;
    int64_t pagesPrinted_ = 0;
    int totalPages_ = 0;
    int passedOver_ = 0;
    int16_t rollWidth_ = 0;
    int16_t rollLength_ = 0;
    std::string layoutPath_;
    FrameSettings frameSettings_;
    PageSettings pageSettings_;
    bool layoutRead_ = false;
    bool layoutFound_ = false;
    int32_t layoutPaperType_ = -1;
    int layoutMarginKind_ = 0;
    // False while some job of the order cannot be laid out on the chosen paper.
    bool printable_ = true;
    int countFailure_ = 0;

    std::vector<PrintRequest> requests_;
    int marginStates_[3] = {1, 4, 1};
    std::string marginCaption_;
    std::string qualityText_[3];
    std::string fourthQualityText_;
};
