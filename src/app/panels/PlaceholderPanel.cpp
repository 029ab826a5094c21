// Placeholder panels: show, record, and answer the common commands through the base.
#include "app/panels/PlaceholderPanel.h"

#include "platform/WindowMessages.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

// Stands in for a panel: it shows its ui page, counts show, hide and paint calls, and stores the
// latest progress values. OnEvent stores a copy of each event before answering it, so CountEvents
// also finds the clicks that end here. Clicks on the message box and end panel buttons become
// messages posted to the host; all other events go on to Panel::OnEvent.
PlaceholderPanel::PlaceholderPanel(PanelContext& context, const PanelRequest& request,
                                   bool isOverlay, std::string panelName)
    : Panel(context, request.id, request.helpTopic), name(std::move(panelName)), overlay(isOverlay)
{
    panelNumber = request.uiPanel;
}

void PlaceholderPanel::Show()
{
    ++shows;
    // The call has already been counted as a show, even when there is no ui or page number to
    // display.
    if (ui == nullptr || panelNumber <= 0)
        return;
    if (overlay) {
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
    layer = 0;
    Panel::Hide(redraw);
}

int PlaceholderPanel::OnEvent(PanelEvent& event)
{
    events.push_back(event);
    // The message box and the end panel answer their two buttons, so that a running program
    // is never stuck behind them.
    const uintptr_t me = static_cast<uintptr_t>(id);
    if (id == PANEL_MESSAGEBOX &&
        (event.IsClickOf(UI_MSG_BUTTON1) || event.IsClickOf(UI_MSG_BUTTON2))) {
        // This message carries the id of the clicked button, while the two end panel messages
        // below carry the panel's own id.
        ctx.host.Post(WM_PANEL_MESSAGEBOXCLOSED, static_cast<uintptr_t>(event.Control()), 0);
        return 1;
    }
    if (id == PANEL_END && event.IsClickOf(UI_END_QUIT)) {
        ctx.host.Post(WM_PANEL_QUIT, me, 0);
        return 1;
    }
    if (id == PANEL_END && event.IsClickOf(UI_END_RETURN)) {
        ctx.host.Post(WM_PANEL_RETURN, me, 0);
        return 1;
    }
    return Panel::OnEvent(event);
}

void PlaceholderPanel::Paint(const RECT* clip)
{
    ++paints;
    if (ui)
        ui->Paint(clip, 0);
}

void PlaceholderPanel::SetProgress(int done, int total)
{
    progressDone = done;
    progressTotal = total;
}

int PlaceholderPanel::CountEvents(uint32_t kind) const
{
    int n = 0;
    for (const PanelEvent& e : events)
        n += e.Kind() == kind ? 1 : 0;
    return n;
}
