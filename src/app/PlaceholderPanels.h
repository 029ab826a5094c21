// Stand-ins for the wizard panels that are not built yet: each shows its ui.def panel and
// records what the main window hands it, so that the panel flow runs and can be checked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/CorvaneDlg.h"
#include "app/Panel.h"

class PlaceholderPanel : public Panel
{
  public:
    PlaceholderPanel(UtilUI* ui, int id, int helpTopic, int uiPanel, bool overlay,
                     std::string name);

    void Show() override;
    void Hide(int redraw) override;
    int OnEvent(PanelEvent& event) override;
    void Paint(WindowHost* window) override;
    void OnTimer() override { ++timerTicks; }
    void SetProgress(int done, int total) override;
    void LoadStartupPaths() override { ++startupLoads; }
    void PaintOverlay(WindowHost* window) override;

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

// The ui.def panel a slot shows (its number may later change through SetPanelNumber).
int PlaceholderPanelNumber(const PanelRequest& request);
std::unique_ptr<Panel> MakePlaceholderPanel(UtilUI* ui, const PanelRequest& request);
