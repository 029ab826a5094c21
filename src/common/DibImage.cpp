// The in-memory picture's header fill and release.
#include "common/DibImage.h"

#include "common/Memory.h"

// Fills the header of an uncompressed picture and releases a picture's buffers. A negative width
// or height is stored unchanged but counts as 0 in the image size.
void FillBmpInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int bitsPerPixel)
{
    *header = BITMAPINFOHEADER{};
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = uint16_t(bitsPerPixel);
    header->biCompression = 0;
    const size_t w = width > 0 ? size_t(width) : 0, h = height > 0 ? size_t(height) : 0;
    // At 24 bits, 5 pixels need 120 bits, padded to 16 bytes per row.
    header->biSizeImage = uint32_t(GetDibStride(w * size_t(bitsPerPixel)) * h);
}

void FreeDibImage(DibImage* image)
{
    if (!image) {
        return;
    }
    FreeMemory(image->pixels);
    FreeMemory(image->mask);
    image->pixels = nullptr;
    image->mask = nullptr;
}
