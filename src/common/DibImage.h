// The in-memory picture shared by image files, drawing helpers and layout objects: 24-bit BGR
// pixels in rows bottom-up, each row padded to 4 bytes, with an optional unpadded mask.
#pragma once

#include <cstddef>
#include <cstdint>

struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0; // positive: rows bottom-up
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

struct DibImage {
    uint8_t* pixels = nullptr; // BGR, bottom-up, rows padded to GetDibStride(width * 24)
    uint8_t* mask = nullptr;   // one byte per pixel (255 opaque), bottom-up, unpadded, or null
    BITMAPINFOHEADER header;
};

// Bytes per row of a DIB whose rows hold `bitsPerRow` bits, padded to a multiple of 4.
constexpr size_t GetDibStride(size_t bitsPerRow) { return (bitsPerRow + 31) / 32 * 4; }

// Fills a header for a bottom-up picture of the given size and depth (image size included).
void FillBmpInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int bitsPerPixel);

// Releases both buffers (memory wrappers) and clears the pointers; safe on an empty picture.
void FreeDibImage(DibImage* image);
