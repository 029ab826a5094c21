// Loading a folder of distinct 12-megapixel JPEG photos into the photo list with thumbnails, in
// photos per second, against 160-pixel thumbnails of the same files made in the same run by
// vipsthumbnail as one process, by vipsthumbnail as one process per core, and by ImageMagick's
// mogrify with a reduced JPEG decode. Two folder kinds: plain JPEGs without EXIF, and camera
// photos whose EXIF block carries a 160x120 thumbnail, which the loader uses instead of
// decoding the whole picture. Arguments: --photos=N1,N2 (default 16,64) chooses the folder
// sizes.
#include "BenchPhotos.h"
#include "imaging/ExifWriter.h"
#include "imaging/UtilImageFileJpeg.h"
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
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// What a folder holds; the benchmark's second argument.
enum FolderKind { kPlain = 0, kExif = 1 };
constexpr FolderKind kKinds[] = {kPlain, kExif};

const char* KindTitle(FolderKind kind)
{
    return kind == kExif ? "camera photos with EXIF thumbnails" : "plain JPEGs, no EXIF";
}

// kind -> tool -> N -> seconds per run
std::map<int, std::map<std::string, std::map<int, double>>> g_seconds;

std::string BenchRoot()
{
    return (fs::temp_directory_path() / "kestrova-bench-photos").string();
}

// Writes one picture with the program's JPEG writer: smooth gradients with some texture, like a
// camera picture compresses; each seed gives another picture.
bool WritePicture(const std::string& path, int width, int height, int seed)
{
    UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.type = 0;
    info.width = width;
    info.height = height;
    if (file.BeginWrite(&info) != 0) {
        return false;
    }
    std::vector<uint8_t> row(size_t(width) * 3);
    uint32_t v = 12345u + uint32_t(seed) * 7919u;
    const int shift = seed * 37 % 256;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            v = v * 1664525u + 1013904223u;
            const int noise = int(v >> 28) - 8;
            row[size_t(x) * 3] =
                uint8_t(std::clamp((x * 255 / width + shift) % 256 + noise, 0, 255));
            row[size_t(x) * 3 + 1] = uint8_t(std::clamp(y * 255 / height + noise, 0, 255));
            row[size_t(x) * 3 + 2] =
                uint8_t(std::clamp((x + y + seed * 97) * 128 / width % 256 + noise, 0, 255));
        }
        if (file.WriteLines(row.data(), nullptr, y, 1) != 0) {
            return false;
        }
    }
    return file.EndWrite() == 0;
}

// One 12-megapixel photo; for kExif it also gets the EXIF block a camera writes: model, date,
// size and a 160x120 JPEG thumbnail of its own.
bool WriteSourcePhoto(const std::string& path, int seed, FolderKind kind)
{
    if (!WritePicture(path, kWidth, kHeight, seed))
        return false;
    if (kind == kPlain)
        return true;
    const std::string thumbPath = path + ".thumb";
    if (!WritePicture(thumbPath, 160, 120, seed + 1))
        return false;
    std::vector<uint8_t> thumb;
    {
        std::ifstream in(thumbPath, std::ios::binary);
        thumb.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::remove(thumbPath.c_str());
    ExifRecord rec;
    rec.model = "BENCHCAM";
    rec.dateTime = "2024:05:17 10:30:00";
    rec.dateTimeOriginal = rec.dateTime;
    rec.width = uint32_t(kWidth);
    rec.height = uint32_t(kHeight);
    rec.thumbnail = thumb.data();
    rec.thumbnailLength = thumb.size();
    UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_READ);
    return file.WriteExif(&rec) == 0;
}

// Where a kind's folders and kept sources live; the plain kind keeps its earlier places.
std::string KindRoot(FolderKind kind)
{
    return kind == kExif ? BenchRoot() + "/exif" : BenchRoot();
}

// The photo with this number, made once and kept for later runs.
std::string SourcePhoto(int i, FolderKind kind)
{
    char name[32];
    std::snprintf(name, sizeof name, "/source%04d.jpg", i);
    const std::string sources = KindRoot(kind) + "/sources";
    const std::string path = sources + name;
    if (!fs::exists(path)) {
        fs::create_directories(sources);
        if (!WriteSourcePhoto(path + ".part", i, kind))
            return {};
        fs::rename(path + ".part", path);
    }
    return path;
}

