// Placeholder panels: show, record, and answer the common commands through the base.
#include "PlaceholderPanel.h"

#include "app/AppState.h"
#include "app/panels/PanelContext.h"
#include "app/panels/PanelFactory.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{

// The ui.def panel of a placeholder in this run: the variants the real panels choose
// themselves.
int PlaceholderUiPanel(const PanelContext& ctx, const PanelRequest& r)
{
    const AppState& s = ctx.app;
    switch (r.id) {
    case PANEL_SELECTPHOTO:
        // Sizes 2, 3 and 4 have panels of their own; any other value, such as 0, 1 or 5, falls
        // back to the standard one.
        switch (s.userConfigs.DisplayThumbnailSize) {
        case 2:
            return UI_PANEL_SELECT_PHOTO_MEDIUM;
        case 3:
            return UI_PANEL_SELECT_PHOTO_LARGE;
        case 4:
            return UI_PANEL_SELECT_PHOTO_TINY;
        default:
            return UI_PANEL_SELECT_PHOTO;
        }
    case PANEL_PRINT:
        // Only the print-only run mode swaps the panel; the hidden mode keeps the normal one.
        return s.RunMode() == RUNMODE_PRINTONLY ? UI_PANEL_PRINT_RUNMODE2 : UI_PANEL_PRINT;
    default:
        return r.uiPanel;
    }
}

} // namespace

std::unique_ptr<Panel> MakePlaceholderPanel(PanelContext& ctx, const PanelRequest& request)
{
    const PanelFactoryEntry* entry = FindPanelFactoryEntry(request.id, request.alternative);
    // The request is const, so the chosen panel number goes into a copy, which the base
    // constructor then receives.
    PanelRequest r = request;
    r.uiPanel = PlaceholderUiPanel(ctx, request);
    // A slot without a table entry gets an empty name instead of a null dereference.
    return std::make_unique<PlaceholderPanel>(ctx, r, false, entry ? entry->className : "");
}

PlaceholderPanel::PlaceholderPanel(PanelContext& context, const PanelRequest& request,
                                   bool isOverlay, std::string panelName)
    : Panel(context, request), name(std::move(panelName)), overlay(isOverlay)
{
}

void PlaceholderPanel::Show()
{
    // Counted before the early return, so a show without a window or panel number is still
    // recorded.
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
    // Stored before the base handles it: the event is passed by mutable reference, and the record
    // must keep it as received.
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
    // Only the latest report is kept; -1 in both fields means none has come.
    progressDone = done;
    progressTotal = total;
}

int PlaceholderPanel::CountEvents(uint32_t kind) const
{
    int n = 0;
    // The kind must match exactly; sharing some flag bits is not enough.
    for (const PanelEvent& e : events)
        n += e.Kind() == kind ? 1 : 0;
    return n;
}
