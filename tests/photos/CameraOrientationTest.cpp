// A photo the camera tagged with an orientation gives the same entry, grid picture, cached
// thumbnail and drawn thumbnail as the same picture stored upright without a tag, for the eight
// orientations in every placement of the EXIF segment, on fixed and removable drives.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrientedPhotos.h"
#include "PhotoTestSupport.h"
#include "common/Drives.h"
#include "common/Memory.h"
#include "common/Result.h"
#include "imaging/PhotoMetadata.h"
#include "imaging/PictureGeometry.h"
#include "imaging/UtilImageFile.h"
#include "imaging/UtilImageFileJpeg.h"
#include "photos/DrawThumbnail.h"
#include "photos/PhotoLoader.h"
#include "photos/ThumbnailCache.h"
#include "platform/DrawSurface.h"
#include "platform/DrawTarget.h"
#include "support/WholePicture.h"

namespace
{

// Mean blocks of four pixels may differ this much (13 seen): the two files are compressed
// apart and scaled by nearest neighbour from pixels a turn apart. A picture in the wrong
// geometry differs by a hundred or more.
constexpr int kTolerance = 20;

int FixedDrive(const char*)
{
    return DRIVEKIND_FIXED;
}
int RemovableDrive(const char*)
{
    return DRIVEKIND_REMOVABLE;
}

// Top-down R, G, B of a bottom-up B, G, R picture.
std::vector<uint8_t> RgbOf(const DibImage& d)
{
    const int w = d.header.biWidth, h = std::abs(d.header.biHeight);
    const size_t stride = GetDibStride(size_t(w) * 24);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                rgb[(size_t(y) * w + x) * 3 + k] =
                    d.pixels[size_t(h - 1 - y) * stride + x * 3 + 2 - k];
    return rgb;
}

// A bottom-up B, G, R picture of top-down R, G, B, with a mask that repeats the red.
int RgbToDibForTest(const OrientedPicture& p, DibImage* out)
{
    const size_t stride = GetDibStride(size_t(p.width) * 24);
    out->pixels = static_cast<uint8_t*>(AllocZeroMemory(stride * p.height));
    out->mask = static_cast<uint8_t*>(AllocMemory(size_t(p.width) * p.height));
    if (!out->pixels || !out->mask)
        return ERR_NOMEMORY;
    FillBmpInfoHeader(&out->header, p.width, p.height, 24);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = &p.rgb[(size_t(y) * p.width + x) * 3];
            uint8_t* o = out->pixels + size_t(p.height - 1 - y) * stride + x * 3;
            o[0] = px[2];
            o[1] = px[1];
            o[2] = px[0];
            out->mask[size_t(p.height - 1 - y) * p.width + x] = px[0];
        }
    return 0;
}

using Decoded = WholePicture;

// What the fill gives of one file, and what the grid draws of it without the fill's picture.
struct Filled {
    PhotoEntry entry{};
    DibImage grid;
    Decoded cache;
    std::vector<uint8_t> drawn; // a 120 x 120 surface
    ~Filled() { FreeDibImage(&grid); }
};

void Fill(const std::string& path, ThumbnailCache* cache, int (*drive)(const char*), Filled* out)
{
    ASSERT_EQ(FillOrientedPhoto(path, cache, drive, &out->grid, &out->entry), 0);
    if (out->entry.cachePath[0])
        out->cache = ReadWholePicture(out->entry.cachePath);
    uint8_t* pixels = nullptr;
    std::unique_ptr<DrawTarget> dc = CreateMemorySurface(120, 120, &pixels);
    ASSERT_TRUE(dc);
    int32_t size[2] = {out->entry.thumbnailWidth, out->entry.thumbnailHeight};
    // From the photo itself: no cache, no kept picture.
    ASSERT_EQ(DrawThumbnail(dc.get(), RECT{10, 10, 106, 106}, 0, size, "", path.c_str(),
                            out->entry.cameraOrientation, nullptr),
              0);
    PixelView view;
    ASSERT_TRUE(GetSurfacePixels(dc.get(), &view));
    for (int y = 0; y < 120; ++y)
        out->drawn.insert(out->drawn.end(), view.Row(y), view.Row(y) + 120 * 3);
}

} // namespace

