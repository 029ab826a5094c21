// The off-screen 24-bit drawing surface and the DIB header helper.
#include "common/DibSurface.h"

#include <memory>

#include "common/Result.h"
#include "platform/DrawSurface.h"

// Creates and destroys off-screen 24-bit surfaces and describes surface or picture pixels as a
// PixelView. The DrawTarget made in CreateDibSurface owns the pixel memory and the surface only
// points into it, so views of a surface must not be used after DestroyDibSurface. Pictures and
// surfaces without usable pixels give an empty view.
void FillBitmapInfoHeader(BITMAPINFOHEADER* header, SIZE size, int bitsPerPixel)
{
    if (header == nullptr)
        return;
    *header = BITMAPINFOHEADER();
    header->biSize = 40;
    header->biWidth = size.cx;
    header->biHeight = size.cy;
    header->biPlanes = 1;
    header->biBitCount = static_cast<uint16_t>(bitsPerPixel);
    header->biCompression = 0;
    const size_t width = size.cx > 0 ? static_cast<size_t>(size.cx) : 0;
    const size_t height = size.cy > 0 ? static_cast<size_t>(size.cy) : 0;
    const size_t bits = bitsPerPixel > 0 ? static_cast<size_t>(bitsPerPixel) : 0;
    const size_t bytes = GetDibStride(width * bits) * height;
    // A size that does not fit 32 bits is stored as 0 instead of being cut to its low bits.
    header->biSizeImage = bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

int CreateDibSurface(DibSurface* surface, SIZE size, int bitsPerPixel)
{
    if (surface == nullptr)
        return ERR_FAILED;
    *surface = DibSurface();
    // The record was cleared just before, so each failure below leaves it empty. That reset
    // deletes nothing: a surface still holding a target must go through DestroyDibSurface first.
    if (bitsPerPixel != 24)
        return ERR_UNSUPPORTED;
    uint8_t* pixels = nullptr;
    std::unique_ptr<DrawTarget> target = CreateMemorySurface(size.cx, size.cy, &pixels);
    if (!target)
        return ERR_NOMEMORY;
    FillBitmapInfoHeader(&surface->header, size, bitsPerPixel);
    // Ownership passes from the unique_ptr to the raw pointer, and DestroyDibSurface has to delete
    // it.
    surface->dc = target.release();
    surface->pixels = pixels;
    return ERR_OK;
}

void DestroyDibSurface(DibSurface* surface)
{
    if (surface == nullptr)
        return;
    delete surface->dc; // the memory target owns the pixels
    *surface = DibSurface();
}

PixelView SurfacePixelView(const DibSurface& surface)
{
    PixelView view;
    if (surface.pixels == nullptr || surface.header.biWidth <= 0 || surface.header.biHeight == 0)
        return view;
    view.pixels = surface.pixels;
    view.width = surface.header.biWidth;
    // The sign of the height gives the row order: -480 means 480 rows stored top-down, so bottomUp
    // is false.
    view.height = surface.header.biHeight > 0 ? surface.header.biHeight : -surface.header.biHeight;
    view.stride = GetDibStride(static_cast<size_t>(view.width) * 24);
    view.bottomUp = surface.header.biHeight > 0;
    return view;
}

PixelView DibPixelView(const DibImage& image)
{
    PixelView view;
    const BITMAPINFOHEADER& h = image.header;
    // Other depths are refused because the stride below is worked out for 24 bits per pixel.
    if (image.pixels == nullptr || h.biWidth <= 0 || h.biHeight == 0 || h.biBitCount != 24)
        return view;
    view.pixels = image.pixels;
    view.width = h.biWidth;
    view.height = h.biHeight > 0 ? h.biHeight : -h.biHeight;
    view.stride = GetDibStride(static_cast<size_t>(view.width) * 24);
    view.bottomUp = h.biHeight > 0;
    return view;
}
