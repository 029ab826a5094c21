// The trimming sub-panel of the layout options: the trimming half of a frame's settings
// (trimming on, panorama trimming, print size, cut guide), for one frame or for all.
#pragma once

#include "app/panels/PanelLayoutSettings.h"
#include "layout/UtilDocument.h"

class PanelFrameTrimming : public PanelLayoutSettings
{
  public:
    PanelFrameTrimming(PanelContext& context, int helpTopic, int uiPanel, PanelLayoutOption* owner);

    void Show() override {}
    void ShowAsSubPanel() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override { (void)clip; }
    virtual void LoadFromDocument(int redraw);
    virtual void ApplyCapabilities(int redraw);
    void SetApplyButtons(int state, int redraw);
    const FrameSettings& Working() const { return working_; }

  protected:
    void ReloadFrame() override { LoadFromDocument(1); }
    void ApplyCurrent() override;
    void ApplyAll() override;

  private:
    void AfterApply(bool all);

    FrameSettings working_;
    int appliedPrintSize_ = 0;
};
