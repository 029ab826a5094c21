// Nearest-neighbour scaling of packed pixel rows through column index tables, and the strip
// height rule of the rotation into temporary files.
#pragma once

#include <cstddef>
#include <cstdint>

// A packed picture: top-down rows of 3 bytes per pixel (unpadded), mask rows or null.
struct PackedImage {
    uint8_t* rgb = nullptr;
    uint8_t* mask = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// Column table entry i = i x sourceWidth / outputWidth, computed without overflow.
void FillColumnTable(int32_t* table, int32_t outputWidth, int32_t sourceWidth);

// Output pixel i = source pixel table[i], bytes in the same order.
void CopyPixelsByIndex(uint8_t* out, const uint8_t* source, const int32_t* table, int count);
// The same with the first and third bytes exchanged (RGB to BGR).
void CopyPixelsByIndexSwapped(uint8_t* out, const uint8_t* source, const int32_t* table, int count);
// Output byte i = source byte table[i].
void CopyMaskByIndex(uint8_t* out, const uint8_t* source, const int32_t* table, int count);

// Scales `source` into `output` (its own size). Returns 0 or ERR_NOMEMORY.
int ScaleImageNearest(PackedImage* output, const PackedImage* source);

// Rows of `width` 24-bit pixels that fit a memory budget (0: 52,428,800 bytes); at least 1.
int GetLinesPerStrip(size_t budget, int32_t width);
