// Shows any numbered message of ui.def as an overlay (a message box in the hidden run mode)
// and hands the answer back to the panel that asked.
#pragma once

#include <string>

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
    void RestorePaperLines();
    void ShowAsMessageBox();
    std::string ControlText(int control);
    void Answer(int button, bool viaQueue);

    int checkState_ = 0;
    char savedLines_[2][130] = {};
    bool linesSaved_ = false;
};
