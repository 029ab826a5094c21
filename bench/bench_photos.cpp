// Loading a folder of 12-megapixel JPEG photos into the photo list with thumbnails, in photos
// per second, against vipsthumbnail making 160-pixel thumbnails of the same files in the same
// run. Arguments: --photos=N1,N2 (default 50,500) chooses the folder sizes.
#include "BenchPhotos.h"
#include "photos/PhotoLoader.h"
#include "platform/DrawSurface.h"
#include "platform/DrawTarget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::map<std::string, std::map<int, double>> g_seconds; // tool -> N -> seconds per run

std::string BenchRoot()
{
    return (fs::temp_directory_path() / "kestrova-bench-photos").string();
}

// The folder of n photos, made once and kept for later runs.
std::string PhotoFolder(int n)
{
    return benchsupport::TwelveMegapixelFolder(BenchRoot(), n);
}

class BenchView : public PhotoLoaderView
{
  public:
    BenchView() { screen_ = CreateMemorySurface(600, 520, &pixels_); }
    void ClearGridPage(PhotoLoaderJob& job) override { job.PageCleared(); }
    void DrawLocked(const std::function<void(DrawTarget&)>& draw, const RECT&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        draw(*screen_);
    }
    void PostDone(PhotoLoaderJob&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        cv_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return done_; });
        done_ = false;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::unique_ptr<DrawTarget> screen_;
    uint8_t* pixels_ = nullptr;
};

void BM_PhotoLoader(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::string folder = PhotoFolder(n);
    if (folder.empty()) {
        state.SkipWithError("cannot make the photos");
        return;
    }
    const std::string cacheDir = BenchRoot() + "/cache";
    PhotoScanSettings settings;
    std::vector<RECT> cells;
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 7; ++c) {
            cells.push_back(RECT{4 + c * 82, 28 + r * 94, 4 + c * 82 + 80, 28 + r * 94 + 92});
        }
    }
    double total = 0;
    for (auto _ : state) {
        fs::remove_all(cacheDir);
        fs::create_directories(cacheDir);
        const auto start = std::chrono::steady_clock::now();
        ThumbnailCache cache;
        cache.folder = cacheDir + "/";
        PhotoSourceSet sources;
        PhotoFileList files;
        sources.ExportNew(folder.c_str(), false, &files, false, settings);
        files.Sort(SortKindOfSetting(settings.sortKind), GetSortDescending(settings));
        BenchView view;
        PhotoLoaderJob job;
        job.files = files.Entries();
        job.fileCount = files.Count();
        job.cellWidth = 80;
        job.cellHeight = 92;
        job.cellsPerPage = int(cells.size());
        job.cells = cells.data();
        job.view = &view;
        job.sources = &sources;
        job.cache = &cache;
        job.display.bar = RECT{20, 505, 220, 515};
        PhotoList list;
        PhotoLoader loader;
        if (loader.Start(&job, &list) != 0) {
            state.SkipWithError("loader did not start");
            return;
        }
        view.Wait();
        loader.Finish(&list);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        if (list.Count() != n) {
            state.SkipWithError("not every photo loaded");
            return;
        }
    }
    g_seconds["loader"][n] = total / double(state.iterations());
    state.counters["photos_per_s"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Vipsthumbnail(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::string folder = PhotoFolder(n);
    const std::string out = BenchRoot() + "/vips";
    std::string command = "vipsthumbnail -s 160 -o " + out + "/%s.jpg";
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo%04d.jpg", i);
        command += " " + folder + name;
    }
    double total = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vipsthumbnail failed (is libvips-tools installed?)");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_seconds["vipsthumbnail"][n] = total / double(state.iterations());
    state.counters["photos_per_s"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

std::vector<int> ParseSizes(int* argc, char** argv)
{
    std::vector<int> sizes{50, 500};
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], "--photos=", 9) == 0) {
            sizes.clear();
            for (const char* p = argv[i] + 9; *p;) {
                const int v = std::atoi(p);
                if (v > 0) {
                    sizes.push_back(v);
                }
                const char* comma = std::strchr(p, ',');
                p = comma ? comma + 1 : p + std::strlen(p);
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return sizes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> sizes = ParseSizes(&argc, argv);
    for (int n : sizes) {
        benchmark::RegisterBenchmark("PhotoLoader", BM_PhotoLoader)
            ->Arg(n)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Vipsthumbnail", BM_Vipsthumbnail)
            ->Arg(n)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nphotos per second, loader / vipsthumbnail (above 1: the loader is faster):\n");
    for (int n : sizes) {
        const double ours = g_seconds["loader"][n], ref = g_seconds["vipsthumbnail"][n];
        if (ours > 0 && ref > 0) {
            std::printf("  N = %4d: loader %.1f/s, vipsthumbnail %.1f/s, ratio %.2f\n", n, n / ours,
                        n / ref, ref / ours);
        }
    }
    if (sizes.size() >= 2) {
        const int a = sizes.front(), b = sizes.back();
        const double ta = g_seconds["loader"][a], tb = g_seconds["loader"][b];
        if (ta > 0 && tb > 0 && a != b) {
            std::printf("linearity: time per photo at N = %d over N = %d: %.2f (1.00 is linear)\n",
                        b, a, (tb / b) / (ta / a));
        }
    }
    return 0;
}
