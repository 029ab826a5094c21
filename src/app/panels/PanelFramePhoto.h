// The caption sub-panel of the layout options: the caption half of a frame's settings
// (caption place, left and right captions, number order, title printing and the shooting
// data shown), for one frame or for all.
#pragma once

#include "app/panels/PanelLayoutSettings.h"
#include "layout/UtilDocument.h"

class PanelFramePhoto : public PanelLayoutSettings
{
  public:
    PanelFramePhoto(PanelContext& context, int helpTopic, int uiPanel, PanelLayoutOption* owner);

    void Show() override {}
    void ShowAsSubPanel() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override { (void)clip; }
    virtual void LoadFromDocument(int redraw);
    virtual void ApplyCapabilities(int redraw);
    virtual void UpdateDependentControls();
    void EnableOptionChecks(bool enable, int redraw);
    void SetApplyButtons(int state, int redraw);
    const FrameSettings& Working() const { return working_; }

  protected:
    void ReloadFrame() override { LoadFromDocument(1); }
    void ApplyCurrent() override;
    void ApplyAll() override;

  private:
    void AfterApply(bool all);
    void ReadChecks();

    FrameSettings working_;
    int appliedPosition_ = 0;
    bool appliedCaption_ = false;
};
