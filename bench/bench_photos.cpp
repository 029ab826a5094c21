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
    return benchsupport::CameraPhotoFolder(BenchRoot(), n);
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
    const double seconds =
        benchsupport::TimeVipsthumbnail(state, PhotoFolder(n), n, BenchRoot() + "/vips");
    if (seconds > 0)
        g_seconds["vipsthumbnail"][n] = seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> sizes = benchsupport::ParsePhotoCounts(&argc, argv, {50, 500});
    benchsupport::RegisterAgainstVips("PhotoLoader", BM_PhotoLoader, BM_Vipsthumbnail, sizes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nphotos per second, loader / vipsthumbnail (above 1: the loader is faster):\n");
    benchsupport::PrintPhotoRates("loader", g_seconds["loader"], g_seconds["vipsthumbnail"], sizes);
    return 0;
}
