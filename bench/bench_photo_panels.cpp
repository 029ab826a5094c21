// The select-photo panel in the real window, offscreen: from confirming a folder of N
// 12-megapixel JPEGs in the folder dialog to the first grid page drawn and to the end of the
// load (EVENT_LOADERDONE, the wizard on the edit panel), inside the running program; the same
// load as a whole process (this program started anew with --load-once: the window made, the
// folder loaded, the end) against vipsthumbnail making 160-pixel thumbnails of the same files,
// one process per core, the two run in turn (ours, then the peer, after one untimed run of
// each) and shown with their fastest and middle runs; and a page flip of the 35-cell grid,
// cold (thumbnails read from the cache files) and warm (kept pictures), over three loads.
// Arguments: --photos=N1,N2 (default 50,500), --runs=N pairs (default 3).
#include "BenchPhotos.h"
#include "BenchProcess.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelSelectPhoto.h"
#include "platform/WindowHost.h"
#include "platform/WindowMessages.h"
#include "ui/PreviewDialogs.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

std::string Root()
{
    return (fs::temp_directory_path() / "kestrova-bench-photo-panels").string();
}

// The folder of n photos, made once and kept for later runs.
std::string PhotoFolder(int n)
{
    return benchsupport::CameraPhotoFolder(Root(), n);
}

// A private install folder (the project's data), settings and cache, as the program sees them.
void PrepareFolders()
{
    const fs::path root = Root() + "/run";
    fs::remove_all(root);
    fs::create_directories(root / "install");
    fs::create_directories(root / "registry");
    fs::create_directories(root / "cache");
    fs::create_directory_symlink(fs::path(KESTROVA_SOURCE_DIR) / "data" / "Config",
                                 root / "install" / "Config");
    setenv("KESTROVA_INSTALL_DIR", (root / "install").c_str(), 1);
    setenv("KESTROVA_REGISTRY_ROOT", (root / "registry").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "cache").c_str(), 1);
}

void Drain()
{
    for (int i = 0; i < 4; ++i)
        ProcessPendingEvents();
}

struct LoadTimes {
    double firstPage = 0;
    double done = 0;
    int photos = 0;
};

// One load in a fresh window: the dialog confirms the folder, the clock starts, and the first
// page counts as drawn when the first cell shows something other than the empty grid.
LoadTimes LoadInWindow(const std::string& folder, int displaySize, double* flipCold,
                       double* flipWarm)
{
    AppState& s = GetAppState();
    FreeAppStateData(s);
    LoadAppSettings();
    s.SetRunMode(RUNMODE_DIDOVORED);
    s.userConfigs.DisplayThumbnailSize = displaySize;
    CCorvaneDlg dlg;
    LoadTimes t;
    if (!dlg.Create(RUNMODE_DIDOVORED))
        return t;
    dlg.Host().SetQuitOnDestroy(false);
    Drain();
    dlg.Host().Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO, 0);
    Drain();
    auto* panel = dynamic_cast<PanelSelectPhoto*>(dlg.GetPanel(PANEL_SELECTPHOTO));
    const RECT cell = panel->Cell(0);
    const int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
    const uint32_t empty = dlg.Host().ScreenPixel(cx, cy);
    Clock::time_point start;
    SetGetFolderDialogAnswer([&](GetFolderDialog& d) {
        d.OnSelectionChanged(folder);
        start = Clock::now();
        return kDialogConfirmed;
    });
    const int panelNumber = panel->GetPanelNumber();
    const UiControl* add = dlg.GetUi()->GetControl(panelNumber, UI_SELECT_ADD_FOLDER);
    const int ax = (add->rect.left + add->rect.right) / 2,
              ay = (add->rect.top + add->rect.bottom) / 2;
    SimulateMouse(dlg.Host(), SimulatedMouse::Press, ax, ay);
    SimulateMouse(dlg.Host(), SimulatedMouse::Release, ax, ay, false);
    ProcessEventsUntil([&] { return dlg.Host().ScreenPixel(cx, cy) != empty; }, 600000);
    t.firstPage = std::chrono::duration<double>(Clock::now() - start).count();
    ProcessEventsUntil([&] { return s.currentPanel == PANEL_EDITPHOTO; }, 3600000);
    t.done = std::chrono::duration<double>(Clock::now() - start).count();
    t.photos = s.photos.Count();
    SetGetFolderDialogAnswer(nullptr);
    if (flipCold != nullptr && flipWarm != nullptr) {
        dlg.Host().Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO, 0);
        Drain();
        const UiControl* down = dlg.GetUi()->GetControl(panelNumber, kScrollPageDown);
        const UiControl* up = dlg.GetUi()->GetControl(panelNumber, kScrollPageUp);
        // From the click on the paging button to its handling done (the panel repaints the
        // page inside the click).
        auto click = [&](const UiControl* c) {
            const int x = (c->rect.left + c->rect.right) / 2,
                      y = (c->rect.top + c->rect.bottom) / 2;
            SimulateMouse(dlg.Host(), SimulatedMouse::Press, x, y);
            const auto t0 = Clock::now();
            SimulateMouse(dlg.Host(), SimulatedMouse::Release, x, y, false);
            const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            Drain();
            return seconds;
        };
        // Cold: the first flip to the next page, whose cache files are read for the first
        // time; warm: the same flip again after going back.
        *flipCold = click(down);
        click(up);
        *flipWarm = click(down);
    }
    return t;
}

