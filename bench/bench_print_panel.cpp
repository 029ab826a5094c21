// The print panel's print: from the click on its print control in the real window to the closed
// PDF, for the 4-up A4 page of four 12-megapixel photos on the file printer with our
// driver-settings library. In the same run: the print job alone on the same document (the
// window should add at most 10%), and libjpeg decoding the four photos (the whole is reported
// against it).
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelPrint.h"
#include "platform/MessageBox.h"
#include "platform/UserFolders.h"
#include "platform/WindowHost.h"
#include "platform/WindowMessages.h"
#include "printing/DriverSettings.h"
#include "printing/PrintLayout.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

#include "BenchJpeg.h"
#include "BenchPhotos.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Paths of the photos main writes. The decode benchmark reads these same files, so both sides of
// the ratio start from the same JPEGs.
std::vector<std::string> g_photos;
std::string g_out;
CCorvaneDlg* g_window = nullptr;
// Set by the workerEnded callback that main installs, and polled and cleared in WaitEnded.
std::atomic<bool> g_ended{false};

// Handling one message can post another, so several passes run. Six is a fixed count, not a wait
// until the queue is empty.
void Drain()
{
    for (int i = 0; i < 6; ++i)
        ProcessPendingEvents();
}

// Deletes whatever lies in the output folder, without looking at the extension. Errors go into ec,
// so a missing folder simply gives nothing to loop over.
void RemovePdfs()
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(g_out, ec))
        fs::remove(e.path(), ec);
}

// Null when the window has no such panel or it is of another type. g_window must be set before the
// call.
PanelPrint* PrintPanel()
{
    return dynamic_cast<PanelPrint*>(g_window->GetPanel(PANEL_PRINT));
}

// Waits for the print's worker to end; false after a generous bound.
bool WaitEnded()
{
    // Events are pumped while waiting, so the window keeps handling messages during the print. The
    // outcome is kept before the flag is cleared, which arms it for the next print.
    const bool ended = ProcessEventsUntil([] { return g_ended.load(); }, 180000);
    g_ended = false;
    return ended;
}

// One iteration decodes the four photos one after another on this thread, so its time stands for a
// whole page of pictures.
void BM_DecodeFourPhotos(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& path : g_photos) {
            if (!benchsupport::DecodeJpegRows(path, [](int, int, int, const uint8_t* row) {
                    benchmark::DoNotOptimize(row);
                })) {
                state.SkipWithError("photo missing");
                return;
            }
        }
    }
}

// The print job alone: the panel's document printed directly with the request the panel makes.
void BM_PrintLayoutAlone(benchmark::State& state)
{
    // The request is read once, before the timed loop, so asking the panel for it costs the
    // measured job nothing.
    PanelPrint* panel = PrintPanel();
    PrintRequest r;
    if (panel == nullptr || panel->GetPrintRequest(&r.paperKindCode, &r.quality, &r.firstPage,
                                                   &r.lastPage, &r.copies, &r.marginChoice) == 0) {
        state.SkipWithError("no print request");
        return;
    }
    for (auto _ : state) {
        // The job borrows the document and the panel's print context. It is a local of the
        // iteration, so building and destroying it both count in the time, and WaitEnded has to
        // come before it goes out of scope.
        PrintLayout job(GetAppState().currentDocument.Get(), r,
                        panel->Context().PrintJobContext());
        job.StartDirect();
        // The worker's end alone does not mean success, so printResult is read too, and only once
        // the wait has succeeded.
        if (!WaitEnded() || GetAppState().printResult != 0) {
            state.SkipWithError("the print did not finish");
            return;
        }
        state.PauseTiming();
        // The window showed the wait and completed panels: back on the print panel.
        Drain();
        g_window->Host().Post(WM_PANEL_GOTO, PANEL_PRINT, 0);
        Drain();
        RemovePdfs();
        state.ResumeTiming();
    }
}

// The click on the print panel's control 9 through the window's mouse input, to the closed PDF.
void BM_PrintThroughTheWindow(benchmark::State& state)
{
    UtilUI* ui = g_window->GetUi();
    const UiControl* c = ui->GetControl(UI_PANEL_PRINT, UI_PRINT_NOW);
    if (c == nullptr) {
        state.SkipWithError("no print control");
        return;
    }
    // The centre of the control, for example x = 140 for a rect from 100 to 180. It is worked out
    // once, so each iteration must bring the window back to the print panel before the next click.
    const int x = (c->rect.left + c->rect.right) / 2, y = (c->rect.top + c->rect.bottom) / 2;
    for (auto _ : state) {
        SimulateMouse(g_window->Host(), SimulatedMouse::Press, x, y);
        SimulateMouse(g_window->Host(), SimulatedMouse::Release, x, y, false);
        if (!WaitEnded() || GetAppState().printResult != 0) {
            state.SkipWithError("the print did not finish");
            return;
        }
        state.PauseTiming();
        // Back on the print panel for the next click.
        Drain();
        // Here the print began in the panel, unlike in the job-alone case, so the panel is told of
        // its end before the move back is posted.
        PanelEvent done = MakePanelEvent(EVENT_PRINTDONE);
        PrintPanel()->OnEvent(done);
        g_window->Host().Post(WM_PANEL_GOTO, PANEL_PRINT, 0);
        Drain();
        RemovePdfs();
        state.ResumeTiming();
    }
}

