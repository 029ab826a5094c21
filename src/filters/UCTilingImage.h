// Tiles one image over another in place through a blend table.
#pragma once

#include "filters/UCFilterMerge.h"
#include "filters/UtilFilter.h"

class UCTilingImage
{
  public:
    UCTilingImage(int amount, int mode);
    virtual ~UCTilingImage();

    // Blends the tile, repeated in both directions, over the destination (destination sample
    // as base, tile sample as blend). 2105 without a blend table, 2006 without tile or
    // destination pixels or for the solid-colour mode, 2102 for 16-bit or unknown formats and
    // for the masked or flagged forms this engine does not offer, 2113 when the formats differ.
    UCResult Tile(const UCImageDesc* tile, UCImageDesc* dst, const UCImageDesc* mask, int flag,
                  int reserved1, int reserved2);

  private:
    UCFilterMerge m_merge;
};
