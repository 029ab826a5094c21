// A start file's photo list read at start-up (BuildPhotoList: every photo opened, its metadata,
// a cached thumbnail and its layout thumbnail), in photos per second, against vipsthumbnail
// making 160-pixel thumbnails of the same 12-megapixel JPEG files in the same run. Both sides
// are whole processes: ours is this program started anew with --build-once, which builds the
// list once and ends. Goal: at least as fast, and linear in N. Arguments: --photos=N1,N2
// (default 50,500).
#include "BenchPhotos.h"
#include "BenchProcess.h"
#include "app/AppState.h"
#include "app/StartFile.h"
#include "photos/PhotoFileList.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::map<std::string, std::map<int, double>> g_seconds; // tool -> N -> seconds per run

// The photo benchmarks' own folder: the same photos serve both.
std::string BenchRoot()
{
    return (fs::temp_directory_path() / "kestrova-bench-photos").string();
}

// The folder of n photos without EXIF thumbnails (every one is decoded), made once and kept.
std::string PhotoFolder(int n)
{
    return benchsupport::CameraPhotoFolder(BenchRoot(), n);
}

// The state a start file meets: the configuration's photo settings and a cache folder.
void PrepareState(const std::string& cache)
{
    AppState& s = GetAppState();
    std::snprintf(s.fileExtension, sizeof s.fileExtension, "%s", "jpg;bmp;tif;png;");
    s.userConfigs.MinimumThumbnailSizeX = 321;
    s.userConfigs.MinimumThumbnailSizeY = 321;
    s.userConfigs.ThumbnailSortKind = 1;
    s.userConfigs.ThumbnailSortOrder = 0;
    s.layoutThumbnailSize[0] = 80;
    s.layoutThumbnailSize[1] = 80;
    s.thumbnailCache.folder = cache + "/";
    s.thumbnailCache.counter = 0;
}

// The start file's photo list of the folder, built once in this process; 0 when every photo
// of the folder was read.
int BuildOnce(const std::string& folder, const std::string& cache, int expected)
{
    PrepareState(cache);
    AppState& s = GetAppState();
    const std::string path = folder + "/";
    s.startPhotos = new char[1][512];
    std::snprintf(s.startPhotos[0], sizeof s.startPhotos[0], "%s", path.c_str());
    s.startPhotoCount = 1;
    PhotoFileList list;
    CollectStartFiles(s, &list);
    const int built = BuildPhotoList(s, &list, 1);
    const int count = s.photos.Count();
    FreeAppStateData(s);
    return built && count == expected ? 0 : 1;
}

void BM_BuildPhotoList(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::string folder = PhotoFolder(n);
    if (folder.empty()) {
        state.SkipWithError("the photos cannot be written");
        return;
    }
    const std::string cache = BenchRoot() + "/startfile-cache";
    double total = 0;
    for (auto _ : state) {
        fs::remove_all(cache);
        fs::create_directories(cache);
        fs::permissions(cache, fs::perms::owner_all, fs::perm_options::replace);
        const benchsupport::ProcessRun run = benchsupport::RunProcess(
            {"/proc/self/exe", "--build-once", folder, cache, std::to_string(n)});
        if (!run.ok) {
            state.SkipWithError("not every photo was read");
            return;
        }
        state.SetIterationTime(run.seconds);
        total += run.seconds;
    }
    g_seconds["startfile"][n] = total / double(state.iterations());
    state.counters["photos_per_s"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Vipsthumbnail(benchmark::State& state)
{
    const int n = int(state.range(0));
    const double seconds =
        benchsupport::TimeVipsthumbnail(state, PhotoFolder(n), n, BenchRoot() + "/startfile-vips");
    if (seconds > 0)
        g_seconds["vipsthumbnail"][n] = seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--build-once") == 0)
        return BuildOnce(argv[2], argv[3], std::atoi(argv[4]));
    const std::vector<int> sizes = benchsupport::ParsePhotoCounts(&argc, argv, {50, 500});
    benchsupport::RegisterAgainstVips("BuildPhotoList", BM_BuildPhotoList, BM_Vipsthumbnail, sizes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nphotos per second, start-file photo list / vipsthumbnail (goal: ratio 1.00 "
                "or more, linearity 1.00):\n");
    benchsupport::PrintPhotoRates("start file", g_seconds["startfile"], g_seconds["vipsthumbnail"],
                                  sizes);
    return 0;
}
