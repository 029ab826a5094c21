// Crop: rebases the working source on its crop rectangle and copies whole rows, alpha
// included; a destination larger than the rectangle is refused rather than read past it.
#include "filters/UCF_CROP.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"
#include "filters/UCImageUtil.h"
#include "filters/UCOutputRows.h"

#include <cstring>
#include <new>

// Copies a rectangle of the source to the output without converting pixels. FilterBand narrows a
// copy of the source description, checks it against the destination, and hands UCWriteOutputRows a
// callback that fills one row at a time.
UCF_CROP::UCF_CROP(UtilFilter* driver) : UCFilter(driver) {}

UCF_CROP::UCF_CROP() = default;

UCF_CROP::~UCF_CROP() = default;

UCResult UCF_CROP::GetInfo(const UCImageDesc*, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Crop FILTER", 3, 3, UCPF_MASK_ALL, -1);
    return UC_OK;
}

UCResult UCF_CROP::FilterBand()
{
    m_src = m_driver->GetWorkingSrc();
    m_dst = m_driver->GetWorkingDst();
    if (!m_src || !m_dst)
        return UC_ERR_NOSTATE;
    // Cropping changes the description, so it works on a copy and the driver's own source stays
    // uncropped.
    UCImageDesc crop = *m_src;
    UCResult r = UCCropImageDesc(&crop);
    if (r != UC_OK)
        return r;
    // Only in-band output may come without destination pixels.
    if (!m_driver->InBandOutput() && !m_dst->pixels)
        return UC_ERR_NODEST;
    UCPixelLayout s, d;
    r = UCGetPixelLayout(&crop, &s);
    if (r != UC_OK)
        return r;
    r = UCGetPixelLayout(m_dst, &d);
    if (r != UC_OK)
        return r;
    if (s.format != d.format)
        return UC_ERR_FORMATMISMATCH;
    if (!s.pixels)
        return UC_ERR_NOPIXELS;
    // A smaller destination passes and receives the top left part of the rectangle.
    if (d.width > s.width || d.lines > s.lines || d.width < 1)
        return UC_ERR_BADARG;
    const size_t rowBytes = static_cast<size_t>(d.width) * d.pixelStride;
    return UCWriteOutputRows(m_driver, d, [&](int y, uint8_t* out) {
        // The signed offset keeps the row arithmetic valid for a negative stride.
        std::memcpy(out, s.pixels + static_cast<ptrdiff_t>(y) * s.rowStride, rowBytes);
    });
}

UCFilter* CreateFilter_UCF_CROP(UtilFilter* driver)
{
    return new (std::nothrow) UCF_CROP(driver);
}
