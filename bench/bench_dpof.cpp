// Start-up with a print order (LoadDpofStart: read the order, check every image it names, list
// the photos) on a card of N 12-megapixel JPEGs, against vipsheader reading the headers of the
// same files in the same run, and again with files twice as large. Both sides are whole
// processes: ours is this program started anew with --load-once, which loads the order once
// and ends. Goals: no slower than
// vipsheader, and twice the file size changes the time by under 20%.
// Arguments: --photos=N1,N2 (default 100,400) chooses the order sizes.
#include "BenchPhotos.h"
#include "BenchProcess.h"
#include "app/AppState.h"
#include "app/DpofStart.h"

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

struct Source {
    const char* name;
    int width;
    int height;
};
// 12 megapixels, and the same picture kind at twice the pixels and about twice the bytes.
constexpr Source kSources[] = {{"12mp", 4000, 3000}, {"24mp", 4000, 6000}};

std::map<std::string, double> g_seconds; // "tool/size/N" -> seconds per run

std::string BenchRoot()
{
    return (fs::temp_directory_path() / "kestrova-bench-dpof").string();
}

std::string SourcePath(const Source& s)
{
    return BenchRoot() + "/source_" + s.name + ".jpg";
}

// The card of n photos of one source with its order, made once and kept for later runs.
// Photos are hard links of the source where the file system allows it: distinct names, and
// no gigabytes of copies.
std::string Card(const Source& s, int n)
{
    const std::string card = BenchRoot() + "/" + s.name + "_" + std::to_string(n) + "/";
    if (fs::exists(card + "complete"))
        return card;
    fs::create_directories(card + "MISC");
    fs::create_directories(card + "DCIM/100TEST");
    if (!fs::exists(SourcePath(s)) &&
        !benchsupport::WriteCameraLikeJpeg(SourcePath(s), s.width, s.height))
        return {};
    std::string order = "[HDR]\r\nGEN REV = 01.10\r\nGEN CRT = \"BENCH\" -01.00\r\n"
                        "[JOB]\r\nPRT PID = 001\r\nPRT TYP = STD\r\nPRT QTY = 001\r\n"
                        "IMG FMT = EXIF2 -J\r\n";
    for (int i = 0; i < n; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        const std::string photo = card + "DCIM/100TEST/" + name;
        std::error_code ec;
        fs::remove(photo, ec);
        fs::create_hard_link(SourcePath(s), photo, ec);
        if (ec)
            fs::copy_file(SourcePath(s), photo);
        order += std::string("<IMG SRC = \"../DCIM/100TEST/") + name + "\">\r\n";
    }
    if (std::FILE* f = std::fopen((card + "MISC/AUTPRINT.MRK").c_str(), "wb")) {
        std::fwrite(order.data(), 1, order.size(), f);
        std::fclose(f);
    }
    if (std::FILE* f = std::fopen((card + "complete").c_str(), "w"))
        std::fclose(f);
    return card;
}

std::string Key(const char* tool, const Source& s, int n)
{
    return std::string(tool) + "/" + s.name + "/" + std::to_string(n);
}

// The order of the card loaded once in this process; 0 when it listed every one of its n photos.
int LoadOnce(const char* card, int n)
{
    AppState& app = GetAppState();
    std::snprintf(app.printSettings.driverName, sizeof app.printSettings.driverName, "%s",
                  "Kestrova File Printer");
    std::snprintf(app.configFolder, sizeof app.configFolder, "%s/Config/", KESTROVA_INSTALL_DIR);
    std::snprintf(app.kvtFolder, sizeof app.kvtFolder, "%s/Config/KVT/", KESTROVA_INSTALL_DIR);
    const int ok = LoadDpofStart(app, card);
    const int photos = app.startPhotoCount;
    ReleaseDpofOrder(app);
    FreeAppStateData(app);
    return ok == 1 && photos == n ? 0 : 1;
}

void BM_LoadDpofStart(benchmark::State& state, const Source* s)
{
    const int n = int(state.range(0));
    const std::string card = Card(*s, n);
    if (card.empty()) {
        state.SkipWithError("cannot make the card");
        return;
    }
    const auto once = [&] {
        return benchsupport::RunProcess({"/proc/self/exe", "--load-once", card, std::to_string(n)});
    };
    // One run before timing, so that both tools meet the same warm file-system caches.
    once();
    double total = 0;
    for (auto _ : state) {
        const benchsupport::ProcessRun run = once();
        if (!run.ok) {
            state.SkipWithError("the order did not load every photo");
            return;
        }
        state.SetIterationTime(run.seconds);
        total += run.seconds;
    }
    g_seconds[Key("dpof", *s, n)] = total / double(state.iterations());
}

void BM_Vipsheader(benchmark::State& state, const Source* s)
{
    const int n = int(state.range(0));
    const std::string card = Card(*s, n);
    std::string command = "vipsheader";
    for (int i = 0; i < n; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        command += " " + card + "DCIM/100TEST/" + name;
    }
    command += " > /dev/null";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("vipsheader failed (is libvips-tools installed?)");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vipsheader failed (is libvips-tools installed?)");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_seconds[Key("vipsheader", *s, n)] = total / double(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--load-once") == 0)
        return LoadOnce(argv[2], std::atoi(argv[3]));
    const std::vector<int> sizes = benchsupport::ParsePhotoCounts(&argc, argv, {100, 400});
    for (const Source& s : kSources) {
        for (int n : sizes) {
            benchmark::RegisterBenchmark((std::string("LoadDpofStart/") + s.name).c_str(),
                                         BM_LoadDpofStart, &s)
                ->Arg(n)
                ->Iterations(20)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("Vipsheader/") + s.name).c_str(),
                                         BM_Vipsheader, &s)
                ->Arg(n)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ec;
    const double bytes12 = double(fs::file_size(SourcePath(kSources[0]), ec));
    const double bytes24 = double(fs::file_size(SourcePath(kSources[1]), ec));
    std::printf(
        "\nLoadDpofStart against vipsheader on the same files (time ratio; goal <= 1.00):\n");
    for (const Source& s : kSources) {
        for (int n : sizes) {
            const double ours = g_seconds[Key("dpof", s, n)];
            const double ref = g_seconds[Key("vipsheader", s, n)];
            if (ours > 0 && ref > 0)
                std::printf(
                    "  %s, N = %4d: LoadDpofStart %8.2f ms, vipsheader %8.2f ms, ratio %.3f\n",
                    s.name, n, ours * 1e3, ref * 1e3, ours / ref);
        }
    }
    if (bytes12 > 0 && bytes24 > 0)
        std::printf("files twice as large (%.2f x the bytes): LoadDpofStart time change "
                    "(goal under 20%%):\n",
                    bytes24 / bytes12);
    for (int n : sizes) {
        const double a = g_seconds[Key("dpof", kSources[0], n)];
        const double b = g_seconds[Key("dpof", kSources[1], n)];
        if (a > 0 && b > 0)
            std::printf("  N = %4d: %+.1f%%\n", n, (b / a - 1) * 100);
    }
    return 0;
}
