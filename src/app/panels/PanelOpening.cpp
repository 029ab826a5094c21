// The splash.
#include "app/panels/PanelOpening.h"

#include "platform/WindowMessages.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{
constexpr int kWidth = 500;
constexpr int kHeight = 400;
constexpr int kShowMilliseconds = 3000;
} // namespace

PanelOpening::PanelOpening(PanelContext& context, const PanelRequest& request)
    : Panel(context, request)
{
}

void PanelOpening::Show()
{
    leaving_ = false;
    ctx.host.SetWindowCaption(false);
    const SIZE desk = ctx.host.GetDesktopSize();
    ctx.host.PlaceWindow(desk.cx / 2 - kWidth / 2, desk.cy / 2 - kHeight / 2, kWidth, kHeight);
    if (ui)
        ui->ShowPanel(panelNumber, 1);
    layer = 1;
    ctx.host.SetPanelTimer(TIMER_OPENING, kShowMilliseconds);
}

int PanelOpening::OnEvent(PanelEvent& event)
{
    if (event.Control() == UI_OPENING_IGNORED)
        return 1;
    event.ClearControlBit();
    // Any event with the clicked bit leaves: a clicked control, the button-up of a click
    // anywhere, the timer's button-up (and whole codes that carry the bit, such as Tab).
    if (!event.Has(EVENT_CLICKED))
        return 0;
    if (leaving_)
        return 1; // a second click before the window moved on
    leaving_ = true;
    ctx.host.HideWindow();
    ctx.host.SetWindowCaption(true);
    ctx.host.KillPanelTimer(TIMER_OPENING);
    PostToWindow(WM_PANEL_NEXT, static_cast<uintptr_t>(id), 0);
    return 1;
}

void PanelOpening::Paint(const RECT* clip)
{
    if (ui)
        ui->Paint(clip, ctx.app.painting);
}
