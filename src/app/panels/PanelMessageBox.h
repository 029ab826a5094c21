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
    // A print's error messages show why the print failed (the folder or file and the system's
    // answer) in their lines that ui.def leaves empty, below the message's own text.
    void FillReasonLines(const std::string& reason);
    std::vector<int> ReasonLines();
    // The numbers the asking panel handed over go into the lines' "%d" and its text into the
    // "%s" lines below them (cut at its start to the line's width with `fit`); ui.def keeps
    // the texts as they were.
    void FillNumberLines(const std::vector<int>& numbers, const std::string& text, bool fit);
    // Sets a line's text for this showing; RestoreLines gives every such line its own back.
    void SetLineForNow(int control, const std::string& text);
    void RestoreLines();
    void ShowAsMessageBox(const std::string& reason);
    std::string ControlText(int control);
    void Answer(int button, bool viaQueue);

    int checkState_ = 0;
    std::vector<std::pair<int, std::string>> savedLines_; // control and its own text
    bool paperLines_ = false;
};
