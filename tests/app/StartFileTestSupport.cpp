// Helpers of the start-file tests.
#include "StartFileTestSupport.h"

#include <memory>

#include "PlaceholderPanel.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelFactory.h"

// Asks a real main window which slots are filled by placeholders, and builds the text of a start
// file that prints with the panels switched off. A failed set-up returns a word such as "settings"
// or "main window", so it can't be mistaken for the empty result that means every slot has its
// real panel.
std::string PanelsStillPlaceholders(std::initializer_list<int> slots)
{
    std::string names;
    ResetAppState();
    if (!LoadAppSettings())
        return "settings";
    AppState& s = GetAppState();
    // The wizard's run mode: its window makes every slot (the hidden one only the print's).
    s.SetRunMode(RUNMODE_DIDOVORED);
    s.currentPanel = PANEL_PRINTCOMPLETED + 1; // no panel is shown
    {
        // The block ends the window's life before the state is reset below.
        auto window = std::make_unique<CCorvaneDlg>();
        window->Host().SetQuitOnDestroy(false);
        if (!window->Create(RUNMODE_DIDOVORED))
            return "main window";
        for (int slot : slots) {
            Panel* panel = window->GetPanel(slot);
            // A slot without a panel counts as a placeholder too.
            if (panel == nullptr || dynamic_cast<PlaceholderPanel*>(panel) != nullptr) {
                const PanelFactoryEntry* entry = FindPanelFactoryEntry(slot, 0);
                names += std::string(names.empty() ? "" : " ") +
                         (entry ? entry->className : "panel");
            }
        }
    }
    ResetAppState();
    return names;
}

std::string HiddenPrintStartFile(const std::string& photos, const char* layout)
{
    return std::string("[AvailablePanel]\nOpenning=FALSE\nOpening=FALSE\nSelectSource=FALSE\n"
                       "SelectPhoto=FALSE\nSelectLayout=FALSE\nPrint=FALSE\n[SelectSource]\n"
                       "File1=") +
           photos + "\n[LayoutSelect]\nLayoutID=" + layout +
           "\n[Print]\nPrintPaper=PhotoPaper\n";
}
