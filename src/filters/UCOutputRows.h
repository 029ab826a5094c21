// Hands the rows of a whole-image filter's destination out: straight into the destination
// image, or band by band through the driver in band-output mode.
#pragma once

#include "filters/UCFilter.h"

// Calls row(y, pointer) for every destination line top to bottom. `d` is the destination's
// layout taken before the first row (the driver rewrites the working descriptor per band).
template <class RowFn>
UCResult UCWriteOutputRows(UtilFilter* driver, const UCPixelLayout& d, RowFn row)
{
    if (!driver->InBandOutput()) {
        if (!d.pixels)
            return UC_ERR_NODEST;
        for (int y = 0; y < d.lines; ++y)
            row(y, d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride);
        return UC_OK;
    }
    int done = 0;
    while (done < d.lines) {
        uint8_t* band = nullptr;
        int n = driver->GetOutputBand(&band);
        if (n < 1 || !band)
            break;
        if (n > d.lines - done)
            n = d.lines - done;
        for (int i = 0; i < n; ++i)
            row(done + i, band + static_cast<ptrdiff_t>(i) * d.rowStride);
        const UCResult r = driver->DeliverBand(n);
        if (r != UC_OK)
            return r;
        done += n;
    }
    return UC_OK;
}

// The samples the interpolating filters work on: every sample of the grey formats and of
// Rgb16, the three colour samples of the 8-bit formats (never alpha). They are contiguous.
inline void UCColourSamples(const UCPixelLayout& l, int* first, int* count)
{
    *first = l.offA == 0 ? 1 : 0;
    *count = l.channels == 1 ? 1 : 3;
}
