// The photo list's storage, the thumbnail cache files and the drawing of grid thumbnails.
#include "photos/PhotoList.h"

#include "common/DrawHelpers.h"
#include "common/FolderWalk.h"
#include "common/Memory.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "common/UtilFile.h"
#include "imaging/UtilImageFile.h"
#include "imaging/UtilImageFileJpeg.h"
#include "photos/DisplayImageOps.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

void ClearPhotoEntry(PhotoEntry* entry)
{
    std::memset(static_cast<void*>(entry), 0, sizeof *entry);
}

// ---- PhotoList ------------------------------------------------------------------------------

PhotoList::~PhotoList()
{
    Free();
}

PhotoEntry* PhotoList::At(int index)
{
    return index >= 0 && index < count_ ? &entries_[size_t(index)] : nullptr;
}

const PhotoEntry* PhotoList::At(int index) const
{
    return index >= 0 && index < count_ ? &entries_[size_t(index)] : nullptr;
}

int PhotoList::Reserve(int total)
{
    if (total < 0) {
        return ERR_NOMEMORY;
    }
    if (size_t(total) <= entries_.size()) {
        return 0;
    }
    try {
        PhotoEntry zero;
        ClearPhotoEntry(&zero);
        entries_.resize(size_t(total), zero);
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    return 0;
}

void PhotoList::SetCount(int count)
{
    count_ = std::clamp(count, 0, Capacity());
}

void PhotoList::FreePageThumbnails(int topRow, int columns, int rows)
{
    int first = 0;
    int last = count_;
    if (topRow != -1) {
        first = topRow * columns;
        last = std::min(count_, first + columns * rows);
    }
    for (int i = std::max(first, 0); i < last; ++i) {
        FreeDibImage(&entries_[size_t(i)].displayPicture);
    }
}

void PhotoList::Free()
{
    for (PhotoEntry& e : entries_) {
        FreeDibImage(&e.displayPicture);
        FreeDibImage(&e.originalPicture);
    }
    std::vector<PhotoEntry>().swap(entries_);
    count_ = 0;
}

void SetPhotoFileName(char fileName[68], const char* path)
{
    const char* slash = FindLastChar(path, kPathSep);
    const char* name = slash ? slash + 1 : path;
    // 65 bytes of room: at most 64 bytes of whole characters and the terminator.
    CopyString(fileName, 65, name);
}

// ---- Thumbnail cache ------------------------------------------------------------------------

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
        const int len =
            std::snprintf(path, sizeof path, "%stemp%06d.jpg", cache->folder.c_str(), n);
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

int WriteThumbnailFile(const char* cachePath, const char* photoPath, int32_t box[2],
                       int useEmbedded)
{
    std::unique_ptr<UtilImageFile> file(OpenImageFile(photoPath, IMAGE_MODE_READ));
    if (!file) {
        return ERR_BADFILE;
    }
    DibImage picture;
    // A JPEG without EXIF data is read through the decoder's own reduction (1/2 to 1/8 while
    // the reduced picture still covers the box), which picks from a picture a few times the
    // box instead of decoding every pixel of the photo; the fit of the box is the same.
    const bool reducedJpeg =
        !useEmbedded && SniffImageFormat(photoPath) == IMAGE_TYPE_JPEG && file->HasExif() == 0;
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
    } else if (ScaleImageToBitmap(file.get(), &picture, box) != 0) {
        return ERR_READ;
    }
    file.reset();
    const int r = WriteJpegRows(cachePath, picture, box[0], box[1]);
    FreeDibImage(&picture);
    return r;
}

namespace
{

// Reads the picture of one file scaled into the box; 0, ERR_BADFILE when it does not open.
int ReadPicture(const char* path, DibImage* out, int32_t* w, int32_t* h)
{
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path, IMAGE_MODE_READ));
    if (!file) {
        return ERR_BADFILE;
    }
    const int r = file->ReadScaled(out, w, h);
    if (r != 0 || !out->pixels) {
        file->FreeDib(out);
        return r != 0 ? r : ERR_READ;
    }
    return 0;
}

} // namespace

int DrawThumbnail(DrawTarget* dc, const RECT& cell, int rotation, int32_t size[2],
                  const char* cachePath, const char* photoPath, DibImage* kept)
{
    DibImage picture;
    bool owned = false;
    int32_t w = size[0], h = size[1];
    if (kept && kept->pixels) {
        picture = *kept;
    } else {
        int r = ERR_READ;
        if (cachePath && cachePath[0]) {
            w = cell.right - cell.left;
            h = cell.bottom - cell.top;
            r = ReadPicture(cachePath, &picture, &w, &h);
        }
        if (r != 0) {
            if (!(cachePath && cachePath[0])) {
                w = size[0];
                h = size[1];
            } else {
                w = cell.right - cell.left;
                h = cell.bottom - cell.top;
            }
            r = ReadPicture(photoPath, &picture, &w, &h);
            if (r != 0) {
                return r;
            }
        }
        if (kept) {
            *kept = picture;
        } else {
            owned = true;
        }
    }
    DibImage turned;
    const DibImage* show = &picture;
    if (rotation != 0) {
        if (ApplyImageOperation(&turned, picture, rotation) == 0 && turned.pixels) {
            show = &turned;
        }
    }
    const int32_t pw = show->header.biWidth;
    const int32_t ph = show->header.biHeight < 0 ? -show->header.biHeight : show->header.biHeight;
    RECT dst = cell;
    if (ph < pw) {
        dst.top = cell.top + ((cell.bottom - cell.top) - ph) / 2;
        dst.bottom = dst.top + ph;
    } else {
        dst.left = cell.left + ((cell.right - cell.left) - pw) / 2;
        dst.right = dst.left + pw;
    }
    // The grid shows thumbnails opaque; a picture's mask plays no part on screen.
    DibImage opaque = *show;
    opaque.mask = nullptr;
    const RECT src{0, 0, pw, ph};
    if (dc) {
        DrawDibStretched(dc, dst, opaque, src);
    }
    FreeDibImage(&turned);
    if (owned) {
        FreeDibImage(&picture);
    }
    return 0;
}

namespace
{
// "temp" and six digits and ".jpg": the only names the cache makes.
bool IsThumbnailCacheName(const char* name)
{
    if (std::strncmp(name, "temp", 4) != 0) {
        return false;
    }
    for (int i = 4; i < 10; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return std::strcmp(name + 10, ".jpg") == 0;
}
} // namespace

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