// The folder of n distinct photos (links to the kept sources), made once and kept.
std::string PhotoFolder(int n, FolderKind kind)
{
    const std::string dir = KindRoot(kind) + "/" + std::to_string(n);
    if (fs::exists(dir + "/complete")) {
        return dir;
    }
    fs::create_directories(dir);
    for (int i = 0; i < n; ++i) {
        const std::string source = SourcePhoto(i, kind);
        if (source.empty())
            return {};
        char name[32];
        std::snprintf(name, sizeof name, "/photo%04d.jpg", i);
        std::error_code ec;
        fs::remove(dir + name, ec);
        fs::create_hard_link(source, dir + name, ec);
        if (ec)
            fs::copy_file(source, dir + name, fs::copy_options::overwrite_existing);
    }
    std::FILE* f = std::fopen((dir + "/complete").c_str(), "w");
    if (f) {
        std::fclose(f);
    }
    return dir;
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
    const FolderKind kind = FolderKind(state.range(1));
    const std::string folder = PhotoFolder(n, kind);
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
    g_seconds[kind]["loader"][n] = total / double(state.iterations());
    state.counters["photos_per_s"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Runs a shell command over the folder's photos as a peer; tool names the result.
void RunPeer(benchmark::State& state, const char* tool, const std::string& command,
             const std::string& out)
{
    const int n = int(state.range(0));
    const FolderKind kind = FolderKind(state.range(1));
    double total = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the peer failed (scripts/setup installs libvips-tools and "
                                "imagemagick)");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_seconds[kind][tool][n] = total / double(state.iterations());
    state.counters["photos_per_s"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

std::string PhotoList(const std::string& folder, int n)
{
    std::string list;
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo%04d.jpg", i);
        list += " '" + folder + name + "'";
    }
    return list;
}

void BM_Vipsthumbnail(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::string folder = PhotoFolder(n, FolderKind(state.range(1))),
                      out = BenchRoot() + "/vips";
    RunPeer(state, "vipsthumbnail",
            "vipsthumbnail -s 160 -o '" + out + "/%s.jpg'" + PhotoList(folder, n), out);
}

// One vipsthumbnail process per core, each on its share of the photos, all at once.
void BM_VipsthumbnailPerCore(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int cores = std::max(1u, std::thread::hardware_concurrency());
    const int share = (n + cores - 1) / cores;
    const std::string folder = PhotoFolder(n, FolderKind(state.range(1))),
                      out = BenchRoot() + "/vipscores";
    const std::string command = "ls '" + folder + "'/photo*.jpg | xargs -d '\\n' -P " +
                                std::to_string(cores) + " -n " + std::to_string(share) +
                                " vipsthumbnail -s 160 -o '" + out + "/%s.jpg'";
    RunPeer(state, "vipsthumbnail per core", command, out);
}

// mogrify decoding at a reduced size (the JPEG library's scaling) before it thumbnails.
void BM_Mogrify(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::string folder = PhotoFolder(n, FolderKind(state.range(1))),
                      out = BenchRoot() + "/mogrify";
    RunPeer(state, "mogrify",
            "mogrify -path '" + out + "' -define jpeg:size=320x320 -thumbnail 160x160" +
                PhotoList(folder, n),
            out);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> sizes = benchsupport::ParsePhotoCounts(&argc, argv, {16, 64});
    const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
        {"PhotoLoader", BM_PhotoLoader},
        {"Vipsthumbnail", BM_Vipsthumbnail},
        {"VipsthumbnailPerCore", BM_VipsthumbnailPerCore},
        {"Mogrify", BM_Mogrify},
    };
    for (FolderKind kind : kKinds) {
        for (int n : sizes) {
            for (const auto& [name, run] : runs) {
                benchmark::RegisterBenchmark(name, run)
                    ->Args({n, kind})
                    ->ArgNames({"N", "exif"})
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (FolderKind kind : kKinds) {
        auto& seconds = g_seconds[kind];
        std::printf("\n%s: photos per second of the loader against each peer (above 1: the "
                    "loader is faster):\n",
                    KindTitle(kind));
        for (int n : sizes) {
            const double ours = seconds["loader"][n];
            if (ours <= 0)
                continue;
            std::printf("  N = %4d: loader %.1f/s\n", n, n / ours);
            for (const char* tool : {"vipsthumbnail", "vipsthumbnail per core", "mogrify"}) {
                const double ref = seconds[tool][n];
                if (ref > 0)
                    std::printf(
                        "    against %-24s %.1f/s, ratio %.2f%s\n", tool, n / ref, ref / ours,
                        std::strcmp(tool, "vipsthumbnail per core") == 0 ? " (goal: at least 1.5)"
                                                                         : "");
            }
        }
        if (sizes.size() >= 2) {
            const int a = sizes.front(), b = sizes.back();
            const double ta = seconds["loader"][a], tb = seconds["loader"][b];
            if (ta > 0 && tb > 0 && a != b) {
                std::printf("  linearity: time per photo at N = %d over N = %d: %.2f (goal: about "
                            "1.00, linear)\n",
                            b, a, (tb / b) / (ta / a));
            }
        }
    }
    return 0;
}
