// The settings panel: edits the pending user settings, which are written at exit and take
// effect at the next start.
#pragma once

#include "app/panels/Panel.h"

class PanelConfig : public Panel
{
  public:
    PanelConfig(PanelContext& context, const PanelRequest& request);

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;
    // Writes the controls into the pending settings.
    virtual void Apply();
};
