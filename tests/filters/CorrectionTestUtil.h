// Helpers of the correction and noise-reduction tests: synthetic photos and runs of the
// correction filter whole or in caller-driven bands.
#pragma once

#include "FilterTestUtil.h"
#include "filters/UCF_CLV.h"
#include "filters/UtilFilter.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace corrtest
{

using filtertest::TestImage;

// A photo with a smooth gradient between lo and hi plus seeded noise, as R, G, B by offsets.
inline TestImage Photo(int width, int lines, int format, int lo, int hi, uint32_t seed = 7)
{
    TestImage img(width, lines, format);
    UCPixelLayout l;
    UCGetPixelLayout(&img.desc, &l);
    uint32_t v = seed * 2654435761u + 1u;
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = img.Pixel(x, y);
            const int base = lo + (hi - lo) * (x + y) / (width + lines);
            int c[3];
            for (int k = 0; k < 3; ++k) {
                v = v * 1664525u + 1013904223u;
                const int noise = static_cast<int>((v >> 24) % 13) - 6;
                int val = base + noise + (k == 0 ? 6 : k == 2 ? -6 : 0);
                c[k] = val < 0 ? 0 : val > 255 ? 255 : val;
            }
            p[l.offR] = static_cast<uint8_t>(c[0]);
            p[l.offG] = static_cast<uint8_t>(c[1]);
            p[l.offB] = static_cast<uint8_t>(c[2]);
            if (l.offA >= 0)
                p[l.offA] = 255;
        }
    return img;
}

inline UCCorrectionParams Params()
{
    UCCorrectionParams p;
    std::memset(&p, 0, sizeof(p));
    return p;
}

// Analyses the whole picture; returns the analysis result code and a copy of the block.
inline UCResult Analyse(TestImage& img, UCCorrectionBlock* block)
{
    const UCCorrectionParams params = Params();
    UtilFilter f(&img.desc, nullptr, UCFID_CLV, sizeof(params), &params);
    if (f.LastError() != UC_OK)
        return f.LastError();
    const UCResult r = f.Run(nullptr, UCRUN_ANALYSE, 0);
    if (r != UC_OK)
        return r;
    UCDataRef ref;
    const UCResult g = f.GetResult(&ref);
    if (g != UC_OK)
        return g;
    std::memcpy(static_cast<void*>(block), ref.data, sizeof(*block));
    return UC_OK;
}

// Filters the whole picture into dst with a handed-back block.
inline UCResult FilterWhole(TestImage& src, TestImage& dst, const UCCorrectionBlock& block,
                            int bandLines = 0)
{
    const UCCorrectionParams params = Params();
    UtilFilter f(&src.desc, &dst.desc, UCFID_CLV, sizeof(params), &params);
    if (f.LastError() != UC_OK)
        return f.LastError();
    UCDataRef ref{static_cast<int32_t>(sizeof(block)), const_cast<UCCorrectionBlock*>(&block)};
    UCResult r = f.SetResult(&ref);
    if (r != UC_OK)
        return r;
    return f.Run(nullptr, UCRUN_FILTER, bandLines);
}

// Filters in caller-driven bands: a first band of `band` lines plus the overlap, then bands
// of `band` lines, as the print path hands them.
inline UCResult FilterCallerBands(TestImage& src, TestImage& dst, int filterId, int paramSize,
                                  const void* params, const UCCorrectionBlock* block, int band)
{
    UtilFilter f(&src.desc, nullptr, filterId, paramSize, params);
    if (f.LastError() != UC_OK)
        return f.LastError();
    if (block) {
        UCDataRef ref{static_cast<int32_t>(sizeof(*block)), const_cast<UCCorrectionBlock*>(block)};
        const UCResult r = f.SetResult(&ref);
        if (r != UC_OK)
            return r;
    }
    int overlap = 0, remaining = 0;
    UCResult r = f.BeginFilter(&overlap, &remaining);
    if (r != UC_OK)
        return r;
    if (overlap < 0)
        overlap = 0;
    const int lines = src.Lines();
    int srcDone = 0, dstDone = 0;
    while (dstDone < lines) {
        int srcLines = srcDone == 0 ? band + overlap : band;
        if (srcLines > lines - srcDone)
            srcLines = lines - srcDone;
        int dstLines = band < lines - dstDone ? band : lines - dstDone;
        if (srcDone + srcLines == lines)
            dstLines = lines - dstDone; // the last source band yields all the rest
        UCImageDesc s = filtertest::BandOf(src, srcDone, srcLines);
        UCImageDesc d = filtertest::BandOf(dst, dstDone, dstLines);
        r = f.FilterBand(&s, &d, &remaining);
        if (r != UC_OK) {
            f.EndFilter();
            return r;
        }
        srcDone += srcLines;
        dstDone += dstLines;
    }
    return f.EndFilter();
}

} // namespace corrtest
