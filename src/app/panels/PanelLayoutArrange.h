// The arrange sub-panel of the layout options: moving a photo to the frame before or after,
// inserting a blank frame and removing a blank frame.
#pragma once

#include "app/panels/PanelLayoutSettings.h"

class PanelLayoutArrange : public PanelLayoutSettings
{
  public:
    PanelLayoutArrange(PanelContext& context, int helpTopic, int uiPanel, PanelLayoutOption* owner);

    void Show() override { layer = 0; }
    void ShowAsSubPanel() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override { (void)clip; }
    void UpdateButtons(int redraw);

  private:
    int orderFixed_ = 0;
    int openLength_ = 0;
};
