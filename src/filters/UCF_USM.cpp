// Unsharp mask over the ring of widened rows: column pair sums, the class-weighted blur, and
// the thresholded difference added back; an owner filter corrects each row as it enters.
#include "filters/UCF_USM.h"

#include "filters/FilterFactories.h"
#include "filters/UCF_USMKernels.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

int UCUsmHalfSize(int radius)
{
    if (radius < 0 || radius > 30)
        return -1;
    return radius < 9 ? 1 : radius < 15 ? 2 : radius < 22 ? 3 : 4;
}

UCF_USM::UCF_USM(UtilFilter* driver) : UCFilter(driver) {}

UCF_USM::UCF_USM() = default;

UCResult UCF_USM::GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                          UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCUsmParams p;
    if (!UCReadParams(paramSize, params, &p))
        return UC_ERR_BADARG;
    if (p.radius < 0)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Unsharp Mask FILTER", 3, 3, UCPF_MASK_ALL);
    // The filter takes a radius above 30 as 30, so a band run needs that radius's overlap.
    const int k = UCUsmHalfSize(p.radius > 30 ? 30 : p.radius);
    info->overlap = k;
    const int64_t width = src ? src->width : 0;
    info->memory[0] = 61260;
    info->memory[1] = (2 * k + 1) * (width + 2 * k) * 3 * 2;
    info->memory[2] = 0;
    return UC_OK;
}

UCResult UCF_USM::BeginFilter()
{
    m_begun = false;
    // The correction filter hands its own longer block on, which begins with these words.
    UCUsmParams p;
    if (!UCReadParams(m_driver->GetParamSize(), m_params, &p, UCParamFit::AtLeast))
        return UC_ERR_NOPARAMS;
    if (p.radius < 0)
        return UC_ERR_BADARG;
    m_radius = p.radius > 30 ? 30 : p.radius;
    m_k = UCUsmHalfSize(m_radius);
    int threshold = p.threshold < 0 ? 0 : p.threshold;
    if (threshold > 65535)
        threshold = 65535;
    m_threshold = m_bytesPerSample == 2 ? threshold * 256 : threshold;
    // Beyond these the products could leave 32 bits; no useful amount lies outside.
    int amount = p.amount < -100000 ? -100000 : p.amount > 100000 ? 100000 : p.amount;
    m_amount = EffectiveAmount(amount);
    const int16_t* row = (p.kernelSelect == 0 ? kUsmKernelTable1 : kUsmKernelTable2)[m_radius];
    m_shift = row[15];
    for (int dy = 0; dy <= 4; ++dy)
        for (int dx = 0; dx <= 4; ++dx) {
            const int a = dx < dy ? dx : dy;
            const int b = dx < dy ? dy : dx;
            const int cls = b * (b + 1) / 2 + a;
            m_weight[dy][dx] = (dy <= m_k && dx <= m_k) ? row[cls] : 0;
        }
    m_width = m_srcCopy.width;
    m_begun = true;
    return UC_OK;
}

// Widens one source line by k replicated pixels on each side into R, G, B samples (a gray
// sample in the first place), 8-bit or 16-bit as the image.
void UCF_USM::LoadRow(const uint8_t* line, uint8_t* ringRow) const
{
    UCLoadPaddedRow(line, m_srcLayout, m_width, m_k, ringRow);
    if (m_owner && m_srcLayout.bytesPerSample == 1 && m_srcLayout.channels >= 3)
        m_owner->ApplyRow(ringRow, m_width + 2 * m_k);
}

UCResult UCF_USM::PrepareFilter()
{
    if (!m_begun)
        return UC_ERR_NOSTATE;
    UCResult r = TakeWorkingSource(&m_srcLayout);
    if (r != UC_OK)
        return r;
    const size_t wide = static_cast<size_t>(m_width) + 2 * static_cast<size_t>(m_k);
    // Rows rounded up so that the sums behind the ring stay aligned.
    const size_t rowBytes = (wide * 3 * m_srcLayout.bytesPerSample + 15) / 16 * 16;
    // Behind the ring: k + 1 rows of column pair sums and one row of blurred sums.
    const size_t extra = (static_cast<size_t>(m_k) + 1) * wide * 3 * sizeof(int32_t) +
                         static_cast<size_t>(m_width) * 3 * sizeof(int32_t);
    r = m_ring.Allocate(m_driver, m_k, rowBytes, extra);
    if (r != UC_OK)
        return r;
    return PrimeRing(m_ring, [this](const uint8_t* line, uint8_t* row) { LoadRow(line, row); });
}

