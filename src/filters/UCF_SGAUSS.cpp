// Super Gaussian smoothing over the ring of widened rows: vertical column sums, then the
// horizontal pass; the colour core rounds, the Gray8 core truncates.
#include "filters/UCF_SGAUSS.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

// Blurs 8-bit images with one weight row used both vertically and horizontally. BeginFilter lays
// out the weights and column sums in one work block, PrepareFilter sizes and primes the ring of
// padded rows, and FilterBand then produces one output row per ring step. The ring and its output
// position carry over from band to band, so bands must arrive in order. EndFilter releases both
// blocks.
UCF_SGAUSS::UCF_SGAUSS(UtilFilter* driver) : UCFilter(driver) {}

UCF_SGAUSS::UCF_SGAUSS() = default;

int UCF_SGAUSS::ComputeWeights(int n, int* weights)
{
    return n <= kMaxSize ? UCSteppedTriangleKernel(n, weights) : 0;
}

UCResult UCF_SGAUSS::GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                             UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCSGaussParams p;
    if (!UCReadParams(paramSize, params, &p))
        return UC_ERR_BADARG;
    if (p.size < 2 || p.size > kMaxSize)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Super Gaussian FILTER", 3, 1, UCPF_MASK_ALL8);
    // The window reaches n - 1 rows above and below the output row.
    info->overlap = p.size - 1;
    const int64_t k = p.size - 1;
    const int64_t width = src ? src->width : 0;
    // Mirrors the block of BeginFilter: 2k + 1 weights, then three padded rows of sums. Size 2 and
    // width 100 give 4 * (3 + 3 * 102) = 1236 bytes with 4-byte ints. The next figure covers the
    // ring's pixel rows, here 3 * 102 * 3 = 918 bytes.
    info->memory[0] = static_cast<int64_t>(sizeof(int)) * ((2 * k + 1) + 3 * (width + 2 * k));
    info->memory[1] = (2 * k + 1) * (width + 2 * k) * 3;
    info->memory[2] = 0;
    return UC_OK;
}

UCResult UCF_SGAUSS::BeginFilter()
{
    UCSGaussParams p;
    if (!UCReadParams(m_driver->GetParamSize(), m_params, &p))
        return UC_ERR_NOPARAMS;
    if (p.size < 2 || p.size > kMaxSize)
        return UC_ERR_BADARG;
    m_n = p.size;
    m_k = p.size - 1;
    m_width = m_src->width;
    const size_t wide = static_cast<size_t>(m_width) + 2 * static_cast<size_t>(m_k);
    const size_t count = (2 * static_cast<size_t>(m_k) + 1) + 3 * wide;
    int* block = static_cast<int*>(m_driver->AllocWork(UC_SLOT_TABLES, count * sizeof(int)));
    if (!block)
        return UC_ERR_NOMEMORY;
    m_weights = block;
    const int sum = ComputeWeights(m_n, m_weights);
    // The weights apply once down the columns and once along the row, so a flat area of value v
    // sums to v times the squared weight sum. Dividing by m_norm gives v back.
    m_norm = static_cast<int64_t>(sum) * sum;
    for (int c = 0; c < 3; ++c)
        m_colsum[c] = reinterpret_cast<int32_t*>(block + (2 * m_k + 1) + c * wide);
    return UC_OK;
}

// Widens one source line by k replicated pixels on each side into R, G, B triples (a gray
// sample in the first place).
void UCF_SGAUSS::LoadRow(const uint8_t* line, uint8_t* ringRow) const
{
    UCLoadPaddedRow(line, m_srcLayout, m_width, m_k, ringRow);
}

UCResult UCF_SGAUSS::PrepareFilter()
{
    // The layout must be in place before PrimeRing, because LoadRow reads m_srcLayout.
    UCResult r = TakeWorkingSource(&m_srcLayout);
    if (r != UC_OK)
        return r;
    if (m_srcLayout.bytesPerSample != 1)
        return UC_ERR_UNSUPPORTED;
    // Three bytes per pixel even for gray, since UCLoadPaddedRow writes triples for both kinds.
    const size_t rowBytes = (static_cast<size_t>(m_width) + 2 * static_cast<size_t>(m_k)) * 3;
    r = m_ring.Allocate(m_driver, m_k, rowBytes);
    if (r != UC_OK)
        return r;
    return PrimeRing(m_ring, [this](const uint8_t* line, uint8_t* row) { LoadRow(line, row); });
}

UCResult UCF_SGAUSS::FilterBand()
{
    UCResult r = BeginRingBand(m_ring.Ready() && m_weights);
    if (r != UC_OK)
        return r;
    const UCPixelLayout& s = m_job.src;
    const UCPixelLayout& d = m_job.dst;
    if (s.bytesPerSample != 1 || d.bytesPerSample != 1)
        return UC_ERR_UNSUPPORTED;
    if ((s.channels == 1) != (d.channels == 1))
        return UC_ERR_FORMATMISMATCH;
    int lines = 0;
    r = RingBandLines(m_ring, m_width, &lines);
    if (r != UC_OK)
        return r;

    const int k = m_k;
    const int taps = 2 * k + 1;
    const int wide = m_width + 2 * k;
    const int planes = s.channels == 1 ? 1 : 3;
    auto load = [this](const uint8_t* line, uint8_t* row) { LoadRow(line, row); };
    for (int y = 0; y < lines; ++y) {
        r = m_ring.Advance(*m_src, load);
        if (r != UC_OK)
            return r;
        // The vertical pass covers the padding too, because the horizontal window reaches k
        // columns past both image edges.
        UCKernelColumnSums(m_weights, taps, m_ring.Rows(), wide, planes, m_colsum);
        uint8_t* out = d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride;
        for (int x = 0; x < m_width; ++x) {
            uint8_t* px = out + static_cast<ptrdiff_t>(x) * d.pixelStride;
            if (planes == 1) {
                // Output column x lies at x + k in the padded row, so its window of 2k + 1 sums
                // starts at x.
                const int64_t sum = UCKernelRowSum(m_weights, taps, m_colsum[0] + x);
                px[0] = static_cast<uint8_t>(sum / m_norm);
            } else {
                int64_t v[3];
                for (int c = 0; c < 3; ++c) {
                    const int64_t sum = UCKernelRowSum(m_weights, taps, m_colsum[c] + x);
                    // Doubling before the division keeps the half that decides the rounding: sum 7
                    // over norm 4 gives (3 + 1) >> 1 = 2, where the gray branch gives 1.
                    v[c] = (2 * sum / m_norm + 1) >> 1;
                }
                px[d.offR] = static_cast<uint8_t>(v[0]);
                px[d.offG] = static_cast<uint8_t>(v[1]);
                px[d.offB] = static_cast<uint8_t>(v[2]);
            }
        }
        m_ring.Rotate();
        if (CountRow() != UC_OK)
            return UC_ERR_PROGRESSCANCEL;
    }
    return UC_OK;
}

UCResult UCF_SGAUSS::EndFilter()
{
    // ReleaseRing also frees UC_SLOT_TABLES, where the weights and column sums live, so those
    // pointers are cleared with it.
    ReleaseRing(m_ring);
    m_weights = nullptr;
    for (int32_t*& col : m_colsum)
        col = nullptr;
    return UC_OK;
}

UCFilter* CreateFilter_UCF_SGAUSS(UtilFilter* driver)
{
    return new (std::nothrow) UCF_SGAUSS(driver);
}
