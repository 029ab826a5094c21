// The panel table: one entry per panel slot and alternative, with the class that fills it.
#include "app/panels/PanelFactory.h"

#include <iterator>

#include "app/panels/PanelConfig.h"
#include "app/panels/PanelEditPhoto.h"
#include "app/panels/PanelEnd.h"
#include "app/panels/PanelLayoutOption.h"
#include "app/panels/PanelMessageBox.h"
#include "app/panels/PanelOpening.h"
#include "app/panels/PanelOpeningDPOF.h"
#include "app/panels/PanelPrint.h"
#include "app/panels/PanelPrintAborting.h"
#include "app/panels/PanelPrintCompleted.h"
#include "app/panels/PanelPrintWait.h"
#include "app/panels/PanelSelectLayout.h"
#include "app/panels/PanelSelectPaper.h"
#include "app/panels/PanelSelectPhoto.h"
#include "ui/UiIds.h"

namespace
{

// Turns a slot and alternative into a panel object through one constant table. MakePanelRequest
// fills a request from the matching entry, and MakeTablePanel later finds that entry again from
// the request and calls its make pointer, an instance of the Make template. Both use the same
// linear lookup, and a pair that is not in the table ends in a null panel.
const PanelFactoryEntry* EntryOf(const PanelRequest& r)
{
    return FindPanelFactoryEntry(r.id, r.alternative);
}

// Every instance has the same signature whatever the class, so the table can hold it as a plain
// MakePanelFunction pointer. P must derive from Panel and take these two constructor arguments.
template <class P> std::unique_ptr<Panel> Make(PanelContext& ctx, const PanelRequest& request)
{
    return std::make_unique<P>(ctx, request);
}


// The message box has no panel of its own: it takes the number of each message it shows.
const PanelFactoryEntry kTable[] = {
    {PANEL_OPENING, 0, "PanelOpening", UI_PANEL_OPENING, false, Make<PanelOpening>},
    {PANEL_OPENING, 1, "PanelOpeningDPOF", UI_PANEL_DPOF_OPENING, false, Make<PanelOpeningDPOF>},
    {PANEL_SELECTPHOTO, 0, "PanelSelectPhoto", UI_PANEL_SELECT_PHOTO, false, Make<PanelSelectPhoto>},
    {PANEL_EDITPHOTO, 0, "PanelEditPhoto", UI_PANEL_EDIT_PHOTO, false, Make<PanelEditPhoto>},
    {PANEL_SELECTLAYOUT, 0, "PanelSelectLayout", UI_PANEL_SELECT_LAYOUT, false, Make<PanelSelectLayout>},
    {PANEL_SELECTLAYOUT, 1, "PanelSelectPaper", UI_PANEL_SELECT_PAPER, false, Make<PanelSelectPaper>},
    {PANEL_LAYOUTOPTION, 0, "PanelLayoutOption", UI_PANEL_LAYOUT_OPTION, false, Make<PanelLayoutOption>},
    {PANEL_PRINT, 0, "PanelPrint", UI_PANEL_PRINT, true, Make<PanelPrint>},
    {PANEL_END, 0, "PanelEnd", UI_PANEL_END, false, Make<PanelEnd>},
    {PANEL_CONFIG, 0, "PanelConfig", UI_PANEL_CONFIG, false, Make<PanelConfig>},
    {PANEL_MESSAGEBOX, 0, "PanelMessageBox", 0, true, Make<PanelMessageBox>},
    {PANEL_PRINTWAIT, 0, "PanelPrintWait", UI_PANEL_PRINT_WAIT, true, Make<PanelPrintWait>},
    {PANEL_PRINTABORTING, 0, "PanelPrintAborting", UI_PANEL_PRINT_ABORTING, true,
     Make<PanelPrintAborting>},
    {PANEL_PRINTCOMPLETED, 0, "PanelPrintCompleted", UI_PANEL_PRINT_COMPLETED, true,
     Make<PanelPrintCompleted>},
};

} // namespace

const PanelFactoryEntry* PanelFactoryTable(int* count)
{
    *count = static_cast<int>(std::size(kTable));
    return kTable;
}

// Both numbers must match: PANEL_SELECTLAYOUT with 0 gives PanelSelectLayout, with 1
// PanelSelectPaper. The first match wins, so a repeated pair would hide the later entry. The
// result points into the static table and is not to be freed.
const PanelFactoryEntry* FindPanelFactoryEntry(int slot, int alternative)
{
    for (const PanelFactoryEntry& e : kTable)
        if (e.slot == slot && e.alternative == alternative)
            return &e;
    return nullptr;
}

PanelRequest MakePanelRequest(int slot, int alternative)
{
    PanelRequest r;
    r.id = slot;
    r.helpTopic = slot;
    r.alternative = alternative;
    // Without an entry, uiPanel keeps the default of PanelRequest while id and alternative stay
    // set, so MakeTablePanel returns null for such a request.
    if (const PanelFactoryEntry* e = FindPanelFactoryEntry(slot, alternative))
        r.uiPanel = e->uiPanel;
    return r;
}

std::unique_ptr<Panel> MakeTablePanel(PanelContext& context, const PanelRequest& request)
{
    const PanelFactoryEntry* e = EntryOf(request);
    return e ? e->make(context, request) : nullptr;
}