// The iteration counts become part of the benchmark names that main looks up. Changing one here
// means changing the matching string there.
BENCHMARK(BM_DecodeFourPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PrintLayoutAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PrintThroughTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void SetEnv(const char* name, const std::string& value)
{
    setenv(name, value.c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    // The final 0 keeps a platform already chosen in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A private install folder over the project's data and the built driver library, and
    // private per-user folders.
    const fs::path root = fs::temp_directory_path() / ("bench_print_panel_" + std::to_string(getpid()));
    const fs::path install = root / "install";
    fs::create_directories(install);
    // Links instead of copies: remove_all at the end deletes the links themselves and leaves the
    // project's folders alone.
    fs::create_directory_symlink(fs::path(KESTROVA_SOURCE_DIR) / "data" / "Config", install / "Config");
    fs::create_directory_symlink(fs::path(KESTROVA_INSTALL_DIR) / "drivers", install / "drivers");
    g_out = (root / "out").string();
    fs::create_directories(g_out);
    // These variables must be in place before the settings, driver library and user folders are
    // loaded below.
    SetEnv("KESTROVA_INSTALL_DIR", install.string());
    SetEnv("KESTROVA_REGISTRY_ROOT", (root / "registry").string());
    SetEnv("XDG_CACHE_HOME", (root / "cache").string());
    SetEnv("XDG_CONFIG_HOME", (root / "config").string());
    SetEnv("XDG_DATA_HOME", (root / "data").string());
    SetEnv("XDG_RUNTIME_DIR", (root / "cache").string());
    SetEnv("KESTROVA_PRINTER_SOURCES", "file");
    SetEnv("KESTROVA_PRINT_FOLDER", g_out);
    SetEnv("KESTROVA_DRIVER_PROFILE", std::string(KESTROVA_SOURCE_DIR) + "/data/drivers/vrset32.ini");
    unsetenv("KESTROVA_DEFAULT_PRINTER");
    fs::create_directories(root / "registry");

    WindowApplication windowing(argc, argv);
    // Message boxes are answered with 1 at once, since nobody is there to click them.
    SetMessageBoxHook([](const char*, const char*, MessageBoxIcon) { return 1; });
    for (int i = 0; i < 4; ++i) {
        g_photos.push_back((root / ("photo" + std::to_string(i + 1) + ".jpg")).string());
        if (!benchsupport::WriteCameraLikeJpeg(g_photos.back(), 4000, 3000, i)) {
            std::fprintf(stderr, "cannot write the photos\n");
            return 1;
        }
    }
    if (LoadDriverSettingsLibrary() != 1 || LoadAppSettings() != 1 || !EnsureUserFolders()) {
        std::fprintf(stderr, "the program's settings or driver library did not load\n");
        return 1;
    }
    AppState& s = GetAppState();
    fs::create_directories(s.tempFolder);
    s.photos.Reserve(4);
    s.photos.SetCount(4);
    // Ordinals count from 1. Four photos with one copy each fill the four frames of a single page.
    for (int i = 0; i < 4; ++i) {
        PhotoEntry& p = s.photos[i];
        std::snprintf(p.path, sizeof(p.path), "%s", g_photos[static_cast<size_t>(i)].c_str());
        std::snprintf(p.fileName, sizeof(p.fileName), "photo%d.jpg", i + 1);
        p.ordinal = i + 1;
        p.copies = 1;
    }
    s.currentLayoutIndex = -1;
    std::snprintf(s.startLayoutId, sizeof(s.startLayoutId), "%s/data/Config/KVT/A4_4.KVF",
                  KESTROVA_SOURCE_DIR);
    {
        // The block ends the window's life before the driver library and the application's data
        // are freed below.
        auto window = std::make_unique<CCorvaneDlg>();
        if (!window->Create(RUNMODE_DIDOVORED)) {
            std::fprintf(stderr, "the window did not open\n");
            return 1;
        }
        window->Host().SetQuitOnDestroy(false);
        g_window = window.get();
        g_window->Host().Post(WM_PANEL_GOTO, PANEL_PRINT, 0);
        Drain();
        PanelPrint* panel = PrintPanel();
        if (panel == nullptr || !s.currentDocument) {
            std::fprintf(stderr, "the print panel has no document\n");
            return 1;
        }
        // Both print benchmarks wait on this one callback, so it must be installed before they
        // run.
        panel->Context().PrintJobContext()->workerEnded = [] { g_ended = true; };

        benchmark::Initialize(&argc, argv);
        benchsupport::TimesReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // These must match the registered names and iteration counts exactly, or the lookup finds
        // no time and the line is not printed.
        const char* clicked = "BM_PrintThroughTheWindow/iterations:3/real_time";
        const char* alone = "BM_PrintLayoutAlone/iterations:3/real_time";
        const char* decode = "BM_DecodeFourPhotos/iterations:5/real_time";
        double ratio = 0;
        // Times are in milliseconds, hence the division by 1000: 1650 against 1500 would print
        // 1.650 s and 1.100x, just at the goal.
        if (reporter.Ratio(clicked, alone, &ratio))
            std::printf("through the window: %.3f s, %.3fx the print job alone (goal: at most "
                        "1.10x)\n",
                        reporter.Time(clicked) / 1000.0, ratio);
        if (reporter.Ratio(clicked, decode, &ratio))
            std::printf("through the window: %.2fx the decode of its four photos (goal of the "
                        "print road: at most 2x)\n",
                        ratio);
        // Cleared before the owning pointer destroys the window at the end of the block, so no
        // stale pointer is left.
        g_window = nullptr;
    }
    FreeDriverSettingsLibrary();
    FreeAppStateData(s);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
