// The aborting panel.
#include "app/panels/PanelPrintAborting.h"

// Turns the window's closing on when shown and leaves the rest to Panel.
PanelPrintAborting::PanelPrintAborting(PanelContext& context, const PanelRequest& request)
    : Panel(context, request)
{
}

void PanelPrintAborting::Show()
{
    ctx.host.EnableClose(true);
}
