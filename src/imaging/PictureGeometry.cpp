// Picture geometries: the camera's orientation as a mirror and a turn, and pictures made in a
// geometry from their stored pixels.
#include "imaging/PictureGeometry.h"

#include "common/Memory.h"
#include "common/Result.h"
#include "imaging/UtilImageFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Each pair means mirror first, then turn, and ArrangePixels depends on that order. Orientation 5
// is a mirror plus 270 degrees, which together swap rows and columns. Entry 0 equals entry 1, so
// an unknown orientation leaves the picture as stored.
PictureGeometry CameraGeometry(int orientation)
{
    // Orientation value -> {mirror, clockwise turn}: the stored rows mirrored, then turned.
    static constexpr PictureGeometry kGeometry[9] = {{false, 0},   {false, 0},  {true, 0},
                                                     {false, 180}, {true, 180}, {true, 270},
                                                     {false, 90},  {true, 90},  {false, 270}};
    // ValidOrientation keeps the index inside the nine entries: 9 or -1 becomes 0.
    return kGeometry[ValidOrientation(orientation)];
}

int ValidOrientation(int orientation)
{
    return orientation >= 1 && orientation <= 8 ? orientation : 0;
}

// The mirror flag can stay as it is because the turn comes after it, so a further turn only adds
// to the angle.
PictureGeometry TurnedFurther(PictureGeometry geometry, int turn)
{
    // The remainder of a negative sum is negative in C++, hence the added 360: 0 and -90 give 270,
    // while 270 and 180 give 90.
    geometry.turn = (((geometry.turn + turn) % 360) + 360) % 360;
    return geometry;
}

// Works in place and leaves any padding between the row's pixels and `stride` untouched. The
// middle pixel of an odd width stays put, and widths of 0 or 1 change nothing.
void MirrorPixelRows(uint8_t* rows, int32_t width, int32_t count, size_t stride, int bytesPerPixel)
{
    const size_t b = size_t(bytesPerPixel);
    for (int32_t y = 0; y < count; ++y) {
        uint8_t* row = rows + size_t(y) * stride;
        for (int32_t i = 0, j = width - 1; i < j; ++i, --j)
            std::swap_ranges(row + size_t(i) * b, row + size_t(i + 1) * b, row + size_t(j) * b);
    }
}

// Both buffers hold rows without padding and must not overlap, since pixels are copied straight
// from one to the other. `width` and `height` are the stored sides; the output has them exchanged
// when the geometry is across.
void ArrangePixels(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height,
                   int bytesPerPixel, PictureGeometry geometry)
{
    const size_t b = size_t(bytesPerPixel), w = size_t(width), h = size_t(height);
    const size_t ow = geometry.Across() ? h : w, oh = geometry.Across() ? w : h;
    // The loop runs over output pixels and looks up the source of each one, so every output pixel
    // is written exactly once.
    for (size_t y = 0; y < oh; ++y) {
        uint8_t* out = dst + y * ow * b;
        for (size_t x = 0; x < ow; ++x, out += b) {
            // The pixel of the mirrored picture that the turn brings here, then its stored one.
            size_t mx = x, my = y;
            switch (geometry.turn) {
            case 90:
                // With 3x2 stored pixels the output is 2 wide and 3 high: output (0, 0) takes
                // column 0 of row 1, so the bottom left corner moves to the top left.
                mx = y, my = h - 1 - x;
                break;
            case 180:
                mx = w - 1 - x, my = h - 1 - y;
                break;
            case 270:
                mx = w - 1 - y, my = x;
                break;
            default:
                break;
            }
            // The mirror is undone last because it was applied before the turn. For orientation 5
            // and w = 3, output (1, 0) gives mx = 2, my = 1 and then sx = 0: column and row are
            // exchanged.
            const size_t sx = geometry.mirror ? w - 1 - mx : mx;
            std::memcpy(out, src + (my * w + sx) * b, b);
        }
    }
}

