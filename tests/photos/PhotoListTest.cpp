// Tests of the photo list: storage and page thumbnails, the cache file names, cache writes and
// clearing, file names and thumbnail drawing.
#include "PhotoTestSupport.h"

#include "common/Memory.h"
#include "common/Result.h"
#include "imaging/UtilImageFile.h"
#include "photos/DrawThumbnail.h"
#include "photos/PhotoList.h"
#include "photos/ThumbnailCache.h"
#include "platform/DrawSurface.h"
#include "platform/DrawTarget.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool Exists(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

void GivePicture(DibImage* p)
{
    p->pixels = static_cast<uint8_t*>(AllocMemory(8 * 8 * 3));
    FillBmpInfoHeader(&p->header, 8, 8, 24);
}

} // namespace

TEST(PhotoList, ReserveKeepsCountAndPageFreeStopsAtCount)
{
    PhotoList list;
    ASSERT_EQ(list.Reserve(10), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 10);
    EXPECT_EQ(list.At(0), nullptr);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list.Storage()[i].path[0], 0);
        GivePicture(&list.Storage()[i].displayPicture);
    }
    list.SetCount(7);
    // Grid of 3 columns x 1 row: the page at row 2 is entries 6..8, but only 6 is counted.
    list.FreePageThumbnails(2, 3, 1);
    EXPECT_NE(list[5].displayPicture.pixels, nullptr);
    EXPECT_EQ(list[6].displayPicture.pixels, nullptr);
    EXPECT_NE(list.Storage()[7].displayPicture.pixels, nullptr);
    list.FreePageThumbnails(-1, 3, 1);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(list[i].displayPicture.pixels, nullptr);
    }
    list.Free();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Storage(), nullptr);
}

TEST(PhotoList, FileNameKeepsAtMost64Bytes)
{
    char name[68];
    SetPhotoFileName(name, "/photos/short.jpg");
    EXPECT_STREQ(name, "short.jpg");
    const std::string longName = std::string(70, 'n') + ".jpg";
    SetPhotoFileName(name, ("/p/" + longName).c_str());
    EXPECT_EQ(std::string(name), longName.substr(0, 64));
    // A multi-byte character that would straddle byte 64 is left out whole.
    const std::string mb = std::string(63, 'x') + "\xE3\x81\x82" + "y.jpg";
    SetPhotoFileName(name, mb.c_str());
    EXPECT_EQ(std::string(name), std::string(63, 'x'));
}

TEST(PhotoList, CacheNamesSkipTakenNumbersAndStopAtTheLimit)
{
    TestFolder dir;
    ThumbnailCache cache;
    cache.folder = dir.Dir() + "/";
    WriteText(dir.Path("temp000000.v2.jpg"), "taken");
    char path[512];
    ASSERT_EQ(MakeThumbnailCacheName(&cache, path), 0);
    EXPECT_EQ(std::string(path), dir.Path("temp000001.v2.jpg"));
    EXPECT_EQ(cache.counter, 2);
    EXPECT_TRUE(Exists(path));
    struct stat st;
    ASSERT_EQ(::stat(path, &st), 0);
    EXPECT_EQ(st.st_size, 0);

    cache.counter = kThumbnailCacheLimit;
    WriteText(dir.Path("temp999999.v2.jpg"), "taken");
    EXPECT_EQ(MakeThumbnailCacheName(&cache, path), ERR_CREATE);

    // A missing folder fails at once instead of trying every number.
    ThumbnailCache missing;
    missing.folder = dir.Dir() + "/nothere/";
    missing.counter = 5;
    EXPECT_EQ(MakeThumbnailCacheName(&missing, path), ERR_CREATE);
    EXPECT_EQ(missing.counter, 5);
}

