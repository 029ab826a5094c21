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
#include <map>
#include <memory>
#include <mutex>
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
    // A JPEG with EXIF data takes that way too when its scaled read finds no thumbnail of its
    // own that serves the box; a picture read from the thumbnail is put back and the photo
    // picked from instead.
    const int32_t asked[2] = {box[0], box[1]};
    bool reducedJpeg = !useEmbedded && photoType == IMAGE_TYPE_JPEG;
    if (reducedJpeg && file->HasExif() != 0) {
        if (file->ReadScaled(&picture, &box[0], &box[1]) != 0 || !picture.pixels ||
            file->ScaledFromThumbnail()) {
            file->FreeDib(&picture);
            picture = DibImage{};
            box[0] = asked[0];
            box[1] = asked[1];
            reducedJpeg = false;
        }
    }
    if (useEmbedded || reducedJpeg) {
        if (!picture.pixels &&
            (file->ReadScaled(&picture, &box[0], &box[1]) != 0 || !picture.pixels)) {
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
// The thumbnails owed to cache files, by the files' paths. Fills on several threads name them,
// print preparations on several threads take them over.
std::mutex g_owedMutex;
std::map<std::string, DeferredThumbnail> g_owed;
} // namespace

int DeferThumbnailFile(const char* cachePath, UtilImageFile* photo, const char* photoPath,
                       int orientation, int32_t box[2])
{
    ImageInfo info;
    if (!photo || !cachePath || photo->GetInfo(&info) != 0 || info.width <= 0 || info.height <= 0) {
        return ERR_READ;
    }
    DeferredThumbnail owed;
    owed.photoPath = photoPath ? photoPath : "";
    owed.orientation = orientation;
    owed.box[0] = box[0];
    owed.box[1] = box[1];
    // As WriteThumbnailFile reads it: the stored pixels into the box turned with them.
    const PictureGeometry geometry = CameraGeometry(orientation);
    int32_t w = box[0], h = box[1];
    SidesInGeometry(geometry, &w, &h);
    if (photo->ScaledSize(&w, &h) != 0 || photo->ScaledFromThumbnail() || w <= 0 || h <= 0) {
        return ERR_READ;
    }
    owed.size[0] = w;
    owed.size[1] = h;
    // The scaled read picks from the reader's reduced picture when it has one.
    ImageInfo picked = info;
    if (photo->ReduceToCover(w, h, &picked) != 0 || picked.width <= 0 || picked.height <= 0) {
        return ERR_READ;
    }
    owed.pickedFrom[0] = picked.width;
    owed.pickedFrom[1] = picked.height;
    // Asked for more than the photo holds, the reader takes back its reduction for later reads.
    ImageInfo whole = info;
    photo->ReduceToCover(info.width + 1, info.height + 1, &whole);
    SidesInGeometry(geometry, &w, &h);
    box[0] = w;
    box[1] = h;
    std::lock_guard<std::mutex> lock(g_owedMutex);
    g_owed[cachePath] = owed;
    return 0;
}

bool TakeDeferredThumbnail(const char* cachePath, DeferredThumbnail* owed)
{
    if (!cachePath || !cachePath[0]) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_owedMutex);
    const auto it = g_owed.find(cachePath);
    if (it == g_owed.end()) {
        return false;
    }
    *owed = std::move(it->second);
    g_owed.erase(it);
    return true;
}

int WriteOwedThumbnailFromPhoto(const char* cachePath, const DeferredThumbnail& owed)
{
    int32_t box[2] = {owed.box[0], owed.box[1]};
    const int r = WriteThumbnailFile(cachePath, owed.photoPath.c_str(), owed.orientation, box, 0);
    if (r != 0) {
        RemoveFile(cachePath);
    }
    return r;
}

int WriteDeferredThumbnail(const char* cachePath)
{
    DeferredThumbnail owed;
    if (!TakeDeferredThumbnail(cachePath, &owed)) {
        return 0;
    }
    return WriteOwedThumbnailFromPhoto(cachePath, owed);
}

void DropDeferredThumbnail(const char* cachePath)
{
    DeferredThumbnail owed;
    TakeDeferredThumbnail(cachePath, &owed);
}