// `dst` is overwritten without freeing what it held, and it must not be the same object as `src`.
// The source pixels are read as 24-bit rows, and the result is a separate bottom-up picture that
// the caller frees.
int MakePictureInGeometry(DibImage* dst, const DibImage& src, PictureGeometry geometry)
{
    *dst = DibImage{};
    // ArrangePixels would treat any other angle as no turn, so such values are refused here.
    if (geometry.turn % 90 != 0 || geometry.turn < 0 || geometry.turn >= 360)
        return ERR_UNSUPPORTED;
    const int32_t w = src.header.biWidth, h = std::abs(src.header.biHeight);
    if (src.pixels == nullptr || w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide)
        return ERR_UNSUPPORTED;
    const bool across = geometry.Across();
    const int32_t ow = across ? h : w, oh = across ? w : h;
    // Pixel rows carry DIB padding, but mask rows are exactly one byte per pixel, so only the
    // pixels need a stride.
    const size_t inStride = GetDibStride(size_t(w) * 24), outStride = GetDibStride(size_t(ow) * 24);
    const bool topDown = src.header.biHeight < 0;
    // Packed top-down rows, arranged, and unpacked bottom-up.
    std::vector<uint8_t> packed, arranged, mask, arrangedMask;
    try {
        packed.resize(size_t(w) * h * 3);
        arranged.resize(size_t(w) * h * 3);
        if (src.mask) {
            mask.resize(size_t(w) * h);
            arrangedMask.resize(size_t(w) * h);
        }
        for (int32_t y = 0; y < h; ++y) {
            // Row 0 of the packed copy is always the top of the picture, whichever way the source
            // is stored.
            const int32_t from = topDown ? y : h - 1 - y;
            std::memcpy(&packed[size_t(y) * w * 3], src.pixels + size_t(from) * inStride,
                        size_t(w) * 3);
            if (src.mask)
                std::memcpy(&mask[size_t(y) * w], src.mask + size_t(from) * w, size_t(w));
        }
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    ArrangePixels(arranged.data(), packed.data(), w, h, 3, geometry);
    if (src.mask)
        ArrangePixels(arrangedMask.data(), mask.data(), w, h, 1, geometry);
    dst->pixels = static_cast<uint8_t*>(AllocZeroMemory(outStride * oh));
    if (dst->pixels == nullptr)
        return ERR_NOMEMORY;
    FillBmpInfoHeader(&dst->header, ow, oh, 24);
    for (int32_t y = 0; y < oh; ++y)
        std::memcpy(dst->pixels + size_t(oh - 1 - y) * outStride, &arranged[size_t(y) * ow * 3],
                    size_t(ow) * 3);
    if (src.mask) {
        dst->mask = static_cast<uint8_t*>(AllocMemory(size_t(ow) * oh));
        if (dst->mask == nullptr) {
            // The pixel block is already allocated at this point, so it is released and `dst` goes
            // back empty.
            FreeDibImage(dst);
            *dst = DibImage{};
            return ERR_NOMEMORY;
        }
        for (int32_t y = 0; y < oh; ++y)
            std::memcpy(dst->mask + size_t(oh - 1 - y) * ow, &arrangedMask[size_t(y) * ow],
                        size_t(ow));
    }
    return 0;
}

// On failure `picture` is unchanged and still belongs to the caller. The old buffers are freed
// only once the new picture is complete, and `picture` then takes over the new ones.
int MakePictureUpright(DibImage* picture, int orientation)
{
    const PictureGeometry geometry = CameraGeometry(orientation);
    if (geometry.Plain() || picture->pixels == nullptr)
        return 0;
    DibImage upright;
    const int rc = MakePictureInGeometry(&upright, *picture, geometry);
    if (rc != 0)
        return rc;
    FreeDibImage(picture);
    *picture = upright;
    return 0;
}

// The box is given and returned in upright sides, while the reader works in stored sides. For
// orientation 6 a box of 600x800 reaches the reader as 800x600.
int ReadScaledUpright(UtilImageFile* file, int orientation, DibImage* image, int32_t* boxWidth,
                      int32_t* boxHeight)
{
    const PictureGeometry geometry = CameraGeometry(orientation);
    SidesInGeometry(geometry, boxWidth, boxHeight);
    int rc = file->ReadScaled(image, boxWidth, boxHeight);
    if (rc == 0 && (rc = MakePictureUpright(image, orientation)) != 0) {
        file->FreeDib(image);
        *image = DibImage{};
    }
    // Runs after a failure too, so the caller's sides never stay exchanged.
    SidesInGeometry(geometry, boxWidth, boxHeight);
    return rc;
}

// Follows the same scheme as ReadScaledUpright, with an optional box. If the turn fails, the
// loaded image is freed and cleared, so no sideways picture is returned.
int LoadImageDibUpright(const char* path, int orientation, DibImage* image, SIZE* box)
{
    const PictureGeometry geometry = CameraGeometry(orientation);
    if (box)
        SidesInGeometry(geometry, &box->cx, &box->cy);
    int rc = LoadImageDib(path, image, box);
    if (rc == 0 && (rc = MakePictureUpright(image, orientation)) != 0) {
        FreeDibImage(image);
        *image = DibImage{};
    }
    if (box)
        SidesInGeometry(geometry, &box->cx, &box->cy);
    return rc;
}
