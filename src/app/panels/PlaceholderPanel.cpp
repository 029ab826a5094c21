// Placeholder panels: show, record, and answer the common commands through the base.
#include "app/panels/PlaceholderPanel.h"

#include "ui/UtilUI.h"

PlaceholderPanel::PlaceholderPanel(PanelContext& context, const PanelRequest& request,
                                   bool isOverlay, std::string panelName)
    : Panel(context, request), name(std::move(panelName)), overlay(isOverlay)
{
}

void PlaceholderPanel::Show()
{
    ++shows;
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
