// Showing the select-photo panel in the real window, offscreen: every showing asks the
// photo-device library whether a card is there, to offer the card button. With our library
// and one camera card against the same showing without the library in the install folder,
// in the same run and the same window.
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelSelectPhoto.h"
#include "platform/WindowHost.h"
#include "platform/WindowMessages.h"
#include "ui/UtilUI.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The path is worked out on the first call and kept, so every caller gets the same folder. The
// process id in its name keeps two runs at the same time apart.
const fs::path& Root()
{
    static const fs::path root =
        fs::temp_directory_path() / ("kestrova-bench-photo-card-" + std::to_string(::getpid()));
    return root;
}

// An install folder with the project's data; drivers/ is the build's own or an empty one.
std::string Install(const char* name, bool withLibrary)
{
    const fs::path install = Root() / name;
    fs::create_directories(install);
    // Creating a link throws if the name is already taken, so each install name can be made only
    // once per run, and main empties Root() first.
    fs::create_directory_symlink(fs::path(KESTROVA_SOURCE_DIR) / "data" / "Config",
                                 install / "Config");
    // Both cases have a drivers folder; only its contents differ, so the two timings differ by the
    // library and not by a missing folder.
    if (withLibrary)
        fs::create_directory_symlink(fs::path(KESTROVA_INSTALL_DIR) / "drivers", install / "drivers");
    else
        fs::create_directories(install / "drivers");
    return install.string();
}

// A camera's card: 300 photo files in the camera's folders, and its settings file.
std::string Card()
{
    const fs::path card = Root() / "CARD";
    // The files are empty and spread over three folders by hundreds: i = 250 gives
    // 102TEST/IMG_1250.JPG.
    for (int i = 0; i < 300; ++i) {
        const fs::path folder = card / "DCIM" / (std::to_string(100 + i / 100) + "TEST");
        fs::create_directories(folder);
        std::ofstream(folder / ("IMG_" + std::to_string(1000 + i) + ".JPG")) << "";
    }
    std::ofstream(card / "MISC.TXT") << "settings";
    return card.string();
}

void Drain()
{
    // Handling one event may post another, so a single pass might not be enough; the fixed count
    // also keeps this from looping forever.
    for (int i = 0; i < 4; ++i)
        ProcessPendingEvents();
}

// Both cases share one window, so each sets its own install folder before its timed loop. The
// button state left by the last showing then proves that the case measured what its name says.
void BM_Show(benchmark::State& state, CCorvaneDlg* dlg, std::string install, int expectedButton)
{
    Panel* panel = dlg->GetPanel(PANEL_SELECTPHOTO);
    ::setenv("KESTROVA_INSTALL_DIR", install.c_str(), 1);
    for (auto _ : state) {
        panel->Show();
        // Events queued by the showing are handled inside the loop, so their cost counts as part
        // of it.
        ProcessPendingEvents();
    }
    int button = 0;
    dlg->GetUi()->GetControlState(&button, panel->GetPanelNumber(), UI_SELECT_MEMORY_CARD);
    if (button != expectedButton)
        state.SkipWithError("the card button is not as this case expects (is vrcmlib.so built?)");
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt reads its platform variable when the application object is made, so it is set before
    // this; the 0 keeps a value the caller has already chosen.
    WindowApplication windowing(argc, argv);
    fs::remove_all(Root());
    const std::string withLibrary = Install("with-library", true);
    const std::string withoutLibrary = Install("without-library", false);
    fs::create_directories(Root() / "registry");
    fs::create_directories(Root() / "cache");
    ::setenv("KESTROVA_INSTALL_DIR", withLibrary.c_str(), 1);
    ::setenv("KESTROVA_REGISTRY_ROOT", (Root() / "registry").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (Root() / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (Root() / "cache").c_str(), 1);
    ::setenv("KESTROVA_PHOTO_DEVICES", Card().c_str(), 1);

    AppState& s = GetAppState();
    LoadAppSettings();
    s.SetRunMode(RUNMODE_DIDOVORED);
    int status = 0;
    {
        // The inner block destroys the window before the application state is freed and the
        // folders are removed. The benchmarks hold its address, so they must also run inside the
        // block.
        CCorvaneDlg dlg;
        if (!dlg.Create(RUNMODE_DIDOVORED)) {
            std::printf("the window cannot be made\n");
            return 1;
        }
        dlg.Host().SetQuitOnDestroy(false);
        Drain();
        dlg.Host().Post(WM_PANEL_NEXT, PANEL_OPENING, 0);
        Drain();
        auto* panel = dynamic_cast<PanelSelectPhoto*>(dlg.GetPanel(PANEL_SELECTPHOTO));
        // The posted message has been handled by now; this confirms that it really led to the
        // panel to be timed.
        if (panel == nullptr || s.currentPanel != PANEL_SELECTPHOTO) {
            std::printf("the select-photo panel is not shown\n");
            return 1;
        }
        benchmark::RegisterBenchmark("Show/one-card", BM_Show, &dlg, withLibrary, UI_NORMAL)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("Show/no-library", BM_Show, &dlg, withoutLibrary,
                                     UI_INVISIBLE)
            ->Unit(benchmark::kMicrosecond);
        benchmark::Initialize(&argc, argv);
        benchsupport::TimesReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();

        double ratio = 0;
        // The names must match the registered ones exactly. With 300 us against 200 us, the ratio
        // is 1.50 and the query costs 100 us.
        if (reporter.Ratio("Show/one-card", "Show/no-library", &ratio)) {
            const double card = reporter.Time("Show/one-card");
            const double none = reporter.Time("Show/no-library");
            std::printf("\nShow of the select-photo panel, one card / no library: ratio %.2f "
                        "(goal: at most 2.00, the card query no dearer than the showing)\n"
                        "  %.0f us against %.0f us: the card query costs %.0f us a showing "
                        "(goal: well under 50,000 us)\n",
                        ratio, card, none, card - none);
        } else {
            // Only a missing ratio fails the run; a missed goal is printed and still exits with 0.
            status = 1;
        }
    }
    FreeAppStateData(s);
    std::error_code ec;
    // Links are removed without following them, so the project's data and the built drivers stay.
    // With the error code, a failed removal doesn't throw or change the exit status.
    fs::remove_all(Root(), ec);
    return status;
}