template <class T> UCResult UCF_USM::Core(int lines)
{
    const UCPixelLayout& d = m_job.dst;
    const int k = m_k;
    const int wide = m_width + 2 * k;
    const int n = wide * 3;       // samples of a widened row
    const int outN = m_width * 3; // samples of an output row
    int32_t* pairs = reinterpret_cast<int32_t*>(m_ring.Extra());
    int32_t* acc = pairs + static_cast<size_t>(k + 1) * n;
    const int maxv = sizeof(T) == 1 ? 255 : 65535;
    const int channels = m_srcLayout.channels == 1 ? 1 : 3;
    const int offs[3] = {d.offR, d.offG, d.offB};
    const int A = m_amount;
    const int T_ = m_threshold;
    const int s = m_shift;
    auto load = [this](const uint8_t* line, uint8_t* row) { LoadRow(line, row); };
    for (int y = 0; y < lines; ++y) {
        UCResult r = m_ring.Advance(*m_src, load);
        if (r != UC_OK)
            return r;
        uint8_t* const* rows = m_ring.Rows();
        const T* centre = reinterpret_cast<const T*>(rows[k]);
        if (A != 0) {
            // The kernel is symmetric: pair the rows at the same distance from the centre,
            // then pair the columns, and weight each (|dy|, |dx|) pair sum once.
            for (int dy = 0; dy <= k; ++dy) {
                int32_t* p = pairs + static_cast<size_t>(dy) * n;
                const T* up = reinterpret_cast<const T*>(rows[k - dy]);
                const T* dn = reinterpret_cast<const T*>(rows[k + dy]);
                if (dy == 0)
                    for (int j = 0; j < n; ++j)
                        p[j] = up[j];
                else
                    for (int j = 0; j < n; ++j)
                        p[j] = up[j] + dn[j];
            }
            for (int j = 0; j < outN; ++j)
                acc[j] = 0;
            for (int dy = 0; dy <= k; ++dy) {
                const int32_t* p = pairs + static_cast<size_t>(dy) * n + 3 * k;
                for (int dx = 0; dx <= k; ++dx) {
                    const int32_t w = m_weight[dy][dx];
                    if (w == 0)
                        continue;
                    if (dx == 0) {
                        for (int j = 0; j < outN; ++j)
                            acc[j] += w * p[j];
                    } else {
                        const int32_t* l = p - 3 * dx;
                        const int32_t* rr = p + 3 * dx;
                        for (int j = 0; j < outN; ++j)
                            acc[j] += w * (l[j] + rr[j]);
                    }
                }
            }
        }
        uint8_t* out = d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride;
        const T* c = centre + 3 * k;
        for (int x = 0; x < m_width; ++x) {
            // 16-bit rows need not be 2-byte aligned: store each sample bytewise.
            uint8_t* px = out + static_cast<ptrdiff_t>(x) * d.pixelStride;
            for (int ch = 0; ch < channels; ++ch) {
                const int cv = c[x * 3 + ch];
                int v = cv;
                if (A != 0) {
                    const int blur = acc[x * 3 + ch] >> s;
                    const int z = static_cast<int>((static_cast<int64_t>(cv - blur) * A) >> 7);
                    if (z > T_)
                        v = cv + z - T_;
                    else if (z < -T_)
                        v = cv + z + T_;
                    v = v < 0 ? 0 : v > maxv ? maxv : v;
                }
                UCStoreSample<T>(px + (channels == 1 ? 0 : offs[ch]) * sizeof(T), v);
            }
        }
        m_ring.Rotate();
        if (CountRow() != UC_OK)
            return UC_ERR_PROGRESSCANCEL;
    }
    return UC_OK;
}

UCResult UCF_USM::FilterBand()
{
    UCResult r = BeginRingBand(m_ring.Ready() && m_begun);
    if (r != UC_OK)
        return r;
    const UCPixelLayout& s = m_job.src;
    const UCPixelLayout& d = m_job.dst;
    if (s.bytesPerSample != d.bytesPerSample || (s.channels == 1) != (d.channels == 1))
        return UC_ERR_FORMATMISMATCH;
    int lines = 0;
    r = RingBandLines(m_ring, m_width, &lines);
    if (r != UC_OK)
        return r;
    return s.bytesPerSample == 1 ? Core<uint8_t>(lines) : Core<uint16_t>(lines);
}

UCResult UCF_USM::EndFilter()
{
    ReleaseRing(m_ring);
    m_begun = false;
    return UC_OK;
}

UCFilter* CreateFilter_UCF_USM(UtilFilter* driver)
{
    return new (std::nothrow) UCF_USM(driver);
}
