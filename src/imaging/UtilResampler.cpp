// Row-by-row scaling: nearest neighbour through tables, or the banded filter scaler.
#include "imaging/UtilResampler.h"

#include "common/Result.h"
#include "imaging/RowScaling.h"

#include <new>

// Scales a picture fed in by rows: Init fixes both sizes and the path, and PushRows does the work.
// The nearest path looks up a source index for each output column and row and emits lines as their
// source row passes. The filter path gathers packed rows in m_pending and hands them to m_scaler
// in bands. m_srcDone and m_dstDone carry the position from call to call, so rows must arrive in
// order after Init, and another Init starts a new picture.
int UtilResampler::Init(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                         int method)
{
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) {
        return ERR_FAILED;
    }
    if (method < UtilBandScaler::Nearest || method > UtilBandScaler::CubicBox) {
        return ERR_FAILED;
    }
    m_srcW = srcWidth;
    m_srcH = srcHeight;
    m_dstW = dstWidth;
    m_dstH = dstHeight;
    m_srcDone = 0;
    m_dstDone = 0;
    m_pending.clear();
    m_filter = method != UtilBandScaler::Nearest;
    try {
        m_columns.clear();
        m_rows.clear();
        m_line.clear();
        if (m_filter) {
            UtilBandScalerParams p;
            p.srcWidth = srcWidth;
            p.srcHeight = srcHeight;
            p.dstWidth = dstWidth;
            p.dstHeight = dstHeight;
            p.bitsPerPixel = 24;
            const int r = m_scaler.Init(p, method);
            if (r == UtilBandScaler::NoMemory) {
                return ERR_NOMEMORY;
            }
            if (r != UtilBandScaler::Ok) {
                return ERR_FAILED;
            }
        } else {
            m_columns.resize(size_t(dstWidth));
            FillColumnTable(m_columns.data(), dstWidth, srcWidth);
            m_rows.resize(size_t(dstHeight));
            FillColumnTable(m_rows.data(), dstHeight, srcHeight);
            m_line.resize(size_t(dstWidth) * 3);
        }
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    return ERR_OK;
}

int UtilResampler::PushRows(const uint8_t* rows, int32_t count, int32_t rowBytes,
                             const RowSink& sink)
{
    // m_srcW stays 0 until Init has accepted a size, so an earlier push ends here. Comparing count
    // with the rows still missing avoids a sum that could overflow.
    if (m_srcW < 1 || count < 0 || count > m_srcH - m_srcDone || rowBytes < m_srcW * 3) {
        return ERR_FAILED;
    }
    if (count == 0) {
        return ERR_OK;
    }
    if (!m_filter) {
        for (int32_t k = 0; k < count; ++k) {
            // The table holds row numbers of the whole picture, so k is offset by the rows of
            // earlier calls. With a row table of 0, 0, 1, 1, source row 0 yields output rows 0 and
            // 1; a source row absent from the table yields none.
            const int32_t srcRow = m_srcDone + k;
            const uint8_t* src = rows + size_t(k) * size_t(rowBytes);
            // Output rows map to source rows in rising order, so each output row is met once.
            while (m_dstDone < m_dstH && m_rows[size_t(m_dstDone)] == srcRow) {
                CopyPixelsByIndex(m_line.data(), src, m_columns.data(), m_dstW);
                sink(m_dstDone, m_line.data());
                ++m_dstDone;
            }
        }
        m_srcDone += count;
        return ERR_OK;
    }
    // The banded scaler needs enough rows per band to bridge its kernel, so rows are gathered
    // into bands of at least kBandRows (or the rest of the picture).
    const size_t srcRowBytes = size_t(m_srcW) * 3;
    try {
        for (int32_t k = 0; k < count; ++k) {
            const uint8_t* row = rows + size_t(k) * size_t(rowBytes);
            // Drops the padding between rows: at width 5 and rowBytes 16, 15 bytes are kept, which
            // is why the band's stride is srcRowBytes.
            m_pending.insert(m_pending.end(), row, row + srcRowBytes);
        }
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    m_srcDone += count;
    const int32_t pendingRows = int32_t(m_pending.size() / srcRowBytes);
    // The last source row releases whatever is pending, however little. Forty rows pushed ten at a
    // time go out as two bands of 20, after the second and fourth push.
    if (pendingRows < kBandRows && m_srcDone < m_srcH) {
        return ERR_OK;
    }
    UtilScaleBand src;
    src.pixels = m_pending.data();
    src.width = m_srcW;
    src.lines = pendingRows;
    src.rowBytes = int32_t(srcRowBytes);
    src.bitsPerPixel = 24;
    UtilScaleBand dst;
    const int r = m_scaler.ScaleBand(src, &dst);
    // The band counts as consumed even when scaling fails, as m_srcDone already includes it.
    m_pending.clear();
    if (r != UtilBandScaler::Ok) {
        return r == UtilBandScaler::NoMemory ? ERR_NOMEMORY : ERR_FAILED;
    }
    for (int32_t i = 0; i < dst.lines; ++i) {
        sink(m_dstDone, dst.pixels + size_t(i) * size_t(dst.rowBytes));
        ++m_dstDone;
    }
    return ERR_OK;
}
