// Helpers of the layout tests: layout texts from a few lines, test photos written as BMP
// files, photo records on them, and pixel probes on memory targets.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "imaging/UtilImageFileBmp.h"
#include "layout/UtilDocument.h"
#include "photos/PhotoEntry.h"
#include "platform/DrawSurface.h"

namespace layouttest
{

// A layout document owned by a test: destroyed, then deleted.
struct DocDeleter {
    void operator()(UtilDocument* d) const
    {
        if (d) {
            d->Destroy();
            delete d;
        }
    }
};
using DocPtr = std::unique_ptr<UtilDocument, DocDeleter>;

// A header for the given paper, margins and direction, then the other lines.
inline std::string Kvf(const std::string& paper, const std::string& margins,
                       const std::vector<std::string>& page,
                       const std::vector<std::string>& app = {},
                       const std::string& direction = "Vertical", int rollLength = 0)
{
    std::string s = "[HEADER]\r\nHdRevision=02.10\r\nHdTitle=\"test\"\r\nHdDirection=" + direction +
                    "\r\nHdPhysicalPaperSize=" + paper + "\r\nHdMargines=" + margins +
                    "\r\nHdRollPaperLength=" + std::to_string(rollLength) +
                    "\r\nHdApplication=\"VARNO Kestrova\"\r\n[PAGE]\r\n";
    for (const auto& l : page)
        s += l + "\r\n";
    s += "[VARNO Kestrova]\r\nUniqueNo=77\r\n";
    for (const auto& l : app)
        s += l + "\r\n";
    return s;
}

using PixelFn = std::function<void(int32_t x, int32_t y, uint8_t rgb[3])>;

inline bool WritePhoto(const std::string& path, int32_t w, int32_t h, const PixelFn& fn)
{
    UtilImageFileBmp writer(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.type = IMAGE_TYPE_BMP;
    info.width = w;
    info.height = h;
    if (writer.BeginWrite(&info) != 0)
        return false;
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            fn(x, y, &row[size_t(x) * 3]);
        if (writer.WriteLines(row.data(), nullptr, y, 1) != 0)
            return false;
    }
    return writer.EndWrite() == 0;
}

// A photo in one colour, or split: the top half `top`, the bottom half `bottom`.
inline bool WriteSplitPhoto(const std::string& path, int32_t w, int32_t h, const uint8_t top[3],
                            const uint8_t bottom[3])
{
    return WritePhoto(path, w, h, [&](int32_t, int32_t y, uint8_t rgb[3]) {
        std::memcpy(rgb, y < h / 2 ? top : bottom, 3);
    });
}

inline PhotoRecord MakeRecord(const std::string& path, int ordinal)
{
    PhotoRecord r{};
    std::snprintf(r.path, sizeof(r.path), "%s", path.c_str());
    const size_t slash = path.rfind('/');
    std::snprintf(r.fileName, sizeof(r.fileName), "%s", path.substr(slash + 1).c_str());
    r.ordinal = ordinal;
    r.photoNumber = ordinal;
    return r;
}

// Red, green, blue of a pixel of a view (top-down coordinates).
inline void Probe(const PixelView& v, int32_t x, int32_t y, uint8_t rgb[3])
{
    const uint8_t* p = v.Row(y) + size_t(x) * 3;
    rgb[0] = p[2];
    rgb[1] = p[1];
    rgb[2] = p[0];
}

inline bool Near(const uint8_t a[3], const uint8_t b[3], int tolerance = 24)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    return true;
}

} // namespace layouttest
