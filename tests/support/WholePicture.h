// The whole picture of an image file as its reader delivers it, for tests that compare what was
// written with what another road wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/UtilImageFile.h"

struct WholePicture {
    int32_t width = 0, height = 0; // 0 when the file could not be read whole
    std::vector<uint8_t> rgb;      // packed top-down R, G, B rows
};

inline WholePicture ReadWholePicture(const std::string& path)
{
    WholePicture out;
    std::unique_ptr<UtilImageFile> f(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
    ImageInfo info;
    if (!f || f->GetInfo(&info) != 0 || f->BeginRead() != 0)
        return out;
    out.rgb.resize(size_t(info.width) * size_t(info.height) * 3);
    const int rc = f->ReadLines(out.rgb.data(), nullptr, 0, info.height);
    f->EndRead();
    if (rc != 0) {
        out.rgb.clear();
        return out;
    }
    out.width = info.width;
    out.height = info.height;
    return out;
}
