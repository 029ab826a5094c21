// What the photo benchmarks share: camera-like JPEG files from the shared generator and the
// --photos=N1,N2 argument that chooses how many of them a run uses.
#pragma once

#include "BenchWork.h"
#include "CameraPhotos.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace benchsupport
{

// A camera-like photo of width x height (the shared generator, its EXIF block without a
// thumbnail, so every reader decodes the picture); each index gives another picture.
inline bool WriteCameraLikeJpeg(const std::string& path, int width, int height, int index = 0)
{
    CameraPhotoOptions o;
    o.thumbnail = false;
    o.width = width;
    o.height = height;
    std::string error;
    if (WriteCameraPhoto(path, o, index, &error))
        return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

// Takes --photos=N1,N2,... out of the arguments (the rest stay for Google Benchmark); the
// defaults when it is not given.
inline std::vector<int> ParsePhotoCounts(int* argc, char** argv, std::vector<int> defaults)
{
    return TakeCounts(argc, argv, "photos", std::move(defaults));
}

constexpr int kCameraWidth = 4000;
constexpr int kCameraHeight = 3000;

// The folder "root/n" of n distinct 12-megapixel camera-like photos photo0000.jpg ... without
// EXIF thumbnails, made once and kept for later runs of the benchmark (its record tells that
// it holds this very set); empty when they cannot be written.
inline std::string CameraPhotoFolder(const std::string& root, int n)
{
    const std::string dir = root + "/" + std::to_string(n);
    CameraPhotoOptions o;
    o.thumbnail = false;
    std::string error;
    if (MakeCameraPhotoSet(dir, n, o, 6, true, &error).empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return {};
    }
    return dir;
}

// vipsthumbnail making 160-pixel thumbnails of the folder's n photos into `out`, timed over
// the state's iterations; the seconds of one run, 0 (the state skipped) when it failed.
inline double TimeVipsthumbnail(benchmark::State& state, const std::string& folder, int n,
                                const std::string& out)
{
    namespace fs = std::filesystem;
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
            return 0;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["photos_per_s"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
    return total / double(state.iterations());
}

// Registers, for each N, our run and vipsthumbnail's on the same photos: one manually timed
// iteration each.
inline void RegisterAgainstVips(const char* ours, void (*oursRun)(benchmark::State&),
                                void (*vipsRun)(benchmark::State&), const std::vector<int>& sizes)
{
    for (int n : sizes) {
        benchmark::RegisterBenchmark(ours, oursRun)
            ->Arg(n)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Vipsthumbnail", vipsRun)
            ->Arg(n)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

// For each N the photos per second of ours and of vipsthumbnail with their ratio (above 1:
// ours is faster), then the time per photo at the largest N over the smallest (1.00: linear).
inline void PrintPhotoRates(const char* ours, const std::map<int, double>& oursSeconds,
                            const std::map<int, double>& vipsSeconds, const std::vector<int>& sizes)
{
    const auto at = [](const std::map<int, double>& m, int n) {
        const auto it = m.find(n);
        return it == m.end() ? 0.0 : it->second;
    };
    for (int n : sizes) {
        const double a = at(oursSeconds, n), ref = at(vipsSeconds, n);
        if (a > 0 && ref > 0)
            std::printf("  N = %4d: %s %.1f/s, vipsthumbnail %.1f/s, ratio %.2f\n", n, ours, n / a,
                        n / ref, ref / a);
    }
    if (sizes.size() >= 2) {
        const int a = sizes.front(), b = sizes.back();
        const double ta = at(oursSeconds, a), tb = at(oursSeconds, b);
        if (ta > 0 && tb > 0 && a != b)
            std::printf("linearity: time per photo at N = %d over N = %d: %.2f (1.00 is linear)\n",
                        b, a, (tb / b) / (ta / a));
    }
}

} // namespace benchsupport
