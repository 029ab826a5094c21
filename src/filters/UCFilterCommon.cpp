// Checks and row loops that several per-pixel filters share.
#include "filters/UCFilterCommon.h"

#include <cstring>

// Sizes the area a job can cover, maps its samples through lookup tables and starts filter
// descriptions. The row mapper runs the extent check first and returns its error before touching a
// pixel. The extent outputs are set only on success.
UCResult UCJobExtent(const UCFilterJob& job, int* lines, int* width)
{
    if (!job.sameFormat)
        return UC_ERR_FORMATMISMATCH;
    const UCPixelLayout& s = job.src;
    const UCPixelLayout& d = job.dst;
    if (!s.pixels || !d.pixels)
        return UC_ERR_NOPIXELS;
    *lines = job.hasDest && d.lines < s.lines ? d.lines : s.lines;
    *width = job.hasDest && d.width < s.width ? d.width : s.width;
    return UC_OK;
}

UCResult UCMapRowsThroughTables(UCFilter& filter, const UCFilterJob& job, const void* tables,
                                size_t channelEntries)
{
    int lines = 0, width = 0;
    const UCResult r = UCJobExtent(job, &lines, &width);
    if (r != UC_OK)
        return r;
    const UCPixelLayout& s = job.src;
    const UCPixelLayout& d = job.dst;
    // The source's offsets index both images, since the extent check has refused differing
    // formats; alpha is not written.
    const int offs[3] = {s.offR, s.offG, s.offB};
    const int n = s.channels == 1 ? 1 : 3;
    const uint8_t* t8 = static_cast<const uint8_t*>(tables);
    const uint16_t* t16 = static_cast<const uint16_t*>(tables);
    for (int y = 0; y < lines; ++y) {
        const uint8_t* p = s.pixels + static_cast<ptrdiff_t>(y) * s.rowStride;
        uint8_t* q = d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride;
        for (int x = 0; x < width; ++x, p += s.pixelStride, q += d.pixelStride)
            for (int c = 0; c < n; ++c) {
                if (s.bytesPerSample == 1) {
                    // With 256 entries per channel, a third-channel sample of 10 reads entry 2 *
                    // 256 + 10 = 522.
                    q[offs[c]] = t8[c * channelEntries + p[offs[c]]];
                } else {
                    uint16_t v;
                    std::memcpy(&v, p + 2 * offs[c], 2);
                    v = t16[c * channelEntries + v];
                    std::memcpy(q + 2 * offs[c], &v, 2);
                }
            }
        // The 64-bit product cannot overflow on tall images; the last of 200 rows reports 99.
        if (filter.ReportProgress(static_cast<int>(static_cast<int64_t>(y) * 100 / lines)) != 0)
            return UC_ERR_PROGRESSCANCEL;
    }
    return UC_OK;
}

void UCStartInfo(UCFilterInfo* info, const char* name, int classWord1, int classWord2, int formats,
                 int overlap)
{
    *info = UCFilterInfo{};
    // The struct was just cleared, so stopping one byte short leaves a terminating zero even when
    // the name is cut.
    std::strncpy(info->name, name, sizeof(info->name) - 1);
    info->classWord1 = classWord1;
    info->classWord2 = classWord2;
    info->formats = formats;
    info->overlap = overlap;
}
