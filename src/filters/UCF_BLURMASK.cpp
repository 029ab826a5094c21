// Blur and blend: the stepped-triangle blur over the ring of widened rows, then per pixel
// either the mask's weight between blurred and unblurred or the blend table.
#include "filters/UCF_BLURMASK.h"

#include "filters/FilterFactories.h"
#include "filters/UCF_MERGE.h"
#include "filters/UCFilterCommon.h"

#include <new>

// Blurs 8-bit colour pictures with a separable kernel and mixes the result with the unblurred
// pixels. BeginFilter fixes the radius, the kernel and the way of mixing, PrepareFilter fills the
// row ring with lines widened by the kernel's half width, and FilterBand moves the ring on by one
// line per output row, summing down the columns and then along the row. A mask has to arrive
// through SetSubImage before BeginFilter; a null m_merge then tells FilterBand to use it.
UCF_BLURMASK::UCF_BLURMASK(UtilFilter* driver) : UCFilter(driver) {}

UCF_BLURMASK::UCF_BLURMASK() = default;

UCF_BLURMASK::~UCF_BLURMASK() = default;

int UCF_BLURMASK::ComputeKernel(int radius, int16_t* weights)
{
    return radius <= kMaxRadius ? UCSteppedTriangleKernel(radius, weights) : 0;
}

UCResult UCF_BLURMASK::GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                               UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCBlurMaskParams p;
    if (!UCReadParams(paramSize, params, &p))
        return UC_ERR_BADARG;
    if (p.radius < 2 || p.radius > kMaxRadius)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Blur Mask FILTER", 1, 1, UCPF_MASK_COLOR8);
    info->overlap = p.radius - 1;
    const int64_t h = p.radius - 1, w = 2 * h + 1;
    const int64_t pw = (src ? src->width : 0) + 2 * h;
    // The first term covers the ring rows, the second the 16-bit kernel and three rows of 32-bit
    // sums. For radius 5 and width 100, h is 4, w is 9 and pw is 108, which gives 9 * 328 + 657 *
    // 2 = 4266 bytes.
    info->memory[0] = w * (3 * pw + 4) + (w + 6 * pw) * 2;
    return UC_OK;
}

UCResult UCF_BLURMASK::SetSubImage(UCDataRef* ref)
{
    const UCResult r = UCTakeGraySubImage(ref, &m_mask);
    // A rejected mask clears the flag, and BeginFilter then falls back to the blend mode.
    m_subImageSet = r == UC_OK;
    return r;
}

UCResult UCF_BLURMASK::BeginFilter()
{
    UCBlurMaskParams p;
    if (const UCResult taken = TakeParams(&p); taken != UC_OK)
        return taken;
    if (p.radius < 2 || p.radius > kMaxRadius)
        return UC_ERR_BADARG;
    m_merge.reset();
    if (m_subImageSet) {
        // FilterBand reads the mask at image coordinates, so it must cover the full width and
        // height of the source.
        if (!m_mask.pixels || m_mask.width < m_srcCopy.width || m_mask.lines < m_srcCopy.lines)
            return UC_ERR_BADARG;
    } else {
        // The solid-colour mode holds colour products, not a blend table.
        if (p.mode == UCFilterMerge::kSolidColour)
            return UC_ERR_BADARG;
        m_merge.reset(new (std::nothrow) UCFilterMerge(p.mode, p.amount, nullptr));
        if (!m_merge || !m_merge->Table()) {
            m_merge.reset();
            return UC_ERR_ALLOC;
        }
    }
    m_h = p.radius - 1;
    m_width = m_srcCopy.width;
    if (m_width < 1)
        return UC_ERR_BADARG;
    const size_t taps = 2 * static_cast<size_t>(m_h) + 1;
    const size_t padded = static_cast<size_t>(m_width) + 2 * static_cast<size_t>(m_h);
    // Rounding up to a multiple of 8 keeps the 32-bit sums behind the kernel aligned: 9 taps are
    // 18 bytes and take 24.
    const size_t kernelBytes = (taps * sizeof(int16_t) + 7) / 8 * 8;
    uint8_t* block = static_cast<uint8_t*>(
        m_driver->AllocWork(UC_SLOT_TABLES, kernelBytes + 3 * padded * sizeof(int32_t)));
    if (!block)
        return UC_ERR_NOMEMORY;
    m_kernel = reinterpret_cast<int16_t*>(block);
    const int sum = ComputeKernel(p.radius, m_kernel);
    // The weights are applied twice, down the columns and along the row, so the total scale is the
    // square of their sum.
    m_norm = static_cast<int64_t>(sum) * sum;
    for (int c = 0; c < 3; ++c)
        m_sums[c] = reinterpret_cast<int32_t*>(block + kernelBytes) + c * padded;
    return UC_OK;
}

