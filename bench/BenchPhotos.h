// What the photo benchmarks share: camera-like JPEG files written by the program's own writer
// and the --photos=N1,N2 argument that chooses how many of them a run uses.
#pragma once

#include "imaging/UtilImageFileJpeg.h"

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

// Smooth gradients with some texture, compressing like a camera picture.
inline bool WriteCameraLikeJpeg(const std::string& path, int width, int height)
{
    UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.type = 0;
    info.width = width;
    info.height = height;
    if (file.BeginWrite(&info) != 0)
        return false;
    std::vector<uint8_t> row(size_t(width) * 3);
    uint32_t v = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            v = v * 1664525u + 1013904223u;
            const int noise = int(v >> 28) - 8;
            row[size_t(x) * 3] = uint8_t(std::clamp(x * 255 / width + noise, 0, 255));
            row[size_t(x) * 3 + 1] = uint8_t(std::clamp(y * 255 / height + noise, 0, 255));
            row[size_t(x) * 3 + 2] = uint8_t(std::clamp((x + y) * 128 / width + noise, 0, 255));
        }
        if (file.WriteLines(row.data(), nullptr, y, 1) != 0)
            return false;
    }
    return file.EndWrite() == 0;
}

// Takes `flag`N1,N2,... (such as "--photos=") out of the arguments (the rest stay for Google
// Benchmark); the defaults when it is not given.
inline std::vector<int> ParseCounts(int* argc, char** argv, const char* flag,
                                    std::vector<int> defaults)
{
    std::vector<int> sizes = std::move(defaults);
    const size_t length = std::strlen(flag);
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], flag, length) == 0) {
            sizes.clear();
            for (const char* p = argv[i] + length; *p;) {
                const int v = std::atoi(p);
                if (v > 0)
                    sizes.push_back(v);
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

// Takes --photos=N1,N2,... out of the arguments.
inline std::vector<int> ParsePhotoCounts(int* argc, char** argv, std::vector<int> defaults)
{
    return ParseCounts(argc, argv, "--photos=", std::move(defaults));
}

constexpr int kCameraWidth = 4000;
constexpr int kCameraHeight = 3000;

// The folder "root/n" of n 12-megapixel camera-like photos photo0000.jpg ..., made once and
// kept for later runs; empty when they cannot be written.
inline std::string CameraPhotoFolder(const std::string& root, int n)
{
    namespace fs = std::filesystem;
    const std::string dir = root + "/" + std::to_string(n);
    if (fs::exists(dir + "/complete"))
        return dir;
    fs::create_directories(dir);
    const std::string source = root + "/source.jpg";
    if (!fs::exists(source) && !WriteCameraLikeJpeg(source, kCameraWidth, kCameraHeight))
        return {};
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo%04d.jpg", i);
        fs::copy_file(source, dir + name, fs::copy_options::overwrite_existing);
    }
    if (std::FILE* f = std::fopen((dir + "/complete").c_str(), "w"))
        std::fclose(f);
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
            std::printf("  N = %4d: %s %.1f/s, vipsthumbnail %.1f/s, ratio %.2f\n", n, ours,
                        n / a, n / ref, ref / a);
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
