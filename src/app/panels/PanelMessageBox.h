// Shows any numbered message of ui.def as an overlay (a message box in the hidden run mode)
// and hands the answer back to the panel that asked.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/panels/Panel.h"

class PanelMessageBox : public Panel
{
  public:
    PanelMessageBox(PanelContext& context, const PanelRequest& request);

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;

    int CheckState() const { return checkState_; }

  private:
    // The paper-confirmation message names the paper and the orientation in two of its lines.
    void FillPaperLines();
    // The numbers the asking panel handed over go into the lines' "%d"; ui.def keeps the
    // texts as they were.
    void FillNumberLines(const std::vector<int>& numbers);
    // Changes a line's text for this showing; RestoreLines puts every changed text back.
    void SetLineText(int control, const std::string& text);
    void RestoreLines();
    void ShowAsMessageBox();
    std::string ControlText(int control);
    void Answer(int button, bool viaQueue);

    int checkState_ = 0;
    std::vector<std::pair<int, std::string>> savedLines_;
    bool paperLines_ = false;
};
