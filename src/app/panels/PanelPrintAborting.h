// Stands while a cancelled print job winds down.
#pragma once

#include "app/panels/Panel.h"

class PanelPrintAborting : public Panel
{
  public:
    PanelPrintAborting(PanelContext& context, const PanelRequest& request);

    void Show() override;
    // Draws nothing: the window keeps its last picture until the job reports its end.
    void Paint(const RECT* clip) override { (void)clip; }
};