TEST(PhotoList, ThumbnailFileIsTheScaledPhotoAndClearEmptiesTheCache)
{
    TestFolder dir;
    const std::string photo = dir.Path("big.bmp");
    ASSERT_TRUE(WritePhoto(photo, {PhotoKind::Bmp, 400, 300}));
    ThumbnailCache cache;
    cache.folder = dir.MakeSub("ThumbnailTemps") + "/";
    char path[512];
    ASSERT_EQ(MakeThumbnailCacheName(&cache, path), 0);
    for (int embedded : {0, 1}) {
        int32_t box[2] = {160, 160};
        ASSERT_EQ(WriteThumbnailFile(path, photo.c_str(), 0, box, embedded), 0);
        EXPECT_EQ(box[0], 160);
        EXPECT_EQ(box[1], 120);
        std::unique_ptr<UtilImageFile> f(OpenImageFile(path, IMAGE_MODE_READ));
        ASSERT_TRUE(f);
        ImageInfo info;
        ASSERT_EQ(f->GetInfo(&info), 0);
        EXPECT_EQ(info.type, IMAGE_TYPE_JPEG);
        EXPECT_EQ(info.width, 160);
        EXPECT_EQ(info.height, 120);
        // Top row first: the pattern's red runs left to right, green top to bottom.
        std::vector<uint8_t> row(160 * 3);
        ASSERT_EQ(f->BeginRead(), 0);
        ASSERT_EQ(f->ReadLines(row.data(), nullptr, 0, 1), 0);
        f->EndRead();
        EXPECT_LT(row[1], 30) << embedded;
        EXPECT_GT(row[159 * 3], 220) << embedded;
    }
    int32_t box[2] = {160, 160};
    EXPECT_EQ(WriteThumbnailFile(path, dir.Path("none.jpg").c_str(), 0, box, 0), ERR_BADFILE);

    PhotoList list;
    ASSERT_EQ(list.Reserve(2), 0);
    list.SetCount(2);
    std::strcpy(list[0].cachePath, path);
    std::strcpy(list[0].cacheName, "temp000000.v2.jpg");
    cache.counter = 9;
    ::mkdir((cache.folder + "keep").c_str(), 0700);
    ClearThumbnailCache(&cache, &list);
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(cache.folder + "keep"));
    EXPECT_EQ(list[0].cachePath[0], 0);
    EXPECT_STREQ(list[0].cacheName, "temp000000.v2.jpg");
    EXPECT_EQ(cache.counter, 0);
}

TEST(PhotoList, ClearingTheCacheDeletesOnlyItsOwnFiles)
{
    TestFolder dir;
    const std::string outside = dir.Path("outside.jpg");
    WriteText(outside, "the user's photo");
    ThumbnailCache cache;
    cache.folder = dir.MakeSub("ThumbnailTemps") + "/";
    struct Entry {
        const char* name;
        bool cacheFile; // deleted by the clearing
    } entries[] = {
        // The names of this version and of the first cache, which had none.
        {"temp000000.v2.jpg", true}, {"temp999999.v2.jpg", true},  {"temp000005.v3.jpg", true},
        {"temp000000.jpg", true},    {"temp999999.jpg", true},     {"temp00001.jpg", false},
        {"temp0000001.jpg", false},  {"TEMP000002.JPG", false},    {"temp000003.jpg.txt", false},
        {"temp000006.v.jpg", false}, {"temp000007.v0.jpg", false}, {"temp000008.v2.jpeg", false},
        {"photo.jpg", false},        {"notes.txt", false},
    };
    for (const Entry& e : entries) {
        WriteText(cache.folder + e.name, "x");
    }
    // A link under a cache name goes itself; what it points to stays.
    ASSERT_EQ(::symlink(outside.c_str(), (cache.folder + "temp000004.jpg").c_str()), 0);
    ClearThumbnailCache(&cache, nullptr);
    for (const Entry& e : entries) {
        EXPECT_EQ(Exists(cache.folder + e.name), !e.cacheFile) << e.name;
    }
    struct stat st;
    EXPECT_NE(::lstat((cache.folder + "temp000004.jpg").c_str(), &st), 0);
    EXPECT_TRUE(Exists(outside));
}

