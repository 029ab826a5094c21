// A start file's photo list read at start-up (BuildPhotoList: every photo opened, its metadata,
// a cached thumbnail and its layout thumbnail), in photos per second, against vipsthumbnail
// making 160-pixel thumbnails of the same 12-megapixel JPEG files, one process per core. Both
// sides are whole processes, run in turn (ours, then the peer, after one untimed run of each),
// shown with their fastest and middle runs: ours is this program started anew with
// --build-once, which builds the list once and ends. Goals: at least as fast, and linear in N
// (the time per photo of the fastest runs, with the start-up of a list of no photo taken off,
// at the largest N over the smallest). Arguments: --photos=N1,N2 (default 50,500), --runs=N pairs (default 3).
//
// And the start-file reader itself (LoadStartFile on the shipped settings with the file
// printer, one thread) over start files of N FileN entries, each naming a photo file of its own
// (hard links to 12-megapixel photos), which the reader probes: the time per entry at the
// largest N over the time per entry at the smallest. The time per entry is (T(N) - T(1)) /
// (N - 1), so the fixed work of any start file (its layout, its paper) measured on a file of one
// entry in the same run counts on neither side. Goal: 1.3 or less (flat). Arguments:
// --entries=N1,N2,... (default 1024,4096,16384,65536).
#include "BenchPhotos.h"
#include "BenchProcess.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/StartFile.h"
#include "photos/PhotoFileList.h"
#include "platform/Printer.h"
#include "platform/WindowHost.h"
#include "printing/DriverSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// The start file's photo list of the folder's n photos built by this program started anew.
benchsupport::ProcessRun BuildProcess(const std::string& folder, int n)
{
    const std::string cache = BenchRoot() + "/startfile-cache";
    fs::remove_all(cache);
    fs::create_directories(cache);
    fs::permissions(cache, fs::perms::owner_all, fs::perm_options::replace);
    return benchsupport::RunProcess(
        {"/proc/self/exe", "--build-once", folder, cache, std::to_string(n)});
}

// vipsthumbnail making 160-pixel thumbnails of the folder's n photos, one process per core.
benchsupport::ProcessRun VipsProcess(const std::string& folder, int n)
{
    const std::string out = BenchRoot() + "/startfile-vips";
    fs::remove_all(out);
    fs::create_directories(out);
    return benchsupport::RunShell(benchsupport::PerCoreLine(
        folder, n, "vipsthumbnail -s 160 -o " + benchsupport::Quoted(out + "/%s.jpg")));
}

// The photo list against vipsthumbnail for each N, then its time per photo from the smallest
// N to the largest; false when the photos cannot be made.
bool ComparePhotoLists(const std::vector<int>& sizes, int runs)
{
    std::printf("start-file photo list as a process against vipsthumbnail -s 160, one process "
                "per core (%d), %d pairs in turn:\n",
                benchsupport::Cores(), runs);
    const std::string empty = BenchRoot() + "/no-photos";
    fs::create_directories(empty);
    std::vector<benchsupport::ProcessRun> none;
    for (int i = 0; i <= runs; ++i) {
        // A list of no photo is no list: the run says so, and only its time counts.
        none.push_back(BuildProcess(empty, 0));
        none.back().ok = true;
    }
    none.erase(none.begin());
    const benchsupport::ProcessRun zero = benchsupport::MiddleRun(none);
    benchsupport::ReportRun("no photo (start-up only)", zero, 30);
    std::map<int, double> perPhoto;
    for (int n : sizes) {
        const std::string folder = PhotoFolder(n);
        if (folder.empty())
            return false;
        std::printf(" N = %d\n", n);
        const benchsupport::PairedRuns pair = benchsupport::Interleave(
            runs, [&] { return BuildProcess(folder, n); }, [&] { return VipsProcess(folder, n); });
        if (!benchsupport::ReportPair("start-file photo list", "vipsthumbnail per core", pair, 30))
            continue;
        benchsupport::PrintGoal("start file / vipsthumbnail, photos per second",
                                benchsupport::MedianRatio(pair), 1.0, false);
        // From the fastest runs: on a shared machine the middle ones carry the others' load.
        perPhoto[n] = (benchsupport::FastestRun(pair.a).seconds - zero.seconds) / n;
    }
    if (sizes.size() >= 2 && perPhoto.count(sizes.front()) && perPhoto.count(sizes.back()))
        benchsupport::PrintGoal("time per photo at N = " + std::to_string(sizes.back()) +
                                    " / at N = " + std::to_string(sizes.front()),
                                perPhoto[sizes.back()] / perPhoto[sizes.front()], 1.2, true);
    return true;
}

std::map<int, double> g_entrySeconds; // entries -> seconds of one LoadStartFile

