// The opening when a DPOF print order was found: asks whether to print the order.
#pragma once

#include "app/panels/Panel.h"

class PanelOpeningDPOF : public Panel
{
  public:
    PanelOpeningDPOF(PanelContext& context, const PanelRequest& request);

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override { (void)clip; }
};
