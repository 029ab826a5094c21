// Shows that printing has finished and leaves after 1500 ms, at once when nobody can see it.
#pragma once

#include "app/panels/Panel.h"

class PanelPrintCompleted : public Panel
{
  public:
    PanelPrintCompleted(PanelContext& context, const PanelRequest& request);

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;

  private:
    // Set once the panel has asked to leave: every showing leaves once.
    bool leaving_ = false;
};
