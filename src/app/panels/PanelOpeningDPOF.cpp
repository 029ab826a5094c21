// The DPOF opening: the order is used (DPOF flow) or dropped (normal flow) by the answer.
#include "app/panels/PanelOpeningDPOF.h"

#include "platform/WindowMessages.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

PanelOpeningDPOF::PanelOpeningDPOF(PanelContext& context, const PanelRequest& request)
    : Panel(context, request)
{
}

void PanelOpeningDPOF::Show()
{
    if (ui)
        ui->ShowPanel(panelNumber, 1);
    ShowMessage(UI_MESSAGE_DPOF_ORDER);
}

int PanelOpeningDPOF::OnEvent(PanelEvent& event)
{
    if (Panel::OnEvent(event))
        return 1;
    if (!event.IsAnswerTo(UI_MESSAGE_DPOF_ORDER))
        return 1;
    if (event.Control() == UI_MSG_BUTTON1)
        ctx.host.SetDpofFlow(1);
    else
        ReleaseDpofOrder(ctx.app);
    PostToWindow(WM_PANEL_NEXT, static_cast<uintptr_t>(id), 0);
    return 1;
}