TEST(CameraOrientation, TheCameraGeometryGivesTheUprightPictureBackExactly)
{
    // Made of the orientation's description of the stored rows and columns, not of the
    // program's turns; a 5 x 3 picture so that no side can stand for another.
    const OrientedPicture upright = UprightTestPicture(5, 3);
    for (int orientation = 0; orientation <= 9; ++orientation) {
        SCOPED_TRACE(orientation);
        const OrientedPicture stored = StoredForOrientation(upright, orientation);
        std::vector<uint8_t> made(upright.rgb.size());
        ArrangePixels(made.data(), stored.rgb.data(), stored.width, stored.height, 3,
                      CameraGeometry(orientation));
        EXPECT_EQ(made, upright.rgb);
        // The same through a bottom-up picture with its mask, the mask following the pixels.
        DibImage picture{};
        ASSERT_EQ(RgbToDibForTest(stored, &picture), 0);
        ASSERT_EQ(MakePictureUpright(&picture, orientation), 0);
        EXPECT_EQ(picture.header.biWidth, upright.width);
        EXPECT_EQ(std::abs(picture.header.biHeight), upright.height);
        EXPECT_EQ(RgbOf(picture), upright.rgb);
        for (int y = 0; y < upright.height; ++y)
            for (int x = 0; x < upright.width; ++x)
                EXPECT_EQ(picture.mask[size_t(upright.height - 1 - y) * upright.width + x],
                          upright.rgb[(size_t(y) * upright.width + x) * 3]);
        FreeDibImage(&picture);
    }
}

TEST(CameraOrientation, TaggedPhotosFillAndDrawAsTheSamePhotosStoredUpright)
{
    TestFolder dir;
    ThumbnailCache cache;
    cache.folder = dir.MakeSub("ThumbnailTemps") + "/";
    const OrientedPicture upright = UprightTestPicture(240, 160);
    for (const ExifPlacement& placement : AllExifPlacements()) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            for (auto drive : {FixedDrive, RemovableDrive}) {
                const std::string name = PlacementName(placement) + "-" +
                                         std::to_string(orientation) +
                                         (drive == FixedDrive ? "-fixed" : "-card");
                SCOPED_TRACE(name);
                const std::string tagged = dir.Path(name + ".jpg");
                const std::string plain = dir.Path(name + "-upright.jpg");
                ASSERT_TRUE(WriteOrientationPair(tagged, plain, upright, orientation, placement));
                Filled t, u;
                Fill(tagged, &cache, drive, &t);
                Fill(plain, &cache, drive, &u);
                if (HasFatalFailure())
                    return;
                EXPECT_EQ(t.entry.cameraOrientation, orientation);
                EXPECT_EQ(u.entry.cameraOrientation, 0);
                EXPECT_EQ(t.entry.rotation, 0);
                EXPECT_EQ(t.entry.userRotation, 0);
                EXPECT_EQ(t.entry.width, 240);
                EXPECT_EQ(t.entry.height, 160);
                EXPECT_EQ(t.entry.thumbnailWidth, u.entry.thumbnailWidth);
                EXPECT_EQ(t.entry.thumbnailHeight, u.entry.thumbnailHeight);
                // The grid's picture.
                ASSERT_NE(t.grid.pixels, nullptr);
                ASSERT_NE(u.grid.pixels, nullptr);
                ASSERT_EQ(t.grid.header.biWidth, u.grid.header.biWidth);
                ASSERT_EQ(t.grid.header.biHeight, u.grid.header.biHeight);
                const int gw = u.grid.header.biWidth, gh = std::abs(u.grid.header.biHeight);
                EXPECT_GT(gw, gh) << "the grid shows the picture upright";
                EXPECT_LE(LargestBlockDifference(RgbOf(t.grid).data(), RgbOf(u.grid).data(), gw, gh,
                                                 size_t(gw) * 3, 4),
                          kTolerance);
                // The cached thumbnail: made for the same files, upright.
                ASSERT_EQ(t.entry.cachePath[0] != 0, u.entry.cachePath[0] != 0);
                if (u.entry.cachePath[0]) {
                    EXPECT_TRUE(IsCurrentThumbnailCacheName(t.entry.cacheName));
                    ASSERT_EQ(t.cache.width, u.cache.width);
                    ASSERT_EQ(t.cache.height, u.cache.height);
                    EXPECT_GT(u.cache.width, u.cache.height);
                    EXPECT_LE(LargestBlockDifference(t.cache.rgb.data(), u.cache.rgb.data(),
                                                     u.cache.width, u.cache.height,
                                                     size_t(u.cache.width) * 3, 4),
                              kTolerance);
                }
                // The grid's own reading of the photo.
                EXPECT_LE(
                    LargestBlockDifference(t.drawn.data(), u.drawn.data(), 120, 120, 120 * 3, 4),
                    kTolerance);
            }
        }
    }
}

