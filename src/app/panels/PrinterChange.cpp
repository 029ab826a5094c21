// PrinterChange.cpp - one road for changing the printer from a panel.
#include "app/panels/PrinterChange.h"

#include <utility>

#include "app/AppState.h"
#include "app/panels/PanelContext.h"
#include "app/panels/PanelHost.h"
#include "common/Paths.h"
#include "printing/DriverSettings.h"
#include "printing/PrintCapabilities.h"
#include "printing/PrintSettings.h"
#include "printing/SelectPrinterDlg.h"

namespace
{
std::function<int(SelectPrinterDlg&)> g_printerDialogHook;
}

void SetPrinterDialogHook(std::function<int(SelectPrinterDlg&)> hook)
{
    g_printerDialogHook = std::move(hook);
}

bool ChooseAnotherPrinter(PanelContext& ctx)
{
    AppState& s = ctx.app;
    SelectPrinterTexts texts;
    texts.caption = s.strings[STR_SELECTPRINTERCAPTION];
    texts.message = s.strings[STR_SELECTPRINTERMESSAGE];
    texts.ok = s.strings[STR_SELECTPRINTEROK];
    texts.cancel = s.strings[STR_SELECTPRINTERCANCEL];
    SelectPrinterDlg dialog(nullptr, texts);
    dialog.SetCurrentPrinter(ctx.printSettings.deviceName, ctx.printSettings.portName);
    if (g_printerDialogHook)
        dialog.modalAnswer = g_printerDialogHook;
    if (dialog.DoModal() != IDOK_ANSWER)
        return false;
    ctx.host.SetCursor(PanelCursor::Wait);
    FreePrintSettings(&ctx.printSettings);
    ctx.printSettings = dialog.Result();
    dialog.Result().printerInfo = nullptr; // the global record owns it now
    int one = 1;
    GetPrinterList(&ctx.printSettings, &one, 2);
    // The new printer's own settings library first: its paper sizes and media are read from
    // it, so with the old printer's library (or none) the tables would come out empty.
    FreeDriverSettingsLibrary();
    LoadDriverSettingsLibrary(ctx.printSettings.printerInfo);
    char capabilityFolder[512];
    JoinPath(capabilityFolder, sizeof(capabilityFolder), s.configFolder, "");
    LoadPrinterCapabilities(&ctx.printerTables, ctx.printSettings, s.mediaKeys, capabilityFolder);
    TellCapabilityFileProblem(ctx.printerTables);
    return true;
}
