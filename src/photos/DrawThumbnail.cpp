// The drawing of one photo's thumbnail into a grid cell.
#include "photos/DrawThumbnail.h"

#include "common/DrawHelpers.h"
#include "common/Result.h"
#include "imaging/PictureGeometry.h"
#include "imaging/UtilImageFile.h"
#include "photos/DisplayImageOps.h"
#include "photos/ThumbnailCache.h"

#include <memory>

namespace
{

// Reads the picture of one file scaled into the box, upright in the camera geometry of
// `orientation`; 0, ERR_BADFILE when it does not open.
int ReadPicture(const char* path, int orientation, DibImage* out, int32_t* w, int32_t* h)
{
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path, IMAGE_MODE_READ));
    if (!file) {
        return ERR_BADFILE;
    }
    const int r = ReadScaledUpright(file.get(), orientation, out, w, h);
    if (r != 0 || !out->pixels) {
        file->FreeDib(out);
        return r != 0 ? r : ERR_READ;
    }
    return 0;
}

} // namespace

int DrawThumbnail(DrawTarget* dc, const RECT& cell, int rotation, int32_t size[2],
                  const char* cachePath, const char* photoPath, int orientation, DibImage* kept)
{
    // A cache file of another version may hold another geometry: the photo is read instead.
    if (!IsCurrentThumbnailCachePath(cachePath)) {
        cachePath = nullptr;
    }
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
            // A thumbnail the cache still owes is made now, for its first reader.
            WriteDeferredThumbnail(cachePath);
            r = ReadPicture(cachePath, 0, &picture, &w, &h);
        }
        if (r != 0) {
            if (!(cachePath && cachePath[0])) {
                w = size[0];
                h = size[1];
            } else {
                w = cell.right - cell.left;
                h = cell.bottom - cell.top;
            }
            r = ReadPicture(photoPath, orientation, &picture, &w, &h);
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