TEST(CameraOrientation, AThumbnailOfAnotherShapeThanThePhotoIsNotTaken)
{
    // An editor turned the pixels upright, dropped the tag and left the camera's thumbnail: the
    // thumbnail is portrait, the photo landscape. The scaled read takes the photo itself.
    TestFolder dir;
    const OrientedPicture upright = UprightTestPicture(240, 160);
    const OrientedPicture stored = StoredForOrientation(upright, 6);
    struct Case {
        const char* name;
        const OrientedPicture* thumbnailOf;
        bool taken;
    } cases[] = {{"matching", &upright, true}, {"stale", &stored, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(std::string(c.name) + ".jpg");
        ASSERT_TRUE(
            WriteOrientedJpeg(path, upright, 0, ExifPlacement{false, false, true}, c.thumbnailOf));
        std::unique_ptr<UtilImageFile> f(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
        ASSERT_TRUE(f);
        DibImage read;
        int32_t w = 96, h = 96;
        ASSERT_EQ(f->ReadScaled(&read, &w, &h), 0);
        EXPECT_EQ(f->ScaledFromThumbnail(), c.taken);
        EXPECT_EQ(w, 96);
        EXPECT_LT(h, 70) << "the picture keeps the photo's shape";
        FreeDibImage(&read);
    }
}

TEST(CameraOrientation, OrientationIsReadWhereverTheExifSegmentStandsAndOnlyThere)
{
    TestFolder dir;
    const OrientedPicture picture = UprightTestPicture(64, 48);
    for (const ExifPlacement& placement : AllExifPlacements()) {
        for (int orientation : {0, 1, 3, 6, 8, 9, 0xFFFF}) {
            SCOPED_TRACE(PlacementName(placement) + " " + std::to_string(orientation));
            const std::string path = dir.Path("o.jpg");
            ASSERT_TRUE(WriteOrientedJpeg(path, picture, orientation, placement));
            std::unique_ptr<UtilImageFile> f(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
            ASSERT_TRUE(f);
            PhotoMetadata meta;
            ASSERT_EQ(f->GetPhotoMetadata(&meta, nullptr, nullptr), 0);
            EXPECT_EQ(meta.orientation, orientation >= 1 && orientation <= 8 ? orientation : 0);
            // The placement rule still holds for everything else.
            EXPECT_EQ(meta.status, placement.jfif ? -1 : 0);
        }
    }
    // A segment that says it is longer than the file, a directory pointing outside its
    // segment, and an "Exif" segment in an APP2: no orientation, no failure.
    const std::vector<uint8_t> noTiff = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i',  'f',
                                         0,    0,    'M',  'M',  0,    42,   0,   0,   0xFF, 0xF0};
    const std::vector<uint8_t> app2 = {
        0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x1A, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0,    8,
        0,    0,    0,    1,    0,    0x12, 1,   3,   0,   1,   0, 0, 0,   6,   0,  0xFF, 0xD9};
    for (const auto& bytes : {noTiff, app2}) {
        const std::string path = dir.Path("bad.jpg");
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        UtilImageFileJpeg f(path.c_str(), IMAGE_MODE_READ);
        EXPECT_EQ(f.ReadJpegOrientation(), 0);
    }
}
