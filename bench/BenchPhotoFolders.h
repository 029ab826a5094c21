// Folders of 12-megapixel JPEG photos for the photo benchmarks, written once with the
// program's JPEG writer and kept under a root for later runs.
#pragma once

#include "imaging/UtilImageFileJpeg.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace benchfolders
{

// One 4000 x 3000 photo: smooth gradients with some texture, like a camera picture compresses.
inline bool WriteTwelveMegapixelPhoto(const std::string& path)
{
    constexpr int kWidth = 4000;
    constexpr int kHeight = 3000;
    UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.type = 0;
    info.width = kWidth;
    info.height = kHeight;
    if (file.BeginWrite(&info) != 0)
        return false;
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    uint32_t v = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            v = v * 1664525u + 1013904223u;
            const int noise = int(v >> 28) - 8;
            row[size_t(x) * 3] = uint8_t(std::clamp(x * 255 / kWidth + noise, 0, 255));
            row[size_t(x) * 3 + 1] = uint8_t(std::clamp(y * 255 / kHeight + noise, 0, 255));
            row[size_t(x) * 3 + 2] = uint8_t(std::clamp((x + y) * 128 / kWidth + noise, 0, 255));
        }
        if (file.WriteLines(row.data(), nullptr, y, 1) != 0)
            return false;
    }
    return file.EndWrite() == 0;
}

// "<root>/<n>" holding photo0000.jpg ... made from one source photo; empty when it cannot be
// made.
inline std::string TwelveMegapixelFolder(const std::string& root, int n)
{
    namespace fs = std::filesystem;
    const std::string dir = root + "/" + std::to_string(n);
    if (fs::exists(dir + "/complete"))
        return dir;
    fs::create_directories(dir);
    const std::string source = root + "/source.jpg";
    if (!fs::exists(source) && !WriteTwelveMegapixelPhoto(source))
        return {};
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo%04d.jpg", i);
        fs::copy_file(source, dir + name, fs::copy_options::overwrite_existing);
    }
    std::FILE* f = std::fopen((dir + "/complete").c_str(), "w");
    if (f)
        std::fclose(f);
    return dir;
}

} // namespace benchfolders