TEST(PhotoList, PerUserCacheFolderIsMadeAgainAndNeverUsedThroughALink)
{
    TestFolder dir;
    ScopedEnv env("XDG_CACHE_HOME", dir.Path("cache").c_str());
    ThumbnailCache cache = DefaultThumbnailCache();
    ASSERT_EQ(cache.folder, dir.Path("cache/kestrova/ThumbnailTemps/"));
    char path[512];
    ASSERT_EQ(MakeThumbnailCacheName(&cache, path), 0);
    EXPECT_EQ(std::string(path), cache.folder + "temp000000.v2.jpg");
    struct stat st;
    ASSERT_EQ(::stat(cache.folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link to the user's photo folder in its place: quitting deletes none of the photos,
    // even those that look like cache files, and no cache file is made there.
    const std::string photos = dir.MakeSub("Pictures");
    for (const char* name : {"temp000000.jpg", "temp000001.jpg", "holiday.jpg"}) {
        WriteText(photos + "/" + name, "photo");
    }
    std::filesystem::remove_all(cache.folder);
    ASSERT_EQ(::symlink(photos.c_str(), dir.Path("cache/kestrova/ThumbnailTemps").c_str()), 0);
    cache.counter = 2;
    EXPECT_EQ(MakeThumbnailCacheName(&cache, path), ERR_CREATE);
    ClearThumbnailCache(&cache, nullptr);
    for (const char* name : {"temp000000.jpg", "temp000001.jpg", "holiday.jpg"}) {
        EXPECT_TRUE(Exists(photos + "/" + name)) << name;
    }
    EXPECT_FALSE(Exists(photos + "/temp000002.v2.jpg"));
}

TEST(PhotoList, ScaleImageToBitmapPacksRowsAndKeepsTheMask)
{
    TestFolder dir;
    const std::string p = dir.Path("m.tga");
    ASSERT_TRUE(WritePhoto(p, {PhotoKind::Targa, 30, 10}));
    std::unique_ptr<UtilImageFile> f(OpenImageFile(p.c_str(), IMAGE_MODE_READ));
    ASSERT_TRUE(f);
    DibImage pic;
    int32_t box[2] = {15, 15};
    ASSERT_EQ(ScaleImageToBitmap(f.get(), &pic, box), 0);
    EXPECT_EQ(box[0], 15);
    EXPECT_EQ(box[1], 5);
    // Column x takes source column 2x: red of the pattern grows with x.
    EXPECT_EQ(pic.pixels[0], 0);
    EXPECT_EQ(pic.pixels[14 * 3], uint8_t(28 * 255 / 29));
    // Row 1 follows row 0 at exactly 15 x 3 bytes; green grows with the source row (2).
    EXPECT_EQ(pic.pixels[15 * 3 + 1], uint8_t(2 * 255 / 9));
    ASSERT_NE(pic.mask, nullptr);
    EXPECT_EQ(pic.mask[0], 255);
    EXPECT_EQ(pic.mask[3], 255 - 6);
    EXPECT_EQ(pic.mask[15 + 3], 255 - 6);
    FreeDibImage(&pic);
}

TEST(PhotoList, DrawThumbnailCentresOnOneAxisAndKeepsThePicture)
{
    TestFolder dir;
    const std::string p = dir.Path("w.bmp");
    ASSERT_TRUE(WritePhoto(p, {PhotoKind::Bmp, 80, 40}));
    uint8_t* pixels = nullptr;
    std::unique_ptr<DrawTarget> dc = CreateMemorySurface(100, 100, &pixels);
    ASSERT_TRUE(dc);
    const RECT cell{10, 10, 90, 90};
    DibImage kept;
    int32_t size[2] = {80, 80};
    ASSERT_EQ(DrawThumbnail(dc.get(), cell, 0, size, "", p.c_str(), 0, &kept), 0);
    ASSERT_NE(kept.pixels, nullptr);
    EXPECT_EQ(kept.header.biWidth, 80);
    PixelView view;
    ASSERT_TRUE(GetSurfacePixels(dc.get(), &view));
    auto blank = [&](int x, int y) {
        const uint8_t* px = view.Row(y) + x * 3;
        return px[0] == 0 && px[1] == 0 && px[2] == 0;
    };
    // 80 x 40 in an 80 x 80 cell: rows 30..69 are drawn, the bands above and below are not.
    EXPECT_TRUE(blank(50, 29));
    EXPECT_FALSE(blank(89, 69));
    EXPECT_TRUE(blank(50, 70));

    // Turned a quarter: 40 x 80, centred horizontally.
    std::unique_ptr<DrawTarget> dc2 = CreateMemorySurface(100, 100, &pixels);
    ASSERT_EQ(DrawThumbnail(dc2.get(), cell, 90, size, "", p.c_str(), 0, &kept), 0);
    ASSERT_TRUE(GetSurfacePixels(dc2.get(), &view));
    EXPECT_TRUE(blank(29, 50));
    EXPECT_FALSE(blank(31, 50));
    EXPECT_TRUE(blank(70, 50));
    FreeDibImage(&kept);

    EXPECT_EQ(DrawThumbnail(dc.get(), cell, 0, size, "", dir.Path("gone.bmp").c_str(), 0, nullptr),
              ERR_BADFILE);
    // A stale cache path falls back to the photo.
    EXPECT_EQ(DrawThumbnail(dc.get(), cell, 0, size, dir.Path("gone.v2.jpg").c_str(), p.c_str(), 0,
                            nullptr),
              0);
}
