// Peak memory of printing one 24-megapixel photo at 360 dots per inch: an A3 page and a roll
// page seven times longer, each measured in a child process (VmHWM) and printed as a ratio to
// the photo's decoded size, against a child that only holds the decoded photo (read in bands,
// so the reference is the decoded photo itself).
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

#include "imaging/UtilImageFileBmp.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectPage.h"
#include "platform/UserFolders.h"

namespace
{
constexpr int32_t kPhotoW = 6000;
constexpr int32_t kPhotoH = 4000;
constexpr double kDecoded = double(kPhotoW) * kPhotoH * 3;

// A printer that takes every drawing and keeps nothing: the page memory stays the printer's.
class DiscardTarget : public DrawTarget
{
  public:
    explicit DiscardTarget(SIZE size) : size_(size) {}
    SIZE GetSize() const override { return size_; }
    bool IsRaster() const override { return false; }
    bool GetClip(DrawRegion* out) const override
    {
        if (!hasClip_)
            return false;
        *out = clip_;
        return true;
    }
    void SetClip(const DrawRegion* r) override
    {
        hasClip_ = r != nullptr;
        if (r)
            clip_ = *r;
    }
    void FillRect(const RECT&, COLORREF) override {}
    void InvertRect(const RECT&) override {}
    void DrawLine(POINT, POINT, int32_t, COLORREF, LineStyle) override {}
    void DrawPolyline(const POINT*, int, int32_t, COLORREF, LineStyle, bool) override {}
    void FillPolygon(const POINT*, int, COLORREF) override {}
    void FillEllipse(const RECT&, COLORREF) override {}
    void DrawEllipse(const RECT&, int32_t, COLORREF) override {}
    SIZE MeasureText(const FontSpec&, const char*, size_t length) override
    {
        return SIZE{static_cast<int32_t>(length) * 8, 16};
    }
    FontMetricsInfo GetFontMetrics(const FontSpec&) override { return FontMetricsInfo{}; }
    void DrawText(int32_t, int32_t, const FontSpec&, const char*, size_t, COLORREF) override {}
    int32_t DrawTextWrapped(const RECT&, const FontSpec&, const char*, size_t, COLORREF, int,
                            bool) override
    {
        return 0;
    }
    void PutPixels(int32_t, int32_t, int32_t, int32_t, const PixelView&, int32_t, int32_t) override
    {
    }
    void StretchPixels(const RECT&, const PixelView& source, const RECT&) override
    {
        // Touch the rows so the work is not optimised away.
        checksum_ += source.pixels ? source.pixels[0] : 0;
    }
    unsigned checksum_ = 0;

  private:
    SIZE size_;
    bool hasClip_ = false;
    DrawRegion clip_;
};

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
        EnsureUserFolders();
        UtilImageFileBmp writer((g_folder + "photo.bmp").c_str(), IMAGE_MODE_WRITE);
        ImageInfo info;
        info.width = kPhotoW;
        info.height = kPhotoH;
        writer.BeginWrite(&info);
        std::vector<uint8_t> rows(size_t(kPhotoW) * 3 * 100);
        for (int32_t y = 0; y < kPhotoH; y += 100) {
            for (size_t i = 0; i < rows.size(); ++i)
                rows[i] = static_cast<uint8_t>((i * 7 + size_t(y) * 3) >> 4);
            writer.WriteLines(rows.data(), nullptr, y, 100);
        }
        writer.EndWrite();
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
        OpenImageFile((Folder() + "photo.bmp").c_str(), IMAGE_MODE_READ));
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

int PrintLayout(const std::string& kvf)
{
    const std::string path = Folder() + "bench.KVF";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(kvf.data(), 1, kvf.size(), f);
        std::fclose(f);
    }
    PhotoRecord photo{};
    std::snprintf(photo.path, sizeof photo.path, "%sphoto.bmp", Folder().c_str());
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
    LayoutPrintSettings settings;
    settings.resolution.resolutionX = settings.resolution.resolutionY = 360;
    settings.pageRect = RECT{0, 0, extent.right, std::min<int32_t>(extent.bottom, 14400)};
    if (page->PreparePrint(settings, 0) != 0)
        return 0;
    DiscardTarget target(SIZE{extent.right, settings.pageRect.bottom});
    for (int s = 1; s <= page->StripCount(); ++s)
        if (page->PrintPage(&target, 1, 1, settings, nullptr, nullptr, 0) != 0)
            return 0;
    return 1;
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

void BM_DecodedPhotoReference(benchmark::State& state)
{
    Folder();
    if (g_baseline < 0)
        g_baseline = InChild(DoNothing);
    for (auto _ : state)
        Report(state, "BM_DecodedPhotoReference", InChild(HoldDecoded), g_baseline);
}

void BM_PrintA3Page(benchmark::State& state)
{
    Folder();
    if (g_baseline < 0)
        g_baseline = InChild(DoNothing);
    const std::string kvf =
        Layout("A3", "42,198,42,42", 0, "DrawPicture(\"\",1,0,0,4125,5713,4,0,0)");
    for (auto _ : state)
        Report(state, "BM_PrintA3Page", InChild([&] { return PrintLayout(kvf); }), g_baseline);
}

void BM_PrintRollPageSevenTimesLonger(benchmark::State& state)
{
    Folder();
    if (g_baseline < 0)
        g_baseline = InChild(DoNothing);
    // The same photo over a roll page of seven A3 lengths, printed in strips: the longest
    // paper a printer's settings record can describe is under eight, and a longer layout is
    // refused.
    const std::string kvf =
        Layout("RA3N", "0,0,-36,-36", 41671, "DrawPicture(\"\",1,0,0,4735,41671,4,1,0)");
    for (auto _ : state)
        Report(state, "BM_PrintRollPageSevenTimesLonger", InChild([&] { return PrintLayout(kvf); }),
               g_baseline);
}

BENCHMARK(BM_DecodedPhotoReference)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintA3Page)->Iterations(1)->Unit(benchmark::kMillisecond);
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
    for (const char* run : {"BM_PrintA3Page", "BM_PrintRollPageSevenTimesLonger"}) {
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
