// The thumbnail cache files: their names, writing a photo's thumbnail into one, and clearing
// the cache folder.
#include "photos/ThumbnailCache.h"

#include "common/FolderWalk.h"
#include "common/Memory.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "common/UtilFile.h"
#include "imaging/MemoryPicture.h"
#include "imaging/PictureGeometry.h"
#include "imaging/UtilImageFile.h"
#include "imaging/UtilImageFileJpeg.h"
#include "photos/PhotoList.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

ThumbnailCache DefaultThumbnailCache()
{
    ThumbnailCache cache;
    cache.folder = GetThumbnailTempsFolder();
    return cache;
}

int MakeThumbnailCacheName(ThumbnailCache* cache, char* pathOut)
{
    // The per-user folder may have gone while the program runs; a link or a stranger's
    // folder in its place is never written into.
    if (!EnsureWorkFolderIfOwn(cache->folder)) {
        return ERR_CREATE;
    }
    for (int n = cache->counter;; ++n) {
        if (n > kThumbnailCacheLimit) {
            return ERR_CREATE;
        }
        char path[512];
        const int len = std::snprintf(path, sizeof path, "%stemp%06d.v%d.jpg",
                                      cache->folder.c_str(), n, kThumbnailCacheVersion);
        if (len < 0 || size_t(len) >= sizeof path) {
            return ERR_CREATE;
        }
        UtilFile file(path);
        if (file.Open(true, CREATE_NEW) == 0) {
            file.Close();
            cache->counter = n + 1;
            std::memcpy(pathOut, path, size_t(len) + 1);
            return 0;
        }
        // Only a taken name is a reason to try the next number; a missing or read-only
        // folder would fail the same way for every number.
        if (!CheckFileExists(path)) {
            cache->counter = n;
            return ERR_CREATE;
        }
    }
}

namespace
{

// Bottom-up BGR rows padded to 4 bytes, turned in place into packed top-down RGB.
int DibToTopDownRgb(DibImage* image)
{
    const int32_t w = image->header.biWidth;
    const int32_t h = image->header.biHeight < 0 ? -image->header.biHeight : image->header.biHeight;
    const size_t stride = GetDibStride(size_t(w) * 24);
    const size_t packed = size_t(w) * 3;
    if (image->header.biHeight > 0) {
        std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[stride ? stride : 1]);
        if (!row) {
            return ERR_NOMEMORY;
        }
        for (int32_t i = 0; i < h / 2; ++i) {
            uint8_t* a = image->pixels + size_t(i) * stride;
            uint8_t* b = image->pixels + size_t(h - 1 - i) * stride;
            std::memcpy(row.get(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, row.get(), stride);
        }
        if (image->mask) {
            std::unique_ptr<uint8_t[]> mrow(new (std::nothrow) uint8_t[size_t(w) ? size_t(w) : 1]);
            if (!mrow) {
                return ERR_NOMEMORY;
            }
            for (int32_t i = 0; i < h / 2; ++i) {
                uint8_t* a = image->mask + size_t(i) * size_t(w);
                uint8_t* b = image->mask + size_t(h - 1 - i) * size_t(w);
                std::memcpy(mrow.get(), a, size_t(w));
                std::memcpy(a, b, size_t(w));
                std::memcpy(b, mrow.get(), size_t(w));
            }
        }
    }
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = image->pixels + size_t(y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            std::swap(p[size_t(x) * 3], p[size_t(x) * 3 + 2]);
        }
    }
    if (stride != packed) {
        // Packing moves each row towards the start; the rows never overlap forwards.
        for (int32_t y = 1; y < h; ++y) {
            std::memmove(image->pixels + size_t(y) * packed, image->pixels + size_t(y) * stride,
                         packed);
        }
    }
    return 0;
}

// Packed top-down rows (and mask) of w x h put into the geometry, in new buffers.
int ArrangePicture(DibImage* picture, int32_t w, int32_t h, PictureGeometry geometry)
{
    const size_t pixels = size_t(w) * size_t(h);
    auto* arranged = static_cast<uint8_t*>(AllocMemory(pixels * 3));
    auto* mask = picture->mask ? static_cast<uint8_t*>(AllocMemory(pixels)) : nullptr;
    if (!arranged || (picture->mask && !mask)) {
        FreeMemory(arranged);
        FreeMemory(mask);
        return ERR_NOMEMORY;
    }
    ArrangePixels(arranged, picture->pixels, w, h, 3, geometry);
    if (mask)
        ArrangePixels(mask, picture->mask, w, h, 1, geometry);
    FreeDibImage(picture);
    picture->pixels = arranged;
    picture->mask = mask;
    int32_t ow = w, oh = h;
    SidesInGeometry(geometry, &ow, &oh);
    FillBmpInfoHeader(&picture->header, ow, oh, 24);
    return 0;
}