void UCF_BLURMASK::LoadRow(const uint8_t* line, uint8_t* ringRow) const
{
    UCLoadPaddedRow(line, m_srcLayout, m_width, m_h, ringRow);
}

UCResult UCF_BLURMASK::PrepareFilter()
{
    UCResult r = TakeWorkingSource(&m_srcLayout);
    if (r != UC_OK)
        return r;
    if ((m_srcLayout.format & UCPF_MASK_COLOR8) == 0)
        return UC_ERR_UNSUPPORTED;
    // m_width and m_h come from BeginFilter, so it has to run first.
    const size_t rowBytes = (static_cast<size_t>(m_width) + 2 * static_cast<size_t>(m_h)) * 3;
    r = m_ring.Allocate(m_driver, m_h, rowBytes);
    if (r != UC_OK)
        return r;
    return PrimeRing(m_ring, [this](const uint8_t* line, uint8_t* row) { LoadRow(line, row); });
}

UCResult UCF_BLURMASK::FilterBand()
{
    UCResult r = BeginRingBand(m_ring.Ready() && m_kernel);
    if (r != UC_OK)
        return r;
    const UCPixelLayout& s = m_job.src;
    const UCPixelLayout& d = m_job.dst;
    if ((s.format & UCPF_MASK_COLOR8) == 0 || (d.format & UCPF_MASK_COLOR8) == 0)
        return UC_ERR_UNSUPPORTED;
    int lines = 0;
    r = RingBandLines(m_ring, m_width, &lines);
    if (r != UC_OK)
        return r;

    const int h = m_h;
    const int taps = 2 * h + 1;
    const int padded = m_width + 2 * h;
    auto load = [this](const uint8_t* line, uint8_t* row) { LoadRow(line, row); };
    for (int y = 0; y < lines; ++y) {
        r = m_ring.Advance(*m_src, load);
        if (r != UC_OK)
            return r;
        uint8_t* const* rows = m_ring.Rows();
        UCKernelColumnSums(m_kernel, taps, rows, padded, 3, m_sums);
        // The mask spans the whole image, so it is indexed by image line and not by the row within
        // this band.
        const int imageLine = m_ring.OutputRow();
        const uint8_t* mask =
            m_merge ? nullptr
                    : m_mask.pixels + static_cast<ptrdiff_t>(imageLine) * m_mask.bytesPerRow;
        const uint8_t* middle = rows[h];
        uint8_t* out = d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride;
        const int offs[3] = {d.offR, d.offG, d.offB};
        for (int x = 0; x < m_width; ++x) {
            uint8_t* px = out + static_cast<ptrdiff_t>(x) * d.pixelStride;
            for (int c = 0; c < 3; ++c) {
                // Entry x of the widened sums lies h columns left of pixel x, so the taps are
                // centred on the same pixel as the unblurred sample at x + h.
                const int64_t sum = UCKernelRowSum(m_kernel, taps, m_sums[c] + x);
                const int blurred = static_cast<int>(sum / m_norm);
                const int plain = middle[(x + h) * 3 + c];
                int v;
                if (mask) {
                    // The two weights add up to 256, so equal values pass unchanged. Blurred 200,
                    // plain 100 and mask 128 give 150; at mask 255 one part in 256 of the plain
                    // value remains.
                    const int a = mask[x];
                    v = (blurred * a + plain * (256 - a)) / 256;
                } else {
                    v = m_merge->At(plain, blurred);
                }
                px[offs[c]] = static_cast<uint8_t>(v);
            }
        }
        m_ring.Rotate();
        if (CountRow() != UC_OK)
            return UC_ERR_PROGRESSCANCEL;
    }
    return UC_OK;
}

UCResult UCF_BLURMASK::EndFilter()
{
    m_merge.reset();
    ReleaseRing(m_ring);
    // These pointers lead into the work block; once cleared, they make the readiness test in
    // FilterBand false until the next BeginFilter.
    m_kernel = nullptr;
    for (int32_t*& s : m_sums)
        s = nullptr;
    return UC_OK;
}

UCFilter* CreateFilter_UCF_BLURMASK(UtilFilter* driver)
{
    return new (std::nothrow) UCF_BLURMASK(driver);
}
