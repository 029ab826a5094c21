// The off-screen 24-bit drawing surface: a DIB header, the surface's drawing target and its
// bottom-up pixels. Copied by value into the OnSurface helpers; its owner creates and destroys it.
#pragma once

#include <cstdint>

#include "common/DibImage.h"
#include "platform/DrawTarget.h"
#include "platform/Types.h"

struct DibSurface {
    BITMAPINFOHEADER header;
    DrawTarget* dc = nullptr;  // the memory target drawing on `pixels` (owns them)
    uint8_t* pixels = nullptr; // rows bottom-up, GetDibStride(width * bits) bytes each
};

// Makes the surface (pixels zero, i.e. black); 0, or ERR_NOMEMORY with the surface left empty.
// Only 24 bits per pixel are offered; other depths give ERR_UNSUPPORTED.
int CreateDibSurface(DibSurface* surface, SIZE size, int bitsPerPixel);
// Releases the target and the pixels and clears the record; nothing for an empty surface.
void DestroyDibSurface(DibSurface* surface);
// 40, width, height (positive: bottom-up), 1, bits, 0, row size x height, zeros.
void FillBitmapInfoHeader(BITMAPINFOHEADER* header, SIZE size, int bitsPerPixel);

// The surface's pixels as a view (top-down coordinates over bottom-up memory).
PixelView SurfacePixelView(const DibSurface& surface);
// The picture's pixels as a view; an empty view for a picture without pixels.
PixelView DibPixelView(const DibImage& image);
