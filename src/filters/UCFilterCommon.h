// Checks and row loops that several per-pixel filters share.
#pragma once

#include "filters/UCFilter.h"
#include "filters/UCParams.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The lines and pixels a job's rows may touch: a destination band may hold fewer of either
// than the source, and nothing is written past it. 2113 when the formats differ (the rows are
// stepped with the source's pixel size), 2106 without pixels.
UCResult UCJobExtent(const UCFilterJob& job, int* lines, int* width);

// Maps the R, G, B (or grey) samples of every row through lookup tables of the sample size,
// channelEntries apart (0: one table for all channels), reporting progress after each row;
// 2107 when the progress answer cancels.
UCResult UCMapRowsThroughTables(UCFilter& filter, const UCFilterJob& job, const void* tables,
                                size_t channelEntries);

// Starts a filter's description: cleared, with its name, class words, accepted formats and
// overlap.
void UCStartInfo(UCFilterInfo* info, const char* name, int classWord1, int classWord2, int formats,
                 int overlap = 0);

// The stepped-triangle kernel of the smoothing and the blur-and-blend filters: for size n the
// 2n - 1 weights rise by one every `step` taps towards the centre and dip at it, the step
// widening with n so that large windows stay flat. Fills weights[0 .. 2n - 2] and returns
// their sum; 0 for n below 2. Each filter bounds n itself (its sums and ring set the limit).
template <class W> inline int UCSteppedTriangleKernel(int n, W* weights)
{
    if (n < 2 || !weights)
        return 0;
    const int k = n - 1;
    const int step = n >= 30 ? 5 : n >= 19 ? 3 : n < 5 ? 1 : 2;
    int sum = 0;
    for (int i = 0; i < k; ++i) {
        weights[i] = weights[2 * k - i] = static_cast<W>(i / step + 1);
        sum += 2 * (i / step + 1);
    }
    weights[k] = static_cast<W>(k / step);
    return sum + k / step;
}

// The vertical pass of a stepped-triangle blur over a ring of rows widened into R, G, B
// triples: sums[c][j] is the weighted sum of column j of channel c down the taps rows, for the
// first `planes` channels.
template <class W>
inline void UCKernelColumnSums(const W* weights, int taps, const uint8_t* const* rows, int wide,
                               int planes, int32_t* const* sums)
{
    for (int c = 0; c < planes; ++c) {
        int32_t* col = sums[c];
        for (int j = 0; j < wide; ++j) {
            int32_t sum = 0;
            for (int i = 0; i < taps; ++i)
                sum += weights[i] * rows[i][j * 3 + c];
            col[j] = sum;
        }
    }
}

// The horizontal pass at one pixel: the weighted sum of the taps column sums from `sums` on.
template <class W> inline int64_t UCKernelRowSum(const W* weights, int taps, const int32_t* sums)
{
    int64_t sum = 0;
    for (int i = 0; i < taps; ++i)
        sum += static_cast<int64_t>(weights[i]) * sums[i];
    return sum;
}

// The bytes of one pixel that a flip or turn moves: every sample, or the colour samples only
// when the format has alpha (the destination keeps its own alpha).
struct UCMovedBytes {
    int offset;
    int count;
};

inline UCMovedBytes UCMovedBytesOf(const UCPixelLayout& l)
{
    if (l.offA < 0)
        return {0, l.pixelStride};
    // The three colour samples are adjacent in both alpha formats.
    return {l.offA == 0 ? 1 : 0, 3};
}

// One sample of T (uint8_t or uint16_t in native byte order) at any alignment.
template <class T> inline int64_t UCLoadSample(const uint8_t* p)
{
    if constexpr (sizeof(T) == 1) {
        return *p;
    } else {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
}

// Stores v, already in range, as one sample of T at any alignment.
template <class T> inline void UCStoreSample(uint8_t* p, int64_t v)
{
    if constexpr (sizeof(T) == 1) {
        *p = static_cast<uint8_t>(v);
    } else {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    }
}
