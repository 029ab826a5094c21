// Camera noise reduction: splits each pixel into luma and two colour differences, smooths the
// differences strongly (mean, or median across colour edges) and the luma mildly along edges.
#pragma once

#include "filters/UCFilter.h"

#include <cstdint>

// Parameter block, handed to the driver with size 8.
struct UCDscnrParams {
    int32_t level = 1;    // 1, 2 or 3
    int32_t reserved = 0; // not read
};

class UCF_DSCNR : public UCFilter
{
  public:
    explicit UCF_DSCNR(UtilFilter* driver);
    UCF_DSCNR();

    // Half-size of the window of a level (1, 3, 4), -1 for another level.
    static int HalfSize(int level);
    // The level the application picks for a photo by its longer side.
    static int LevelForSize(int width, int lines);
    // Lines narrower than this have no inner pixels.
    static constexpr int kMinWidth = 9;

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult BeginFilter() override;
    UCResult PrepareFilter() override;
    UCResult FilterBand() override;
    UCResult EndFilter() override;

  private:
    void LoadRow(const uint8_t* line, uint8_t* ringRow) const;
    void CoreRow(uint8_t* out) const;

    UCRowRing m_ring;
    UCPixelLayout m_srcLayout;
    int m_level = 1;
    int m_k = 1;
    int m_width = 0;
    int32_t* m_luma = nullptr; // three tables of 256: i x 38, i x 76, i x 14
    int32_t* m_colSum = nullptr;
};
