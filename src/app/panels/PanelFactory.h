// The one table of wizard panels: for each slot (panel id) and alternative the class that
// fills it, the ui.def panel it shows and whether the hidden run mode makes it.
#pragma once

#include <functional>
#include <memory>

#include "app/panels/Panel.h"

using MakePanelFunction = std::unique_ptr<Panel> (*)(PanelContext&, const PanelRequest&);

struct PanelFactoryEntry {
    int slot;
    int alternative;
    const char* className;
    int uiPanel;
    bool madeInHiddenMode;
    MakePanelFunction make;
};

// The entries in the order the main window makes them.
const PanelFactoryEntry* PanelFactoryTable(int* count);
// The entry of a slot and alternative; null when there is none.
const PanelFactoryEntry* FindPanelFactoryEntry(int slot, int alternative);
// The request for a slot and alternative as the table gives it (help topic = id).
PanelRequest MakePanelRequest(int slot, int alternative);
// Makes the panel of the request through its table entry; null when the table has none. May
// throw when the panel cannot be built.
std::unique_ptr<Panel> MakeTablePanel(PanelContext& context, const PanelRequest& request);

// How the main window makes panels: the table by default, a test's own maker while set.
using PanelFactory = std::function<std::unique_ptr<Panel>(PanelContext&, const PanelRequest&)>;
