// The quit confirmation, an overlay over the panel it was asked from.
#pragma once

#include "app/panels/Panel.h"

class PanelEnd : public Panel
{
  public:
    PanelEnd(PanelContext& context, const PanelRequest& request);

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;
};
