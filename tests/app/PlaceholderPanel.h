// A stand-in for a wizard panel in the flow tests: it shows its ui.def panel, answers the
// common commands and records what the main window hands it, so that a test can drive the flow
// around a slot rather than the slot itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/panels/Panel.h"

class PlaceholderPanel : public Panel
{
  public:
    PlaceholderPanel(PanelContext& context, const PanelRequest& request, bool overlay,
                     std::string name);

    void Show() override;
    void Hide(int redraw) override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;
    void OnTimer() override { ++timerTicks; }
    void SetProgress(int done, int total) override;
    void LoadStartupPaths() override { ++startupLoads; }
    void PaintOverlay() override { ++overlayPaints; }

    std::string name;
    bool overlay = false;
    std::vector<PanelEvent> events;
    int shows = 0;
    int hides = 0;
    int paints = 0;
    int overlayPaints = 0;
    int timerTicks = 0;
    int startupLoads = 0;
    int progressDone = -1;
    int progressTotal = -1;

    // Whole events of one kind received so far.
    int CountEvents(uint32_t kind) const;
};

// A placeholder for the slot of the request, showing the ui.def panel the real panel of that
// slot would show in this run.
std::unique_ptr<Panel> MakePlaceholderPanel(PanelContext& context, const PanelRequest& request);
