// The in-memory picture of the print road (see MemoryPicture.h).
#include "imaging/MemoryPicture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/PictureMemory.h"
#include "common/Result.h"

MemoryPicture::MemoryPicture() : UtilImageFile("", IMAGE_MODE_WRITE) {}

size_t MemoryPicture::BytesFor(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return 0;
    return size_t(width) * size_t(height) * 3;
}

int MemoryPicture::Allocate(int32_t width, int32_t height)
{
    pixels_.reset();
    width_ = height_ = 0;
    released_ = 0;
    const size_t bytes = BytesFor(width, height);
    if (bytes == 0)
        return ERR_BADFILE;
    // Large pictures sit on huge pages where the system offers them: the quarter turn writes
    // every picture row in each pass, and small pages would fault and miss the TLB per row. They
    // come from the print's picture memory, which hands them back to the system when they go, or
    // keeps them for the print's next pictures while it runs.
    pixels_ = picturememory::Take(bytes);
    if (!pixels_)
        return ERR_NOMEMORY;
    width_ = width;
    height_ = height;
    return 0;
}

void MemoryPicture::ReleaseRowsAbove(int32_t row)
{
    const size_t bytes = BytesFor(width_, height_);
    if (!pixels_ || bytes < picturememory::kMappedFrom || row <= 0)
        return;
    // Whole huge pages only: a part of one would split it, and the rest of it is read soon.
    constexpr size_t kHuge = size_t(2) << 20;
    const size_t upTo = std::min(size_t(row), size_t(height_)) * size_t(width_) * 3 / kHuge * kHuge;
    if (upTo <= released_)
        return;
    picturememory::Release(pixels_.get() + released_, upTo - released_);
    released_ = upTo;
}

int MemoryPicture::GetInfo(ImageInfo* info)
{
    if (!pixels_)
        return ERR_READ;
    *info = ImageInfo{IMAGE_TYPE_BMP, width_, height_, 0, 0, 0};
    return 0;
}

int MemoryPicture::BeginRead()
{
    return pixels_ ? 0 : ERR_READ;
}

int MemoryPicture::ReadLines(uint8_t* rgb, uint8_t* mask, int32_t first, int32_t count)
{
    if (!pixels_ || first < 0 || count <= 0 || first > height_ - count)
        return ERR_READ;
    const size_t row = size_t(width_) * 3;
    std::memcpy(rgb, Row(first), row * size_t(count));
    if (colorCorrection_)
        for (int32_t j = 0; j < count; ++j)
            ConvertRgbRow(&colorSetup_, rgb + row * size_t(j), rgb + row * size_t(j), width_);
    if (mask != nullptr)
        std::memset(mask, 255, size_t(width_) * size_t(count));
    return 0;
}

int MemoryPicture::EndRead()
{
    return 0;
}

int MemoryPicture::BeginWrite(const ImageInfo* info)
{
    if (info == nullptr || info->hasMask)
        return ERR_UNSUPPORTED;
    return Allocate(info->width, info->height);
}

int MemoryPicture::WriteLines(const uint8_t* rgb, const uint8_t*, int32_t first, int32_t count)
{
    if (!pixels_ || first < 0 || count <= 0 || first > height_ - count)
        return ERR_WRITE;
    std::memcpy(Row(first), rgb, size_t(width_) * 3 * size_t(count));
    return 0;
}

int MemoryPicture::EndWrite()
{
    return 0;
}