int WriteJpegRows(const char* cachePath, const DibImage& picture, int32_t w, int32_t h)
{
    std::unique_ptr<UtilImageFileJpeg> out(new (std::nothrow)
                                               UtilImageFileJpeg(cachePath, IMAGE_MODE_WRITE));
    if (!out) {
        return ERR_NOMEMORY;
    }
    ImageInfo info;
    info.type = 0;
    info.width = w;
    info.height = h;
    int r = out->BeginWrite(&info);
    if (r == 0) {
        r = out->WriteLines(picture.pixels, picture.mask, 0, h);
        const int e = out->EndWrite();
        if (r == 0) {
            r = e;
        }
    }
    return r == 0 ? 0 : ERR_WRITE;
}

} // namespace

int ScaleImageToBitmap(UtilImageFile* file, DibImage* out, int32_t box[2])
{
    *out = DibImage{};
    ImageInfo info;
    if (!file || file->GetInfo(&info) != 0 || info.width <= 0 || info.height <= 0) {
        return ERR_READ;
    }
    const int64_t W = info.width, H = info.height;
    int64_t w = box[0], h = box[1];
    if (w <= 0 || h <= 0) {
        return ERR_READ;
    }
    if (H * w < W * h) {
        h = H * w / W;
    } else {
        w = W * h / H;
    }
    // A side that rounds to nothing still gets one pixel, so a very elongated photo keeps a
    // picture instead of an empty allocation.
    w = std::max<int64_t>(w, 1);
    h = std::max<int64_t>(h, 1);
    box[0] = int32_t(w);
    box[1] = int32_t(h);
    const bool withMask = info.hasMask != 0;
    const size_t padded = GetDibStride(size_t(w) * 24);
    auto* pixels = static_cast<uint8_t*>(AllocMemory(padded * size_t(h)));
    std::unique_ptr<uint8_t[]> srcRow(new (std::nothrow) uint8_t[size_t(W) * 3]);
    uint8_t* mask =
        withMask ? static_cast<uint8_t*>(AllocMemory(size_t(h) * (padded / 3))) : nullptr;
    std::unique_ptr<uint8_t[]> srcMask(withMask ? new (std::nothrow) uint8_t[size_t(W)] : nullptr);
    std::vector<int32_t> columns;
    try {
        columns.resize(size_t(w));
    } catch (const std::bad_alloc&) {
    }
    if (!pixels || !srcRow || columns.size() != size_t(w) || (withMask && (!mask || !srcMask))) {
        FreeMemory(pixels);
        FreeMemory(mask);
        return ERR_NOMEMORY;
    }
    for (int64_t x = 0; x < w; ++x) {
        columns[size_t(x)] = int32_t(x * W / w);
    }
    if (file->BeginRead() != 0) {
        FreeMemory(pixels);
        FreeMemory(mask);
        return ERR_NOMEMORY;
    }
    // Rows are read in order; a source row is read once even when several output rows map to
    // it, and skipped rows are read and dropped so sequential readers stay in step.
    int64_t nextSource = 0;
    for (int64_t y = 0; y < h; ++y) {
        const int64_t sy = y * H / h;
        while (nextSource <= sy) {
            if (file->ReadLines(srcRow.get(), withMask ? srcMask.get() : nullptr,
                                int32_t(nextSource), 1) != 0) {
                file->EndRead();
                FreeMemory(pixels);
                FreeMemory(mask);
                return ERR_NOMEMORY;
            }
            ++nextSource;
        }
        uint8_t* o = pixels + size_t(y) * size_t(w) * 3;
        for (int64_t x = 0; x < w; ++x) {
            std::memcpy(o + size_t(x) * 3, srcRow.get() + size_t(columns[size_t(x)]) * 3, 3);
        }
        if (withMask) {
            uint8_t* m = mask + size_t(y) * size_t(w);
            for (int64_t x = 0; x < w; ++x) {
                m[x] = srcMask[size_t(columns[size_t(x)])];
            }
        }
    }
    file->EndRead();
    out->pixels = pixels;
    out->mask = mask;
    FillBmpInfoHeader(&out->header, int32_t(w), int32_t(h), 24);
    return 0;
}

