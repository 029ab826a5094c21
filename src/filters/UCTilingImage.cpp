// Tiling: destination line i takes tile line i modulo the tile's lines, each row merged
// through the blend table.
#include "filters/UCTilingImage.h"

#include "filters/UCFilter.h"

UCTilingImage::UCTilingImage(int amount, int mode) : m_merge(mode, amount, nullptr) {}

UCTilingImage::~UCTilingImage() = default;

UCResult UCTilingImage::Tile(const UCImageDesc* tile, UCImageDesc* dst, const UCImageDesc* mask,
                             int flag, int, int)
{
    if (!m_merge.Table())
        return UC_ERR_ALLOC;
    if (!tile || !dst || !tile->pixels || !dst->pixels)
        return UC_ERR_BADARG;
    // The colour products of the solid-colour mode are no blend table.
    if (m_merge.Mode() == UCFilterMerge::kSolidColour)
        return UC_ERR_BADARG;
    UCPixelLayout t, d;
    if (UCGetPixelLayout(tile, &t) != UC_OK || UCGetPixelLayout(dst, &d) != UC_OK)
        return UC_ERR_UNSUPPORTED;
    if (t.bytesPerSample != 1 || d.bytesPerSample != 1)
        return UC_ERR_UNSUPPORTED;
    // A masked or flagged tiling is not offered; saying so beats reporting success.
    if (flag || mask)
        return UC_ERR_UNSUPPORTED;
    if (t.format != d.format)
        return UC_ERR_FORMATMISMATCH;
    if (t.width < 1 || t.lines < 1)
        return UC_ERR_BADARG;
    for (int y = 0; y < d.lines; ++y) {
        const uint8_t* trow = t.pixels + static_cast<ptrdiff_t>(y % t.lines) * t.rowStride;
        uint8_t* drow = d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride;
        m_merge.MergeLineTiled(trow, drow, nullptr, t.width, d.width, d.pixelStride, d.offR, d.offG,
                               d.offB);
    }
    return UC_OK;
}
