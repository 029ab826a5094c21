// The print panel, the wizard's last step: paper kind, quality, page range, copies and the
// roll margins; the pre-print correction check and the start of the print job. In the
// print-only run mode every value comes from the shared tables, and in the hidden run mode
// the panel prints at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/panels/Panel.h"
#include "app/panels/PrintChoiceRules.h"
#include "layout/UtilKVT.h"
#include "photos/PhotoEntry.h"

class PrintLayout;
class UtilLayoutList;
struct DibSurface;

class PanelPrint : public Panel
{
  public:
    PanelPrint(PanelContext& context, const PanelRequest& request);
    ~PanelPrint() override;

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;

    // The values a print asks for; any pointer may be null. 1, or 0 when the range or the
    // copies are invalid or no paper kind can be printed on.
    int GetPrintRequest(int* paperKind, int* quality, int* firstPage, int* lastPage, int* copies,
                        int* marginChoice);
    // 0 when the request was refused (nothing happens), else 1.
    int StartPrintDirect();
    int StartPrintWithSetupDialog();
    // A document of the start file's layout (`layoutName`) or of the last chosen layout, with
    // the photos' printed copies; null when it cannot be made.
    UtilDocument* BuildDocumentFromLayout(const char* layoutName);

    // The running print job of this panel, or null (tests).
    PrintLayout* Job() const { return printLayout_.get(); }

  private:
    void FreeLayoutCatalogue();
    void PaintCallback(DibSurface* canvas);
    void DrawPaperKindPictures(DibSurface* canvas);
    void UpdatePaperKindNote();
    void UpdateCorrectionNote();
    void UpdateSheetCount(int redraw);
    void UpdateQualityControls(int redraw);
    void UpdateQualityCheck(int redraw);
    void SavePaperKindStates();
    void SaveQualityStates();
    void SetQualityTexts(int apply);
    void RepaintQualityArea();
    void ShowPanel15();
    void UpdateMarginGroup();
    void FollowPageCount();
    int StartPrint(bool direct);
    // The three print controls and the answers to the warnings.
    void OnPrintClick(int control);
    void OnAnswer(int number, int button);
    // A range of the range edits outside the document is refused with message 50.
    bool CheckTypedRange();
    // The print cannot go on: message 50, and in the hidden run mode the end of the program.
    void RefusePrint();
    int ChosenKindIndex() const;
    const PaperKindEntry* ChosenKind() const;
    QualityStates ReadQualityStates() const;
    void WriteQualityStates(const QualityStates& states, int redraw);
    int State(int control) const;
    void SetState(int control, int state, int redraw);
    int EditNumber(int control) const;
    int PageCount() const;
    int MarginKind();

    std::unique_ptr<PrintLayout> printLayout_;
    UtilDocument* builtDocument_ = nullptr;
    std::unique_ptr<UtilLayoutList> catalogue_;
    std::vector<LayoutSummary> catalogueRows_;
    std::vector<PhotoRecord> records_;
    int marginStates_[3] = {1, 4, 1};
    // The page count the range's last page was last set to follow; the edit starts at "1".
    int followedPageCount_ = 1;
    std::string marginCaption_;
    std::string qualityText_[3];
    std::string fourthQualityText_;
    // The flag of the last correction check: 1 when it was asked for a direct print.
    int lastCheckDirect_ = 0;
};
