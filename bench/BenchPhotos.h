// What the photo benchmarks share: camera-like JPEG files written by the program's own writer
// and the --photos=N1,N2 argument that chooses how many of them a run uses.
#pragma once

#include "imaging/UtilImageFileJpeg.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Takes --photos=N1,N2,... out of the arguments (the rest stay for Google Benchmark); the
// defaults when it is not given.
inline std::vector<int> ParsePhotoCounts(int* argc, char** argv, std::vector<int> defaults)
{
    std::vector<int> sizes = std::move(defaults);
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], "--photos=", 9) == 0) {
            sizes.clear();
            for (const char* p = argv[i] + 9; *p;) {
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

} // namespace benchsupport
