// The roll-paper sub-panel of the layout options: the margins before and after each page and
// the cut guide printed between pages.
#pragma once

#include "app/panels/PanelLayoutSettings.h"
#include "layout/UtilDocument.h"

class PanelPageRoll : public PanelLayoutSettings
{
  public:
    PanelPageRoll(PanelContext& context, int helpTopic, int uiPanel, PanelLayoutOption* owner);

    void Show() override {}
    void ShowAsSubPanel() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override { (void)clip; }
    virtual void LoadFromDocument(int redraw);
    virtual void ApplyCapabilities(int redraw);
    void SetApplyButton(int state, int redraw);
    const PageSettings& Working() const { return working_; }

  private:
    void Apply();

    PageSettings working_;
    int appliedFlag_ = 0;
    int appliedBefore_ = 0;
    int appliedAfter_ = 0;
};
