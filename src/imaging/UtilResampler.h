// Scales a picture that arrives row by row to a new size, either through the banded filter
// scaler (bilinear or cubic) or by nearest neighbour with its own row and column tables, and
// hands each finished output row to the caller as soon as it is complete.
#pragma once

#include "imaging/UtilBandScaler.h"

#include <cstdint>
#include <functional>
#include <vector>

class UtilResampler
{
  public:
    // Receives output row `row` (packed, 3 bytes per pixel, width = output width).
    using RowSink = std::function<void(int32_t row, const uint8_t* pixels)>;

    // Method is one of UtilBandScaler::Method; Nearest uses the tables, the others the banded
    // scaler (which
    // hands rows on in bands, so output rows may follow some source rows later). Returns 0, ERR_NOMEMORY or ERR_FAILED for sizes below 1 or an unknown method.
    int Init(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, int method);

    // Feeds the next `count` source rows (packed 24-bit, top-down, `rowBytes` apart). Rows
    // past the source height are refused with ERR_FAILED.
    int PushRows(const uint8_t* rows, int32_t count, int32_t rowBytes, const RowSink& sink);

    bool UsesFilter() const { return m_filter; }
    int32_t RowsDone() const { return m_dstDone; }

  private:
    int32_t m_srcW = 0, m_srcH = 0, m_dstW = 0, m_dstH = 0;
    bool m_filter = false;
    int32_t m_srcDone = 0;
    int32_t m_dstDone = 0;
    std::vector<int32_t> m_columns;
    std::vector<int32_t> m_rows;
    std::vector<uint8_t> m_line;
    std::vector<uint8_t> m_pending; // source rows not yet handed to the banded scaler
    static constexpr int32_t kBandRows = 16;
    UtilBandScaler m_scaler;
};
