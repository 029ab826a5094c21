// Peak memory of printing one 24-megapixel camera-like photo at 360 dots per inch through the
// file printer's real PDF engine: an A3 page (drawn as it comes, and on the A3 paper code, whose
// document is completed once drawn) and a roll page seven times longer, each printed
// in a child process (VmHWM) and shown as a ratio to the photo's decoded size, against a child
// that only holds the decoded photo (read in bands, so the reference is the decoded photo
// itself). Both children start the same windowing layer, so its own memory counts on neither.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "CameraPhotos.h"
#include "imaging/UtilImageFile.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectPage.h"
#include "platform/Printer.h"
#include "platform/UserFolders.h"

#include <QGuiApplication>

namespace
{
constexpr int32_t kPhotoW = 6000;
constexpr int32_t kPhotoH = 4000;
constexpr double kDecoded = double(kPhotoW) * kPhotoH * 3;

long PeakKiB()
{
    long kib = -1;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                kib = std::strtol(line + 6, nullptr, 10);
        std::fclose(f);
    }
    return kib;
}

std::string g_folder;

const std::string& Folder()
{
    if (g_folder.empty()) {
        char templ[] = "/tmp/kestrova-bench-layout-XXXXXX";
        g_folder = std::string(mkdtemp(templ)) + "/";
        setenv("XDG_CACHE_HOME", (g_folder + "cache").c_str(), 1);
        setenv("KESTROVA_PRINT_FOLDER", (g_folder + "printed").c_str(), 1);
        setenv("KESTROVA_PRINTER_SOURCES", "file", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureUserFolders();
        CameraPhotoOptions o;
        o.megapixels = 24;
        std::string error;
        if (!WriteCameraPhoto(g_folder + "photo.jpg", o, 0, &error))
            std::fprintf(stderr, "the photo could not be made: %s\n", error.c_str());
    }
    return g_folder;
}

// Runs work() in a child and returns the child's peak resident size in KiB (-1 on failure).
template <typename F> long InChild(F work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int argc = 1;
        char name[] = "bench_layout_memory";
        char* argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);
        const int ok = work();
        long peak = ok ? PeakKiB() : -1;
        if (write(fds[1], &peak, sizeof peak) != sizeof peak)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    long peak = -1;
    if (read(fds[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return peak;
}

int HoldDecoded()
{
    std::unique_ptr<UtilImageFile> f(
        OpenImageFile((Folder() + "photo.jpg").c_str(), IMAGE_MODE_READ));
    std::vector<uint8_t> all(size_t(kPhotoW) * kPhotoH * 3);
    if (!f || f->BeginRead() != 0)
        return 0;
    for (int32_t y = 0; y < kPhotoH; y += 100)
        if (f->ReadLines(all.data() + size_t(y) * kPhotoW * 3, nullptr, y,
                         std::min<int32_t>(100, kPhotoH - y)) != 0)
            return 0;
    f->EndRead();
    benchmark::DoNotOptimize(all.data());
    return 1;
}

int DoNothing()
{
    return 1;
}

// How the file printer is given the page: as a page of the user's size, drawn into its document
// as the strips come (as a roll prints), or on a sheet of a paper code, whose document is
// completed once the page is drawn (as a sheet layout prints).
enum class Paper { UserSize, SheetCode };

int PrintLayout(const std::string& kvf, Paper paper = Paper::UserSize)
{
    const std::string path = Folder() + "bench.KVF";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(kvf.data(), 1, kvf.size(), f);
        std::fclose(f);
    }
    PhotoRecord photo{};
    std::snprintf(photo.path, sizeof photo.path, "%sphoto.jpg", Folder().c_str());
    photo.ordinal = 1;
    UtilLayoutList list(nullptr, nullptr, "");
    UtilDocument* doc = nullptr;
    const int rc = list.CreateDocumentFromFile(&doc, path.c_str(), 0, 0, &photo, 1, nullptr);
    std::unique_ptr<UtilDocument> owner(doc);
    if (rc != 0 || doc->GetPageCount() != 1)
        return 0;
    UtilObjectPage* page = doc->GetPage(1);
    RECT extent;
    page->GetPaperExtent(&extent, 0);
    // The file printer, on paper of the page's size, each strip a device page as the print
    // job prints it.
    std::vector<PrinterEntry> printers;
    if (!EnumeratePrinters(&printers) || printers.empty())
        return 0;
    PrinterDevMode devMode;
    if (!GetPrinterDefaultDevMode(printers.back(), &devMode))
        return 0;
    const int32_t stripLength = std::min<int32_t>(extent.bottom, 14400);
    if (paper == Paper::SheetCode) {
        devMode.paperSize = PRINTER_PAPER_A3;
    } else {
        devMode.paperSize = PRINTER_PAPER_USER;
        devMode.paperWidth = static_cast<int16_t>(extent.right * 254 / 360);
        devMode.paperLength = static_cast<int16_t>(stripLength * 254 / 360);
    }
    devMode.printQuality = 360;
    std::unique_ptr<PrinterJob> job = PrinterJob::Create(printers.back(), devMode);
    if (!job || !job->StartDoc("bench"))
        return 0;
    LayoutPrintSettings settings;
    settings.resolution.resolutionX = settings.resolution.resolutionY = 360;
    settings.pageRect = RECT{0, 0, extent.right, stripLength};
    if (page->PreparePrint(settings, 0) != 0)
        return 0;
    for (int s = 1; s <= page->StripCount(); ++s) {
        if (!job->StartPage() ||
            page->PrintPage(job->Target(), 1, 1, settings, nullptr, nullptr, 0) != 0)
            return 0;
        job->EndPage();
    }
    return job->EndDoc() ? 1 : 0;
}

std::string Layout(const char* paper, const char* margins, int rollLength, const char* frame)
{
    return std::string("[HEADER]\r\nHdRevision=02.10\r\nHdTitle=\"bench\"\r\nHdDirection=Vertical"
                       "\r\nHdPhysicalPaperSize=") +
           paper + "\r\nHdMargines=" + margins +
           "\r\nHdRollPaperLength=" + std::to_string(rollLength) +
           "\r\nHdApplication=\"VARNO Kestrova\"\r\n[PAGE]\r\n" + frame +
           "\r\n[VARNO Kestrova]\r\nUniqueNo=1\r\nCutTrimVal=ON\r\n";
}

// Each run's peak over the baseline, as a share of the decoded photo, by benchmark name.
std::map<std::string, double> g_ratios;

void Report(benchmark::State& state, const char* name, long peak, long baseline)
{
    if (peak < 0 || baseline < 0) {
        state.SkipWithError("child failed");
        return;
    }
    const double ratio = double(peak - baseline) * 1024.0 / kDecoded;
    g_ratios[name] = ratio;
    state.counters["peak_MiB"] = double(peak) / 1024.0;
    state.counters["over_decoded"] = ratio;
}

long g_baseline = -1;

// The photo folder made and the peak of a child that does nothing measured, once for all runs.
long Baseline()
{
    Folder();
    if (g_baseline < 0)
        g_baseline = InChild(DoNothing);
    return g_baseline;
}

// One photo over an A3 page with margins.
std::string A3Layout()
{
    return Layout("A3", "42,198,42,42", 0, "DrawPicture(\"\",1,0,0,4125,5713,4,0,0)");
}

void BM_DecodedPhotoReference(benchmark::State& state)
{
    const long baseline = Baseline();
    for (auto _ : state)
        Report(state, "BM_DecodedPhotoReference", InChild(HoldDecoded), baseline);
}

void BM_PrintA3Page(benchmark::State& state)
{
    const long baseline = Baseline();
    const std::string kvf = A3Layout();
    for (auto _ : state)
        Report(state, "BM_PrintA3Page", InChild([&] { return PrintLayout(kvf); }), baseline);
}

// The same A3 page on the A3 paper code: the road a sheet layout's print takes, its document
// completed once the page is drawn.
void BM_PrintA3Sheet(benchmark::State& state)
{
    const long baseline = Baseline();
    const std::string kvf = A3Layout();
    for (auto _ : state)
        Report(state, "BM_PrintA3Sheet",
               InChild([&] { return PrintLayout(kvf, Paper::SheetCode); }), baseline);
}

void BM_PrintRollPageSevenTimesLonger(benchmark::State& state)
{
    const long baseline = Baseline();
    // The same photo over a roll page of seven A3 lengths, printed in strips: the longest
    // paper a printer's settings record can describe is under eight, and a longer layout is
    // refused.
    const std::string kvf =
        Layout("RA3N", "0,0,-36,-36", 41671, "DrawPicture(\"\",1,0,0,4735,41671,4,1,0)");
    for (auto _ : state)
        Report(state, "BM_PrintRollPageSevenTimesLonger", InChild([&] { return PrintLayout(kvf); }),
               baseline);
}

BENCHMARK(BM_DecodedPhotoReference)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintA3Page)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintA3Sheet)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintRollPageSevenTimesLonger)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto reference = g_ratios.find("BM_DecodedPhotoReference");
    if (reference != g_ratios.end())
        std::printf("decoded photo held: %.2fx the decoded photo (the reference, ideally 1x)\n",
                    reference->second);
    for (const char* run :
         {"BM_PrintA3Page", "BM_PrintA3Sheet", "BM_PrintRollPageSevenTimesLonger"}) {
        const auto it = g_ratios.find(run);
        if (it != g_ratios.end())
            std::printf("%s: peak %.2fx the decoded photo (goal: at most 1.5x)\n", run, it->second);
    }
    if (!g_folder.empty()) {
        const std::string cmd = "rm -rf '" + g_folder + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", g_folder.c_str());
    }
    return 0;
}