// The start file reader's own folders: an install folder of the project's data and our
// driver-settings library, settings and cache of its own, the file printer as the printer.
void PrepareReaderFolders(const fs::path& root)
{
    fs::remove_all(root / "run");
    for (const char* sub : {"run/install", "run/registry", "run/cache"})
        fs::create_directories(root / sub);
    fs::permissions(root / "run/cache", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(fs::path(KESTROVA_SOURCE_DIR) / "data" / "Config",
                                 root / "run/install/Config");
    fs::create_directory_symlink(fs::path(KESTROVA_INSTALL_DIR) / "drivers",
                                 root / "run/install/drivers");
    setenv("KESTROVA_INSTALL_DIR", (root / "run/install").c_str(), 1);
    setenv("KESTROVA_REGISTRY_ROOT", (root / "run/registry").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "run/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run/cache").c_str(), 1);
    setenv("KESTROVA_PRINTER_SOURCES", "file", 1);
    setenv(
        "KESTROVA_DEFAULT_PRINTER",
        (std::string(kFilePrinterName) + "," + kFilePrinterDriver + "," + kFilePrinterPort).c_str(),
        1);
    setenv("KESTROVA_DRIVER_PROFILE", KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini", 1);
}

// "root/l/N.jpg" for N = 1 to n: hard links to camera-like photos (a copy of the photo for
// every 16384 links, as a file system takes only so many links to one file), made once and
// kept.
std::string EntryPhoto(const fs::path& root, int n)
{
    return (root / "l" / (std::to_string(n) + ".jpg")).string();
}

bool MakeEntryPhotos(const fs::path& root, int n)
{
    constexpr int kLinksPerCopy = 16384;
    fs::create_directories(root / "l");
    const std::string source = (root / "source.jpg").string();
    if (!fs::exists(source) && !benchsupport::WriteCameraLikeJpeg(
                                   source, benchsupport::kCameraWidth, benchsupport::kCameraHeight))
        return false;
    std::error_code ec;
    for (int i = 1; i <= n; ++i) {
        if (fs::exists(EntryPhoto(root, i)))
            continue;
        const std::string copy =
            (root / ("source" + std::to_string((i - 1) / kLinksPerCopy) + ".jpg")).string();
        if (!fs::exists(copy))
            fs::copy_file(source, copy, ec);
        fs::create_hard_link(copy, EntryPhoto(root, i), ec);
    }
    return fs::exists(EntryPhoto(root, n));
}

std::string StartFileText(const fs::path& root, int n)
{
    std::string text = "[StartPanel]\nActivePanel=SelectSource\n[SelectSource]\n";
    for (int i = 1; i <= n; ++i)
        text += "File" + std::to_string(i) + "=" + EntryPhoto(root, i) + "\n";
    return text;
}

void BM_StartFileEntries(benchmark::State& state)
{
    const int n = int(state.range(0));
    const fs::path root = fs::temp_directory_path() / "kestrova-bench-startfile";
    static const bool prepared = [&] {
        PrepareReaderFolders(root);
        return LoadDriverSettingsLibrary() == 1;
    }();
    if (!prepared) {
        state.SkipWithError("the driver-settings library cannot be loaded");
        return;
    }
    const std::string text = StartFileText(root, n);
    if (text.size() > kStartFileMaxBytes) {
        state.SkipWithError("the start file would pass the size cap");
        return;
    }
    const std::string path = (root / "start.ini").string();
    double total = 0;
    for (auto _ : state) {
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
                state.SkipWithError("the start file cannot be written");
                if (f)
                    std::fclose(f);
                return;
            }
            std::fclose(f);
        }
        AppState& s = GetAppState();
        FreeAppStateData(s);
        LoadAppSettings();
        const auto start = std::chrono::steady_clock::now();
        const StartFileResult r = LoadStartFile(s, path.c_str());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r.outcome != StartFileOutcome::Used || s.startPhotoCount != n) {
            state.SkipWithError(("the start file was not used: " + r.failedStep).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_entrySeconds[n] = total / double(state.iterations());
}

void PrintEntryTimes(const std::vector<int>& sizes)
{
    const auto at = [](int n) {
        const auto it = g_entrySeconds.find(n);
        return it == g_entrySeconds.end() ? 0.0 : it->second;
    };
    const double fixed = at(1);
    if (sizes.empty() || fixed <= 0)
        return;
    std::printf("\nstart-file reader, one thread: time per entry = (T(N) - T(1)) / (N - 1), "
                "T(1) = %.2f ms\n",
                fixed * 1e3);
    for (int n : sizes)
        if (at(n) > 0)
            std::printf("  N=%6d  T(N) %9.2f ms  per entry %7.2f us\n", n, at(n) * 1e3,
                        (at(n) - fixed) * 1e6 / (n - 1));
    const int lo = sizes.front(), hi = sizes.back();
    if (at(lo) > 0 && at(hi) > 0) {
        const double ratio = ((at(hi) - fixed) / (hi - 1)) / ((at(lo) - fixed) / (lo - 1));
        std::printf("per entry at N=%d / per entry at N=%d: %.2f (goal: 1.3 or less)\n", hi, lo,
                    ratio);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Each line as it is made, also into a file: a long run shows how far it got.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 5 && std::strcmp(argv[1], "--build-once") == 0)
        return BuildOnce(argv[2], argv[3], std::atoi(argv[4]));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    WindowApplication windowing(argc, argv);
    const std::vector<int> sizes = benchsupport::ParsePhotoCounts(&argc, argv, {50, 500});
    std::vector<int> entries =
        benchsupport::TakeCounts(&argc, argv, "entries", {1024, 4096, 16384, 65536});
    // The time per entry needs two sizes of more than one entry.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](int n) { return n < 2; }),
                  entries.end());
    std::sort(entries.begin(), entries.end());
    int runs = 3;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--runs=", 7) == 0) {
            runs = std::max(1, std::atoi(argv[i] + 7));
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    if (!sizes.empty() && !ComparePhotoLists(sizes, runs))
        return 1;
    benchmark::Initialize(&argc, argv);
    // The reader's benchmarks are registered last, on their own folders: the photo list's
    // benchmarks above keep the state they set up themselves.
    const fs::path root = fs::temp_directory_path() / "kestrova-bench-startfile";
    if (!entries.empty() && MakeEntryPhotos(root, entries.back())) {
        // One entry first: the fixed work that every size carries.
        entries.insert(entries.begin(), 1);
        for (int n : entries)
            benchmark::RegisterBenchmark("StartFileEntries", BM_StartFileEntries)
                ->Arg(n)
                ->UseManualTime()
                ->MinTime(1.0)
                ->Unit(benchmark::kMillisecond);
        entries.erase(entries.begin());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    PrintEntryTimes(entries);
    return 0;
}
