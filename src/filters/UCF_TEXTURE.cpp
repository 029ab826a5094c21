// Texture: texture line and column wrap by modulo; half the curve's distance from the centre
// is added to red, green and blue.
#include "filters/UCF_TEXTURE.h"

#include "filters/FilterFactories.h"
#include "filters/UCF_MERGE.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

// Adds a tiled gray texture to the colour channels as a brightness offset. SetSubImage must
// deliver the texture before BeginFilter, which checks it, fixes the centre level and builds the
// curve in the driver's table slot. ProcessRows then reads curve and texture for each pixel, so
// the texture's pixels must stay valid until the last band is done. EndFilter frees the curve.
UCF_TEXTURE::UCF_TEXTURE(UtilFilter* driver) : UCFilter(driver) {}

UCF_TEXTURE::UCF_TEXTURE() = default;

void UCF_TEXTURE::BuildCurve(int contrast, int pivot, uint8_t* curve)
{
    const double b = contrast * 0.01;
    double k = 1.0;
    // k lowers the slope k / (1 - b) at high contrast: 90 gives 9.84 instead of 10. The pivot term
    // contains k as well, so the pivot level still maps to itself.
    if (contrast > 80 && contrast <= 95)
        k = 0.984;
    else if (contrast == 96)
        k = 0.928;
    else if (contrast == 97)
        k = 0.96;
    else if (contrast >= 98)
        k = 0.95;
    for (int i = 0; i < 256; ++i) {
        double v;
        // Negative contrast pulls levels towards the pivot: with contrast -50 and pivot 127, level
        // 150 becomes 138.5, stored as 139. With contrast 50 it becomes 2 * 150 - 127 = 173.
        if (contrast < 0)
            v = i * (1 + b) - pivot * b;
        else if (contrast == 100)
            v = i >= pivot ? 255 : 0;
        else
            v = (k * i - (k + b - 1) * pivot) / (1 - b);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        curve[i] = static_cast<uint8_t>(v + 0.5);
    }
}

UCResult UCF_TEXTURE::GetInfo(const UCImageDesc*, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Txture FILTER", 1, 1, UCPF_MASK_COLOR8);
    info->memory[0] = 65536;
    return UC_OK;
}

UCResult UCF_TEXTURE::SetSubImage(UCDataRef* ref)
{
    const UCResult r = UCTakeGraySubImage(ref, &m_texture);
    // A failed call also clears the flag, so BeginFilter then refuses to start.
    m_subImageSet = r == UC_OK;
    return r;
}

UCResult UCF_TEXTURE::BeginFilter()
{
    UCTextureParams p;
    if (const UCResult taken = TakeParams(&p); taken != UC_OK)
        return taken;
    if (!m_subImageSet)
        return UC_ERR_NOSUBIMAGE;
    // An empty texture would make the wrap-around divide by zero.
    if (!m_texture.pixels || m_texture.width < 1 || m_texture.lines < 1)
        return UC_ERR_BADARG;
    // A larger offset lowers the centre and so brightens the result.
    m_centre = 127 - p.offset;
    m_curve = static_cast<uint8_t*>(m_driver->AllocWork(UC_SLOT_TABLES, 256));
    if (!m_curve)
        return UC_ERR_NOMEMORY;
    const int contrast = p.contrast < -100 ? -100 : p.contrast;
    const int pivot = p.pivot < 0 ? 0 : p.pivot > 255 ? 255 : p.pivot;
    BuildCurve(contrast, pivot, m_curve);
    return UC_OK;
}

UCResult UCF_TEXTURE::EndFilter()
{
    m_driver->FreeWork(UC_SLOT_TABLES);
    m_curve = nullptr;
    return UC_OK;
}

UCResult UCF_TEXTURE::ProcessRows(UCFilterJob* job)
{
    if (!m_curve)
        return UC_ERR_NOSTATE;
    int lines = 0, width = 0;
    const UCResult extent = UCJobExtent(*job, &lines, &width);
    if (extent != UC_OK)
        return extent;
    const UCPixelLayout& s = job->src;
    const UCPixelLayout& d = job->dst;
    const int first = m_src ? m_src->bandFirstLine : 0;
    // The source's offsets also address the destination, so both need the same channel order.
    // Alpha is not written.
    const int offs[3] = {s.offR, s.offG, s.offB};
    for (int y = 0; y < lines; ++y) {
        const int64_t line = (static_cast<int64_t>(first) + y) % m_texture.lines;
        const uint8_t* tex =
            m_texture.pixels + static_cast<ptrdiff_t>(line) * m_texture.bytesPerRow;
        const uint8_t* p = s.pixels + static_cast<ptrdiff_t>(y) * s.rowStride;
        uint8_t* q = d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride;
        for (int x = 0; x < width; ++x, p += s.pixelStride, q += d.pixelStride) {
            // A curve value of 200 against centre 127 adds 36; a value of 120 gives -7 and adds
            // -4.
            const int diff = m_curve[tex[x % m_texture.width]] - m_centre;
            const int add = diff >= 0 ? diff / 2 : -((-diff + 1) / 2); // halved, rounding down
            for (int c = 0; c < 3; ++c) {
                const int v = p[offs[c]] + add;
                q[offs[c]] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return UC_OK;
}

UCFilter* CreateFilter_UCF_TEXTURE(UtilFilter* driver)
{
    return new (std::nothrow) UCF_TEXTURE(driver);
}
