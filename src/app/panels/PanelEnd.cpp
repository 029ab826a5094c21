// The quit confirmation.
#include "app/panels/PanelEnd.h"

#include "platform/WindowMessages.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

// Asks whether to quit: Show pushes the panel on layer 1, and each of the two buttons just posts a
// message carrying this panel's id, so quitting or returning happens outside this class.
PanelEnd::PanelEnd(PanelContext& context, const PanelRequest& request) : Panel(context, request) {}

void PanelEnd::Show()
{
    if (ui)
        ui->PushPanel(panelNumber, 1);
    layer = 1;
}

int PanelEnd::OnEvent(PanelEvent& event)
{
    const uintptr_t me = static_cast<uintptr_t>(id);
    if (event.IsClickOf(UI_END_QUIT))
        PostToWindow(WM_PANEL_QUIT, me, 0);
    else if (event.IsClickOf(UI_END_RETURN))
        PostToWindow(WM_PANEL_RETURN, me, 0);
    return 1;
}

void PanelEnd::Paint(const RECT* clip)
{
    if (ui)
        ui->Paint(clip, 0);
}