int WriteThumbnailFromDecoded(const char* cachePath, const DeferredThumbnail& owed,
                              const DecodedPhotoView& p)
{
    // The thumbnail is made in the stored pixels' geometry, then put upright, as the scaled read
    // of WriteThumbnailFile is.
    const int32_t w = owed.size[0], h = owed.size[1];
    const int32_t sw = owed.pickedFrom[0], sh = owed.pickedFrom[1];
    const int32_t uw = p.storedWidth, uh = p.storedHeight;
    const PictureGeometry g = p.geometry;
    if (!p.rows || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || uw <= 0 || uh <= 0 ||
        (g.turn != 0 && g.turn != 90 && g.turn != 180 && g.turn != 270) ||
        p.width != (g.Across() ? uh : uw) || p.height != (g.Across() ? uw : uh) ||
        p.stride < size_t(p.width) * 3) {
        RemoveFile(cachePath);
        return ERR_BADFILE;
    }
    // Pixel x of the thumbnail is pixel x * sw / w of the picked-from picture, which stands for
    // its share of the stored pixels; that share is the same share of the decode.
    const auto spans = [](int32_t count, int32_t pickedFrom, int32_t decoded,
                          std::vector<int32_t>* from, std::vector<int32_t>* to) {
        from->resize(size_t(count));
        to->resize(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            const int64_t picked = int64_t(i) * pickedFrom / count;
            int32_t a = int32_t(picked * decoded / pickedFrom);
            int32_t b = int32_t((picked + 1) * decoded / pickedFrom);
            a = std::min(a, decoded - 1);
            b = std::clamp(b, a + 1, decoded);
            (*from)[size_t(i)] = a;
            (*to)[size_t(i)] = b;
        }
    };
    std::vector<int32_t> x0, x1, y0, y1;
    std::vector<uint8_t> stored, upright;
    try {
        spans(w, sw, uw, &x0, &x1);
        spans(h, sh, uh, &y0, &y1);
        stored.resize(size_t(w) * size_t(h) * 3);
        upright.resize(stored.size());
    } catch (const std::bad_alloc&) {
        RemoveFile(cachePath);
        return ERR_NOMEMORY;
    }
    // Where the decode's stored pixel (u, v) lies once mirrored and turned.
    const auto at = [&](int32_t u, int32_t v) {
        if (g.mirror)
            u = uw - 1 - u;
        int32_t col = u, row = v;
        if (g.turn == 90) {
            col = uh - 1 - v;
            row = u;
        } else if (g.turn == 180) {
            col = uw - 1 - u;
            row = uh - 1 - v;
        } else if (g.turn == 270) {
            col = v;
            row = uw - 1 - u;
        }
        return p.rows + size_t(row) * p.stride + size_t(col) * 3;
    };
    uint8_t* out = stored.data();
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x, out += 3) {
            uint64_t sum[3] = {0, 0, 0};
            for (int32_t v = y0[size_t(y)]; v < y1[size_t(y)]; ++v) {
                for (int32_t u = x0[size_t(x)]; u < x1[size_t(x)]; ++u) {
                    const uint8_t* q = at(u, v);
                    sum[0] += q[0];
                    sum[1] += q[1];
                    sum[2] += q[2];
                }
            }
            const uint64_t n =
                uint64_t(y1[size_t(y)] - y0[size_t(y)]) * uint64_t(x1[size_t(x)] - x0[size_t(x)]);
            for (int k = 0; k < 3; ++k) {
                out[k] = uint8_t((sum[k] + n / 2) / n);
            }
        }
    }
    const PictureGeometry camera = CameraGeometry(owed.orientation);
    ArrangePixels(upright.data(), stored.data(), w, h, 3, camera);
    int32_t tw = w, th = h;
    SidesInGeometry(camera, &tw, &th);
    DibImage picture;
    picture.pixels = upright.data();
    const int r = WriteJpegRows(cachePath, picture, tw, th);
    if (r != 0) {
        RemoveFile(cachePath);
    }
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
    {
        std::lock_guard<std::mutex> lock(g_owedMutex);
        g_owed.clear();
    }
    if (list) {
        for (int i = 0; i < list->Capacity(); ++i) {
            (*list)[i].cachePath[0] = 0;
        }
    }
    cache->counter = 0;
}
