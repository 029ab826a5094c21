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

} // namespace benchsupport