int WriteThumbnailFile(const char* cachePath, const char* photoPath, int orientation,
                       int32_t box[2], int useEmbedded)
{
    std::unique_ptr<UtilImageFile> file(OpenImageFile(photoPath, IMAGE_MODE_READ));
    if (!file) {
        return ERR_BADFILE;
    }
    return WriteThumbnailFile(cachePath, file.get(), SniffImageFormat(photoPath), orientation, box,
                              useEmbedded);
}

int WriteThumbnailFile(const char* cachePath, UtilImageFile* file, int photoType, int orientation,
                       int32_t box[2], int useEmbedded, DibImage* shown, int32_t* shownBox)
{
    if (shown) {
        *shown = DibImage{};
    }
    // The stored pixels are read into the box turned with them, and the picture is written
    // upright: the cache holds the photo as it is seen.
    const PictureGeometry geometry = CameraGeometry(orientation);
    SidesInGeometry(geometry, &box[0], &box[1]);
    DibImage picture;
    // A JPEG without EXIF data is read through the decoder's own reduction (1/2 to 1/8 while
    // the reduced picture still covers the box), which picks from a picture a few times the
    // box instead of decoding every pixel of the photo; the fit of the box is the same.
    const bool reducedJpeg = !useEmbedded && photoType == IMAGE_TYPE_JPEG && file->HasExif() == 0;
    if (useEmbedded || reducedJpeg) {
        if (file->ReadScaled(&picture, &box[0], &box[1]) != 0 || !picture.pixels) {
            file->FreeDib(&picture);
            return ERR_READ;
        }
        const int r = DibToTopDownRgb(&picture);
        if (r != 0) {
            file->FreeDib(&picture);
            return r;
        }
        box[0] = picture.header.biWidth;
        box[1] = picture.header.biHeight < 0 ? -picture.header.biHeight : picture.header.biHeight;
    } else if (ScaleImageToBitmap(file, &picture, box) != 0) {
        return ERR_READ;
    }
    if (!geometry.Plain()) {
        const int r = ArrangePicture(&picture, box[0], box[1], geometry);
        if (r != 0) {
            FreeDibImage(&picture);
            return r;
        }
        SidesInGeometry(geometry, &box[0], &box[1]);
    }
    const int r = WriteJpegRows(cachePath, picture, box[0], box[1]);
    if (r == 0 && shown && shownBox) {
        // The grid's reading of the cache, from the rows just written.
        MemoryPicture written;
        if (written.Allocate(box[0], box[1]) == 0 &&
            written.WriteLines(picture.pixels, nullptr, 0, box[1]) == 0 &&
            written.ReadScaled(shown, &shownBox[0], &shownBox[1]) != 0) {
            FreeDibImage(shown);
            *shown = DibImage{};
        }
    }
    FreeDibImage(&picture);
    return r;
}

namespace
{
// "temp" and six digits, then the version: the names the cache makes. The version is -1 for
// the names of the first cache, which had none ("temp%06d.jpg").
bool ParseThumbnailCacheName(const char* name, int* version)
{
    if (std::strncmp(name, "temp", 4) != 0) {
        return false;
    }
    for (int i = 4; i < 10; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    if (std::strcmp(name + 10, ".jpg") == 0) {
        *version = -1;
        return true;
    }
    if (name[10] != '.' || name[11] != 'v' || name[12] < '1' || name[12] > '9') {
        return false;
    }
    const char* end = name + 13;
    int v = name[12] - '0';
    while (*end >= '0' && *end <= '9' && v < 100000) {
        v = v * 10 + (*end++ - '0');
    }
    if (std::strcmp(end, ".jpg") != 0) {
        return false;
    }
    *version = v;
    return true;
}

// Every name the cache ever made, of this version or an older one.
bool IsThumbnailCacheName(const char* name)
{
    int version = 0;
    return ParseThumbnailCacheName(name, &version);
}
} // namespace

bool IsCurrentThumbnailCacheName(const char* name)
{
    int version = 0;
    return name && ParseThumbnailCacheName(name, &version) && version == kThumbnailCacheVersion;
}

bool IsCurrentThumbnailCachePath(const char* path)
{
    if (!path || !path[0]) {
        return false;
    }
    const char* slash = std::strrchr(path, kPathSep);
    return IsCurrentThumbnailCacheName(slash ? slash + 1 : path);
}

void ClearThumbnailCache(ThumbnailCache* cache, PhotoList* list)
{
    // Only the cache's own files go; the folder is never followed when it is a link, so a
    // folder of the user's own standing in its place loses nothing.
    FsRemoveFilesIn(cache->folder.c_str(), IsThumbnailCacheName);
    if (list) {
        for (int i = 0; i < list->Capacity(); ++i) {
            (*list)[i].cachePath[0] = 0;
        }
    }
    cache->counter = 0;
}
