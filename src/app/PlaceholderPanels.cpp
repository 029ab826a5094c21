// Placeholder panels: show, record, and answer the common commands through the base.
#include "app/PlaceholderPanels.h"

#include "ui/UtilUI.h"

// The number passed here decides what Show puts up, and zero or less puts up nothing. Show, Hide,
// OnEvent and the paint calls count or record first and act second, so the record also covers
// calls that had no visible effect.
PlaceholderPanel::PlaceholderPanel(UtilUI* u, int panelId, int topic, int uiPanel, bool isOverlay,
                                   std::string panelName)
    : Panel(u, panelId, topic), name(std::move(panelName)), overlay(isOverlay)
{
    panelNumber = uiPanel;
}

void PlaceholderPanel::Show()
{
    ++shows;
    // A message box is built with number 0, so showing it before it has been given a number only
    // raises the count.
    if (ui == nullptr || panelNumber <= 0)
        return;
    if (overlay) {
        // An overlay is pushed with layer 1, while an ordinary panel is shown with layer 0;
        // GetLayer reports the difference.
        layer = 1;
        ui->PushPanel(panelNumber, 0);
    } else {
        layer = 0;
        ui->ShowPanel(panelNumber, 0);
    }
}

void PlaceholderPanel::Hide(int redraw)
{
    ++hides;
    // Reset before the base hides the panel, so GetLayer already answers 0 during that call.
    layer = 0;
    Panel::Hide(redraw);
}

int PlaceholderPanel::OnEvent(PanelEvent& event)
{
    // Recorded before any early return, so clicks answered here are kept as well as those passed
    // to the base.
    events.push_back(event);
    // Both bits are needed: EVENT_CLICKED and EVENT_MOUSEUP are both 2, so a bare mouse-up would
    // pass for a click without EVENT_CONTROL. A button click has kind 0x80000002.
    const bool clicked = (event.Kind() & EVENT_CONTROL) && (event.Kind() & EVENT_CLICKED);
    // The message box and the end panel answer their two buttons, so that a running program
    // is never stuck behind them.
    if (clicked && id == PANEL_MESSAGEBOX && (event[1] == 1 || event[1] == 2)) {
        PostToMainWindow(WM_PANEL_MESSAGEBOXCLOSED, static_cast<uintptr_t>(event[1]), 0);
        return 1;
    }
    if (clicked && id == PANEL_END && event[1] == 1) {
        PostToMainWindow(WM_PANEL_QUIT, 0, 0);
        return 1;
    }
    if (clicked && id == PANEL_END && event[1] == 2) {
        PostToMainWindow(WM_PANEL_RETURN, static_cast<uintptr_t>(id), 0);
        return 1;
    }
    return Panel::OnEvent(event);
}

void PlaceholderPanel::Paint(WindowHost*)
{
    ++paints;
    if (ui)
        ui->Paint(nullptr, 0);
}

void PlaceholderPanel::SetProgress(int done, int total)
{
    progressDone = done;
    progressTotal = total;
}

void PlaceholderPanel::PaintOverlay(WindowHost*)
{
    ++overlayPaints;
}

int PlaceholderPanel::CountEvents(uint32_t kind) const
{
    int n = 0;
    // Kinds are compared whole, not by bit: asking for EVENT_CLICKED does not count an event of
    // kind 0x80000002.
    for (const PanelEvent& e : events)
        n += e.Kind() == kind ? 1 : 0;
    return n;
}

int PlaceholderPanelNumber(const PanelRequest& r)
{
    // The state is read at the time of the call, so a panel already made keeps its number when the
    // run mode or thumbnail size changes later.
    const AppState& s = GetAppState();
    const bool hidden = s.flowTable[4].option == RUNMODE_HIDDEN;
    switch (r.id) {
    case PANEL_OPENING:
        return r.alternative ? 37 : 1;
    case PANEL_SELECTPHOTO:
        switch (s.userConfigs.DisplayThumbnailSize) {
        case 2:
            return 3;
        case 3:
            return 4;
        case 4:
            return 31;
        default:
            return 2;
        }
    case PANEL_EDITPHOTO:
        return 8;
    case PANEL_SELECTLAYOUT:
        return r.alternative ? 35 : 13;
    case PANEL_LAYOUTOPTION:
        return 16;
    case PANEL_PRINT:
        return s.flowTable[4].option == RUNMODE_PRINTONLY ? 18 : 15;
    case PANEL_PRINTWAIT:
        return hidden ? 62 : 42;
    case PANEL_PRINTABORTING:
        return 44;
    case PANEL_PRINTCOMPLETED:
        return hidden ? 63 : 45;
    case PANEL_END:
        return 30;
    case PANEL_CONFIG:
        return 17;
    default:
        return 0; // the message box gets its number with each message
    }
}

std::unique_ptr<Panel> MakePlaceholderPanel(UtilUI* ui, const PanelRequest& r)
{
    static const char* names[] = {"PanelOpening",      "PanelSelectPhoto",   "PanelEditPhoto",
                                  "PanelSelectLayout", "PanelLayoutOption",  "PanelPrint",
                                  "PanelPrintWait",    "PanelPrintAborting", "PanelPrintCompleted"};
    std::string name;
    // The bounds match the nine names above; an id outside them keeps an empty name unless a test
    // below sets one.
    if (r.id >= 0 && r.id <= 8)
        name = names[r.id];
    if (r.id == PANEL_OPENING && r.alternative)
        name = "PanelOpeningDPOF";
    if (r.id == PANEL_SELECTLAYOUT && r.alternative)
        name = "PanelSelectPaper";
    if (r.id == PANEL_END)
        name = "PanelEnd";
    if (r.id == PANEL_CONFIG)
        name = "PanelConfig";
    if (r.id == PANEL_MESSAGEBOX)
        name = "PanelMessageBox";
    // This relies on the numeric order of the ids: PANEL_PRINTWAIT and every higher id become
    // overlays.
    const bool overlay = r.id >= PANEL_PRINTWAIT;
    return std::make_unique<PlaceholderPanel>(ui, r.id, r.helpTopic, PlaceholderPanelNumber(r),
                                              overlay, name);
}
