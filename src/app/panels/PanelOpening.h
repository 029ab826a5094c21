// The splash shown at start-up: a borderless 500 x 400 window that leaves after 3000 ms or at
// once on a click.
#pragma once

#include "app/panels/Panel.h"

class PanelOpening : public Panel
{
  public:
    PanelOpening(PanelContext& context, const PanelRequest& request);

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;

  private:
    // Set once the splash has asked to leave: every showing leaves once.
    bool leaving_ = false;
};
