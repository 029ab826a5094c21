// The in-memory picture of the print road (see MemoryPicture.h).
#include "imaging/MemoryPicture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "common/Result.h"

MemoryPicture::MemoryPicture() : UtilImageFile("", IMAGE_MODE_WRITE) {}

void MemoryPicture::Free::operator()(uint8_t* p) const
{
    if (mapped != 0)
        munmap(p, mapped);
    else
        std::free(p);
}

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
    const size_t bytes = BytesFor(width, height);
    if (bytes == 0)
        return ERR_BADFILE;
    // Large pictures sit on huge pages where the system offers them: the quarter turn writes
    // every picture row in each pass, and small pages would fault and miss the TLB per row.
    // They are mapped for themselves and handed back to the system when they go: over a long
    // print they come and go by the hundred on many threads, and kept in the allocator's pools
    // they would build up.
    constexpr size_t kHuge = size_t(2) << 20, kPage = size_t(4) << 10;
    if (bytes >= kHuge) {
        // Huge pages up to the last whole one; the rest on small pages, so a picture holds
        // no more than its own bytes (a rounded-up last huge page would add up to two
        // megabytes to every picture a print keeps in flight).
        const size_t rounded = (bytes + kPage - 1) / kPage * kPage;
        void* base = mmap(nullptr, rounded + kHuge, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return ERR_NOMEMORY;
        // The picture starts on a huge-page boundary; the mapping around it goes.
        const uintptr_t start = reinterpret_cast<uintptr_t>(base);
        const uintptr_t aligned = (start + kHuge - 1) & ~uintptr_t(kHuge - 1);
        if (aligned > start)
            munmap(base, aligned - start);
        if (start + kHuge > aligned)
            munmap(reinterpret_cast<void*>(aligned + rounded), start + kHuge - aligned);
        auto* pixels = reinterpret_cast<uint8_t*>(aligned);
        madvise(pixels, bytes / kHuge * kHuge, MADV_HUGEPAGE);
        pixels_ = std::shared_ptr<uint8_t>(pixels, Free{rounded});
    } else {
        auto* bytesAt = static_cast<uint8_t*>(std::malloc(bytes));
        if (bytesAt != nullptr)
            pixels_ = std::shared_ptr<uint8_t>(bytesAt, Free{});
    }
    if (!pixels_)
        return ERR_NOMEMORY;
    width_ = width;
    height_ = height;
    return 0;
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
