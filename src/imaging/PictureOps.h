// Whole-picture helpers beside the image files: a bilinear resampler of 24-bit pictures and the
// red/blue exchange and vertical flip of a block of packed rows.
#pragma once

#include "common/DibImage.h"

#include <cstddef>
#include <cstdint>

// Resamples `source` into a new picture of width x height with bilinear weights in 8 fraction
// bits. 0, or ERR_NOMEMORY (nothing allocated).
int ResampleDibBilinear(DibImage* out, const DibImage* source, int32_t width, int32_t height);

// Exchanges the first and third byte of every pixel of `rowsCount` rows of `width` 3-byte pixels
// whose rows are `stride` bytes apart.
void SwapRedBlueRows(uint8_t* rows, int32_t width, int32_t rowsCount, size_t stride);

// Turns a block of `rowsCount` rows of `stride` bytes upside down.
void FlipRows(uint8_t* rows, int32_t rowsCount, size_t stride);
