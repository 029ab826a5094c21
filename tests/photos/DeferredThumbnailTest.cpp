// Photos filled for a print without panels: a JPEG is not decoded until it prints, its cached
// thumbnail is owed to the cache and made from a decode of the photo (the print's, or the
// photo's own when a reader asks first), and a photo cut short is still skipped.
#include "JpegDecodeLog.h"
#include "PhotoTestSupport.h"

#include "common/Drives.h"
#include "common/Result.h"
#include "imaging/PictureGeometry.h"
#include "imaging/UtilImageFile.h"
#include "photos/PhotoLoader.h"
#include "photos/ThumbnailCache.h"
#include "support/WholePicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Rgb = WholePicture;

// The picture picked by nearest neighbour to w x h.
Rgb Pick(const Rgb& in, int32_t w, int32_t h)
{
    Rgb out{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 3)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            std::memcpy(&out.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3],
                        &in.rgb[(size_t(int64_t(y) * in.height / h) * size_t(in.width) +
                                 size_t(int64_t(x) * in.width / w)) *
                                3],
                        3);
    return out;
}

int FixedDrive(const char*)
{
    return DRIVEKIND_FIXED;
}
int RemovableDrive(const char*)
{
    return DRIVEKIND_REMOVABLE;
}

} // namespace

