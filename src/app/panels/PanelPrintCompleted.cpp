// The completed panel.
#include "app/panels/PanelPrintCompleted.h"

#include "platform/WindowMessages.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{
constexpr int kShowMilliseconds = 1500;
}

PanelPrintCompleted::PanelPrintCompleted(PanelContext& context, const PanelRequest& request)
    : Panel(context, request)
{
    panelNumber = ctx.RunMode() == RUNMODE_HIDDEN ? UI_PANEL_RUNMODE3_COMPLETED : request.uiPanel;
}

void PanelPrintCompleted::Show()
{
    leaving_ = false;
    ctx.host.EnableClose(true);
    if (ui) {
        if (ctx.RunMode() == RUNMODE_HIDDEN) {
            ui->ShowPanel(panelNumber, 1);
        } else {
            ui->PushPanel(panelNumber, 1);
            layer = 1;
        }
    }
    if (!ctx.host.CanBeSeen()) {
        // Nobody can see the panel: it leaves at once, as its time running out would.
        leaving_ = true;
        PostToWindow(WM_PANEL_NEXT, static_cast<uintptr_t>(id), 0);
        return;
    }
    ctx.host.SetPanelTimer(TIMER_PRINTCOMPLETED, kShowMilliseconds);
}

int PanelPrintCompleted::OnEvent(PanelEvent& event)
{
    // Only a click at (0, 0) leaves early, such as the answer of a message shown over the
    // panel; an ordinary click waits for the time like everything else.
    if (event.Has(EVENT_CLICKED) && event.X() == 0 && event.Y() == 0 && !leaving_) {
        leaving_ = true;
        ctx.host.KillPanelTimer(TIMER_PRINTCOMPLETED);
        PostToWindow(WM_PANEL_NEXT, static_cast<uintptr_t>(id), 0);
    }
    return 1;
}

void PanelPrintCompleted::Paint(const RECT* clip)
{
    if (ui)
        ui->Paint(clip, ctx.app.painting);
}