// vipsthumbnail making 160-pixel thumbnails of the folder's photos, one process per core.
benchsupport::ProcessRun Vipsthumbnail(const std::string& folder, int n)
{
    const std::string out = Root() + "/vips";
    fs::remove_all(out);
    fs::create_directories(out);
    return benchsupport::RunShell(benchsupport::PerCoreLine(
        folder, n, "vipsthumbnail -s 160 -o " + benchsupport::Quoted(out + "/%s.jpg")));
}

std::vector<int> ParseSizes(int argc, char** argv, int* runs)
{
    std::vector<int> sizes{50, 500};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            *runs = std::max(1, std::atoi(argv[i] + 7));
        if (std::strncmp(argv[i], "--photos=", 9) != 0)
            continue;
        sizes.clear();
        for (const char* p = argv[i] + 9; *p;) {
            const int v = std::atoi(p);
            if (v > 0)
                sizes.push_back(v);
            const char* comma = std::strchr(p, ',');
            p = comma ? comma + 1 : p + std::strlen(p);
        }
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv)
{
    // Each line as it is made, also into a file: a long run shows how far it got.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 4 && std::strcmp(argv[1], "--load-once") == 0) {
        // The folders are the parent's, handed down in the environment.
        WindowApplication windowing(argc, argv);
        const LoadTimes t = LoadInWindow(argv[2], 1, nullptr, nullptr);
        FreeAppStateData(GetAppState());
        return t.photos == std::atoi(argv[3]) ? 0 : 1;
    }
    WindowApplication windowing(argc, argv);
    PrepareFolders();
    int runs = 3;
    const std::vector<int> sizes = ParseSizes(argc, argv, &runs);
    std::printf("load in the window (small grid); the whole load as a process against "
                "vipsthumbnail -s 160, one process per core (%d), same files, %d pairs in turn\n",
                benchsupport::Cores(), runs);
    for (int n : sizes) {
        const std::string folder = PhotoFolder(n);
        if (folder.empty()) {
            std::printf("N=%d: cannot make the photos\n", n);
            return 1;
        }
        const LoadTimes ours = LoadInWindow(folder, 1, nullptr, nullptr);
        std::printf("N=%4d  in the window: first page %.3f s, done %.3f s (%d photos)\n", n,
                    ours.firstPage, ours.done, ours.photos);
        const benchsupport::PairedRuns pair = benchsupport::Interleave(
            runs,
            [&] {
                PrepareFolders();
                return benchsupport::RunProcess(
                    {"/proc/self/exe", "--load-once", folder, std::to_string(n)});
            },
            [&] { return Vipsthumbnail(folder, n); });
        if (benchsupport::ReportPair("the whole load as a process", "vipsthumbnail per core", pair,
                                     30))
            benchsupport::PrintGoal("our load / vipsthumbnail",
                                    1.0 / benchsupport::MedianRatio(pair), 2.0, true);
    }
    // The 35-cell page flip on the tiny grid after a 50-photo load, three loads: the flip to a
    // page whose thumbnails come from the cache files (cold) against the same flip again.
    std::vector<double> ratios;
    for (int i = 0; i < 3; ++i) {
        double cold = 0, warm = 0;
        const LoadTimes tiny = LoadInWindow(PhotoFolder(50), 4, &cold, &warm);
        std::printf("35-cell page flip (%d photos): cold %.1f ms, warm %.1f ms\n", tiny.photos,
                    cold * 1000, warm * 1000);
        if (cold > 0)
            ratios.push_back(warm / cold);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty())
        benchsupport::PrintGoal("loader, warm / cold cache (page flip, middle of three)",
                                ratios[ratios.size() / 2], 1.0, true);
    FreeAppStateData(GetAppState());
    return 0;
}