// Filled for a print, an entry is the one the usual fill makes, but no JPEG is decoded: the
// cache file of a photo whose thumbnail would be decoded is named and owed, and its first
// reader gets what the usual fill writes. A photo cut short is skipped all the same.
TEST(DeferredThumbnail, FillForAPrintDecodesNoJpegAndOwesItsThumbnail)
{
    TestFolder dir, eagerDir, owedDir;
    constexpr int kW = 640, kH = 480;
    struct Case {
        const char* name;
        PhotoKind kind;
        bool removable;
        bool cutShort;
        int decodes; // of the 640 x 480 picture while the entry is filled for the print
        bool owed;   // its cache file is owed, not written
    } cases[] = {
        {"no EXIF", PhotoKind::Jpeg, false, false, 0, true},
        {"no EXIF, card", PhotoKind::Jpeg, true, false, 0, true},
        {"EXIF without thumbnail", PhotoKind::JpegExifPlain, false, false, 0, true},
        {"EXIF thumbnail", PhotoKind::JpegExif, false, false, 0, false},
        {"EXIF thumbnail, card", PhotoKind::JpegExif, true, false, 0, false},
        {"BMP", PhotoKind::Bmp, false, false, 0, false},
        {"no EXIF, cut short", PhotoKind::Jpeg, false, true, 0, false},
        {"EXIF without thumbnail, cut short", PhotoKind::JpegExifPlain, false, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoFileRecord record;
        std::snprintf(record.path, sizeof record.path, "%s", dir.Path("p.photo").c_str());
        ASSERT_TRUE(WritePhoto(record.path, {c.kind, kW, kH, 5, "2005:06:07 08:09:10"}));
        if (c.cutShort)
            std::filesystem::resize_file(record.path,
                                         std::filesystem::file_size(record.path) * 2 / 3);
        ThumbnailCache eagerCache, owedCache;
        eagerCache.folder = eagerDir.Dir() + "/";
        owedCache.folder = owedDir.Dir() + "/";
        PhotoEntryFill fill;
        fill.displayWidth = fill.displayHeight = fill.cacheWidth = fill.cacheHeight = 80;
        fill.holdWholeFile = false;
        fill.driveKind = c.removable ? RemovableDrive : FixedDrive;
        fill.cache = &eagerCache;
        PhotoEntry eager, owed;
        const int eagerResult = FillPhotoEntry(&eager, record, fill);
        fill.cache = &owedCache;
        fill.decodeAtPrint = true;
        jpegdecodelog::Clear();
        const int owedResult = FillPhotoEntry(&owed, record, fill);
        EXPECT_EQ(jpegdecodelog::CountOf(kW, kH), c.decodes);
        EXPECT_EQ(owedResult, eagerResult);
        if (c.cutShort) {
            EXPECT_EQ(owedResult, ERR_READ);
            EXPECT_TRUE(std::filesystem::is_empty(owedDir.Dir()));
            continue;
        }
        ASSERT_EQ(owedResult, 0);
        ASSERT_EQ(eager.cachePath[0] != 0, owed.cachePath[0] != 0);
        if (owed.cachePath[0]) {
            EXPECT_EQ(FileBytes(owed.cachePath).empty(), c.owed);
            // The first reader gets the thumbnail the usual fill wrote, once.
            EXPECT_EQ(WriteDeferredThumbnail(owed.cachePath), 0);
            EXPECT_EQ(FileBytes(owed.cachePath), FileBytes(eager.cachePath));
            DeferredThumbnail again;
            EXPECT_FALSE(TakeDeferredThumbnail(owed.cachePath, &again));
            std::filesystem::remove(owed.cachePath);
            std::filesystem::remove(eager.cachePath);
        }
        for (PhotoEntry* e : {&eager, &owed}) {
            std::memset(e->cachePath, 0, sizeof e->cachePath);
            std::memset(e->cacheName, 0, sizeof e->cacheName);
        }
        EXPECT_EQ(std::memcmp(&eager, &owed, sizeof eager), 0);
    }
}

// An owed thumbnail made from a decode of the photo made for another use (the print's: reduced,
// in the camera's geometry, turned for its frame) is the scaled read's upright thumbnail within
// the noise of their JPEG coding, for every orientation, and the same whichever way the frame
// turned the decode.
TEST(DeferredThumbnail, ThumbnailFromAnotherDecodeIsTheScaledReadsWithinJpegNoise)
{
    TestFolder dir;
    constexpr int kW = 1600, kH = 1200;
    const std::string photo = dir.Path("photo.jpg");
    // Smooth light with sensor-like noise of +-8, as a camera writes it.
    std::vector<uint8_t> light(size_t(kW) * kH * 3);
    uint32_t v = 9;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k) {
                v = v * 1664525u + 1013904223u;
                light[(size_t(y) * kW + size_t(x)) * 3 + size_t(k)] = uint8_t(
                    std::clamp((x * (k + 1) + y * (3 - k)) / 16 + 40 + int(v >> 28) - 8, 0, 255));
            }
    PhotoSpec spec{PhotoKind::Jpeg, kW, kH};
    spec.pixels = &light;
    ASSERT_TRUE(WritePhoto(photo, spec));
    const Rgb whole = ReadWholePicture(photo);
    ASSERT_EQ(whole.width, kW);
    const Rgb reduced = Pick(whole, 700, 525);
    // The decode in a geometry, as the print makes it.
    const auto inGeometry = [](const Rgb& in, PictureGeometry g) {
        Rgb out{g.Across() ? in.height : in.width, g.Across() ? in.width : in.height,
                std::vector<uint8_t>(in.rgb.size())};
        ArrangePixels(out.rgb.data(), in.rgb.data(), in.width, in.height, 3, g);
        return out;
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        int32_t box[2] = {160, 172};
        const std::string eagerPath = dir.Path("eager.jpg");
        ASSERT_EQ(WriteThumbnailFile(eagerPath.c_str(), photo.c_str(), orientation, box, 0), 0);
        const Rgb eager = ReadWholePicture(eagerPath);
        ASSERT_EQ(eager.width, box[0]);
        ASSERT_EQ(eager.height, box[1]);
        std::string sameForEveryTurn;
        for (const Rgb* decode : {&whole, &reduced})
            for (int frameTurn : {0, 90, 180, 270}) {
                SCOPED_TRACE(std::to_string(decode->width) + " wide, frame turn " +
                             std::to_string(frameTurn));
                const std::string path = dir.Path("owed.jpg");
                {
                    std::ofstream touch(path);
                }
                std::unique_ptr<UtilImageFile> file(OpenImageFile(photo.c_str(), IMAGE_MODE_READ));
                int32_t owedBox[2] = {160, 172};
                ASSERT_EQ(DeferThumbnailFile(path.c_str(), file.get(), photo.c_str(), orientation,
                                             owedBox),
                          0);
                EXPECT_EQ(owedBox[0], eager.width);
                EXPECT_EQ(owedBox[1], eager.height);
                DeferredThumbnail owed;
                ASSERT_TRUE(TakeDeferredThumbnail(path.c_str(), &owed));
                const PictureGeometry g = TurnedFurther(CameraGeometry(orientation), frameTurn);
                const Rgb shown = inGeometry(*decode, g);
                DecodedPhotoView view;
                view.rows = shown.rgb.data();
                view.stride = size_t(shown.width) * 3;
                view.width = shown.width;
                view.height = shown.height;
                view.geometry = g;
                view.storedWidth = decode->width;
                view.storedHeight = decode->height;
                ASSERT_EQ(WriteThumbnailFromDecoded(path.c_str(), owed, view), 0);
                if (decode == &reduced) {
                    if (sameForEveryTurn.empty())
                        sameForEveryTurn = FileBytes(path);
                    EXPECT_EQ(FileBytes(path), sameForEveryTurn);
                }
                const Rgb made = ReadWholePicture(path);
                ASSERT_EQ(made.width, eager.width);
                ASSERT_EQ(made.height, eager.height);
                int64_t sum = 0;
                for (size_t i = 0; i < made.rgb.size(); ++i)
                    sum += std::abs(int(made.rgb[i]) - int(eager.rgb[i]));
                // Within one level on average: the two decodes each average the photo's noise.
                EXPECT_LE(double(sum) / double(made.rgb.size()), 1.0);
            }
    }
    // A view that does not fit its description is refused and leaves no file.
    const std::string bad = dir.Path("bad.jpg");
    {
        std::ofstream touch(bad);
    }
    std::unique_ptr<UtilImageFile> file(OpenImageFile(photo.c_str(), IMAGE_MODE_READ));
    int32_t owedBox[2] = {160, 172};
    ASSERT_EQ(DeferThumbnailFile(bad.c_str(), file.get(), photo.c_str(), 1, owedBox), 0);
    DeferredThumbnail owed;
    ASSERT_TRUE(TakeDeferredThumbnail(bad.c_str(), &owed));
    DecodedPhotoView view;
    view.rows = reduced.rgb.data();
    view.stride = size_t(reduced.width) * 3;
    view.width = reduced.width;
    view.height = reduced.height;
    view.geometry = PictureGeometry{false, 90};
    view.storedWidth = 700;
    view.storedHeight = 525;
    EXPECT_EQ(WriteThumbnailFromDecoded(bad.c_str(), owed, view), ERR_BADFILE);
    EXPECT_FALSE(std::filesystem::exists(bad));
}

// Clearing the cache forgets what it owed: a file of that name made afterwards is never written
// by a print that still holds the old record.
TEST(DeferredThumbnail, ClearedCacheOwesNothing)
{
    TestFolder dir, cacheDir;
    const std::string photo = dir.Path("photo.jpg");
    ASSERT_TRUE(WritePhoto(photo, {PhotoKind::Jpeg, 640, 480, 2}));
    ThumbnailCache cache;
    cache.folder = cacheDir.Dir() + "/";
    char path[512];
    ASSERT_EQ(MakeThumbnailCacheName(&cache, path), 0);
    std::unique_ptr<UtilImageFile> file(OpenImageFile(photo.c_str(), IMAGE_MODE_READ));
    int32_t box[2] = {160, 160};
    ASSERT_EQ(DeferThumbnailFile(path, file.get(), photo.c_str(), 1, box), 0);
    ClearThumbnailCache(&cache, nullptr);
    DeferredThumbnail owed;
    EXPECT_FALSE(TakeDeferredThumbnail(path, &owed));
    EXPECT_EQ(WriteDeferredThumbnail(path), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}
