// Tests of the photo loader thread: a mixed folder in every sort order, stopping, destroying
// while loading, the 999-photo limit, a second scan, the entry fields, the camera's turn and
// where a JPEG's metadata stands.
#include "JpegDecodeLog.h"
#include "PhotoTestSupport.h"

#include "common/Drives.h"
#include "common/Result.h"
#include "imaging/UtilImageFile.h"
#include "imaging/UtilImageFileJpeg.h"
#include "photos/DrawThumbnail.h"
#include "photos/PhotoLoader.h"
#include "platform/DrawSurface.h"
#include "platform/DrawTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr COLORREF kBarColor = 0x30C030;
const RECT kBar{20, 505, 220, 515};

// The window as the loader sees it: a memory screen, page clears answered at once, and the
// end reported through a condition.
class TestView : public PhotoLoaderView
{
  public:
    TestView() { screen_ = CreateMemorySurface(600, 520, &pixels_); }
    void ClearGridPage(PhotoLoaderJob& job) override
    {
        ++pages;
        if (blockPages) {
            job.WaitPageCleared(); // nobody answers: only a stop ends the wait
            return;
        }
        job.PageCleared();
    }
    void DrawLocked(const std::function<void(DrawTarget&)>& draw, const RECT&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        draw(*screen_);
        ++draws;
        if (onDraw) {
            onDraw(draws);
        }
    }
    void PostDone(PhotoLoaderJob&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++doneCount;
        cv_.notify_all();
    }
    bool WaitDone()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return doneCount > 0; });
    }
    bool BarFilledTo(int x)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        PixelView v;
        GetSurfacePixels(screen_.get(), &v);
        const uint8_t* p = v.Row(kBar.top) + x * 3;
        return p[0] == 0x30 && p[1] == 0xC0 && p[2] == 0x30;
    }

    int pages = 0;
    int draws = 0;
    int doneCount = 0;
    bool blockPages = false;
    std::function<void(int)> onDraw;

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::unique_ptr<DrawTarget> screen_;
    uint8_t* pixels_ = nullptr;
};

struct Harness {
    TestFolder cacheDir;
    ThumbnailCache cache;
    std::vector<RECT> cells;
    TestView view;
    PhotoLoaderJob job;
    PhotoSourceSet sources;
    std::unique_ptr<PhotoFileList> files;

    Harness()
    {
        cache.folder = cacheDir.Dir() + "/";
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 7; ++c) {
                cells.push_back(RECT{4 + c * 82, 28 + r * 94, 4 + c * 82 + 80, 28 + r * 94 + 92});
            }
        }
        job.cellWidth = 80;
        job.cellHeight = 92;
        job.cellsPerPage = int(cells.size());
        job.cells = cells.data();
        job.view = &view;
        job.panelId = 7;
        job.sources = &sources;
        job.cache = &cache;
        job.selectPhotoCount = 2;
        job.display.bar = kBar;
        job.display.barColor = kBarColor;
        job.display.font.height = 12;
    }
    // Scans the folder, sorts and starts; false when there was nothing new.
    bool Start(PhotoLoader& loader, PhotoList& list, const std::string& folder,
               const PhotoScanSettings& s, int kind, int descending)
    {
        files = std::make_unique<PhotoFileList>();
        sources.ExportNew(folder.c_str(), true, files.get(), false, s);
        if (files->Count() == 0) {
            return false;
        }
        files->Sort(kind, descending);
        job.files = files->Entries();
        job.fileCount = files->Count();
        job.fileList = files.get();
        view.doneCount = 0;
        return loader.Start(&job, &list) == 0;
    }
};

PhotoScanSettings TestSettings()
{
    PhotoScanSettings s;
    s.minimumWidth = 8;
    s.minimumHeight = 8;
    s.fileExtension = "jpg;bmp;tif;tga;";
    return s;
}

struct MixedFolder {
    TestFolder dir;
    // Accepted files with their sort keys.
    struct Photo {
        std::string name;
        int64_t mtime;
        int64_t date; // the sort date in seconds (EXIF date or mtime)
    };
    std::vector<Photo> accepted;

    MixedFolder()
    {
        const PhotoKind kinds[] = {PhotoKind::Jpeg, PhotoKind::JpegExif, PhotoKind::Bmp,
                                   PhotoKind::Targa, PhotoKind::Tiff};
        const char* ext[] = {"jpg", "jpg", "bmp", "tga", "tif"};
        for (int i = 0; i < 26; ++i) {
            const int k = i % 5;
            char name[32];
            snprintf(name, sizeof name, "p%02d_%d.%s", (i * 7) % 26, k, ext[k]);
            PhotoSpec spec{kinds[k], 200, 150, i};
            char date[24];
            int64_t dateSeconds = 0;
            if (kinds[k] == PhotoKind::JpegExif) {
                // Camera dates in 2001, in the reverse order of the files.
                snprintf(date, sizeof date, "2001:01:01 00:%02d:00", 59 - i);
                spec.exifDate = date;
                dateSeconds = 978307200 + (59 - i) * 60;
            }
            Add(name, spec, 1600000000 + ((i * 11) % 26) * 100, dateSeconds);
        }
        Add("UPPER.JPG", PhotoSpec{PhotoKind::Jpeg, 200, 150, 99}, 1600009999, 0);
        Reject("small.bmp", PhotoSpec{PhotoKind::Bmp, 6, 6});
        Reject("elongated.bmp", PhotoSpec{PhotoKind::Bmp, 800, 10});
        WriteText(dir.Path("corrupt.jpg"), std::string("\xFF\xD8\xFF\xE0garbage", 11));
    }
    void Add(const std::string& name, const PhotoSpec& spec, int64_t mtime, int64_t date)
    {
        EXPECT_TRUE(WritePhoto(dir.Path(name), spec)) << name;
        SetModificationTime(dir.Path(name), mtime);
        accepted.push_back({name, mtime, date ? date : mtime});
    }
    void Reject(const std::string& name, const PhotoSpec& spec)
    {
        EXPECT_TRUE(WritePhoto(dir.Path(name), spec)) << name;
    }
};

std::vector<std::string> ListNames(const PhotoList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) {
        out.emplace_back(list[i].fileName);
    }
    return out;
}

} // namespace

TEST(PhotoLoader, MixedFolderLoadsInEverySortOrder)
{
    // Local times of the dates are those of UTC, so expected texts do not depend on the zone.
    setenv("TZ", "UTC", 1);
    tzset();
    MixedFolder folder;
    ASSERT_EQ(folder.accepted.size(), 27u);
    const PhotoScanSettings s = TestSettings();
    for (int kind : {PHOTOSORT_PATH, PHOTOSORT_DATE, PHOTOSORT_LASTWRITE}) {
        for (int desc : {0, 1}) {
            std::vector<MixedFolder::Photo> expected = folder.accepted;
            std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
                if (kind == PHOTOSORT_PATH) {
                    std::string la = a.name, lb = b.name;
                    for (auto* s : {&la, &lb}) {
                        std::transform(s->begin(), s->end(), s->begin(), ::tolower);
                    }
                    return desc ? lb < la : la < lb;
                }
                const int64_t ka = kind == PHOTOSORT_DATE ? a.date : a.mtime;
                const int64_t kb = kind == PHOTOSORT_DATE ? b.date : b.mtime;
                return desc ? kb < ka : ka < kb;
            });
            std::vector<std::string> names;
            for (const auto& p : expected) {
                names.push_back(p.name);
            }

            Harness h;
            PhotoList list;
            PhotoLoader loader;
            ASSERT_TRUE(h.Start(loader, list, folder.dir.Dir(), s, kind, desc));
            ASSERT_TRUE(h.view.WaitDone());
            EXPECT_EQ(list.Count(), 0); // published only by the completion step
            EXPECT_EQ(loader.Finish(&list), 27);
            EXPECT_EQ(ListNames(list), names) << kind << " " << desc;
            EXPECT_EQ(h.view.doneCount, 1);
            EXPECT_EQ(h.job.completion.done.load(), 1);
            EXPECT_EQ(
                PhotoLoaderJob::FromDoneAddress(reinterpret_cast<intptr_t>(&h.job.completion.done)),
                &h.job);
            EXPECT_EQ(h.job.failed.load(), 0);
            EXPECT_EQ(h.view.draws, 27);
            EXPECT_EQ(h.view.pages, 1);
            EXPECT_TRUE(h.view.BarFilledTo(kBar.right - 1));
            EXPECT_EQ(h.sources.AddedCount(), 27u);
            for (int i = 0; i < list.Count(); ++i) {
                EXPECT_EQ(list[i].ordinal, i + 1);
                EXPECT_EQ(list[i].copies, 2);
                EXPECT_EQ(list[i].correction.kind, CORRECTION_SCENE);
                EXPECT_EQ(list[i].width, 200);
            }
        }
    }
}

TEST(PhotoLoader, EntryFieldsAndThumbnailCacheRule)
{
    setenv("TZ", "UTC", 1);
    tzset();
    TestFolder dir;
    const std::string exifPath = dir.Path("a_exif.jpg");
    PhotoSpec exif{PhotoKind::JpegExif, 200, 150, 1, "2005:06:07 08:09:10", "CAM-9", 1};
    ASSERT_TRUE(WritePhoto(exifPath, exif));
    ASSERT_TRUE(WritePhoto(dir.Path("b_plain.bmp"), {PhotoKind::Bmp, 200, 150}));
    SetModificationTime(dir.Path("b_plain.bmp"), 1262304000); // 2010-01-01 00:00:00

    for (bool removable : {false, true}) {
        Harness h;
        h.job.driveKind = removable ? +[](const char*) { return DRIVEKIND_REMOVABLE; }
                                    : +[](const char*) { return DRIVEKIND_FIXED; };
        PhotoList list;
        PhotoLoader loader;
        ASSERT_TRUE(h.Start(loader, list, dir.Dir(), TestSettings(), PHOTOSORT_PATH, 0));
        ASSERT_TRUE(h.view.WaitDone());
        ASSERT_EQ(loader.Finish(&list), 2);
        const PhotoEntry& e = list[0];
        EXPECT_STREQ(e.fileName, "a_exif.jpg");
        EXPECT_STREQ(e.modelText, "CAM-9");
        EXPECT_STREQ(e.shootingDate, "2005.06.07 08:09:10");
        EXPECT_EQ(e.imageType, IMAGE_TYPE_JPEG);
        EXPECT_GT(e.fileSize, 0);
        EXPECT_EQ(e.thumbnailWidth, 80);
        EXPECT_EQ(e.thumbnailHeight, 60);
        // EXIF files are cached only from removable drives.
        EXPECT_EQ(e.cachePath[0] != 0, removable);
        const PhotoEntry& b = list[1];
        EXPECT_STREQ(b.shootingDate, "2010.01.01 00:00:00");
        EXPECT_STREQ(b.fileDate, "2010.01.01 00:00:00");
        EXPECT_STREQ(b.flashText, "");
        EXPECT_NE(b.cachePath[0], 0);
        EXPECT_EQ(std::string(b.cacheName).substr(0, 4), "temp");
    }
}

TEST(PhotoLoader, FillHandsTheGridThePictureItsCellShows)
{
    TestFolder dir, cacheDir;
    struct Case {
        const char* name;
        PhotoSpec spec;
        bool cached; // on a fixed drive files whose EXIF thumbnail the cell takes are not cached
    } cases[] = {{"plain.jpg", {PhotoKind::Jpeg, 200, 150, 2}, true},
                 {"portrait.bmp", {PhotoKind::Bmp, 150, 200, 3}, true},
                 {"exif.jpg", {PhotoKind::JpegExif, 200, 150, 4, "2005:06:07 08:09:10"}, false}};
    for (const Case& c : cases) {
        PhotoFileRecord record;
        std::snprintf(record.path, sizeof record.path, "%s", dir.Path(c.name).c_str());
        ASSERT_TRUE(WritePhoto(record.path, c.spec)) << c.name;
        ThumbnailCache cache;
        cache.folder = cacheDir.Dir() + "/";
        DibImage shown;
        PhotoEntryFill fill;
        fill.cache = &cache;
        fill.displayWidth = fill.displayHeight = fill.cacheWidth = 80;
        fill.cacheHeight = 92;
        fill.driveKind = [](const char*) { return DRIVEKIND_FIXED; };
        fill.gridPicture = &shown;
        fill.gridWidth = 80;
        fill.gridHeight = 92;
        PhotoEntry e;
        ASSERT_EQ(FillPhotoEntry(&e, record, fill), 0) << c.name;
        ASSERT_EQ(e.cachePath[0] != 0, c.cached) << c.name;
        ASSERT_NE(shown.pixels, nullptr) << c.name;
        // What the grid would read: the cache file, else the photo, into the cell.
        std::unique_ptr<UtilImageFile> file(
            OpenImageFile(c.cached ? e.cachePath : record.path, IMAGE_MODE_READ));
        ASSERT_TRUE(file) << c.name;
        DibImage read;
        int32_t w = 80, h = 92;
        ASSERT_EQ(file->ReadScaled(&read, &w, &h), 0) << c.name;
        EXPECT_EQ(shown.header.biWidth, w) << c.name;
        EXPECT_EQ(std::abs(shown.header.biHeight), h) << c.name;
        // The cache file's compression is all that may differ.
        const size_t bytes = DibPixelBytes(w, h);
        int64_t diff = 0;
        for (size_t i = 0; i < bytes; ++i)
            diff += std::abs(int(shown.pixels[i]) - int(read.pixels[i]));
        if (c.cached) {
            EXPECT_LT(diff / int64_t(bytes), 12) << c.name;
        } else {
            EXPECT_EQ(diff, 0) << c.name;
        }
        FreeDibImage(&read);
        FreeDibImage(&shown);
    }
}

namespace
{
// The loader's fill for a grid cell `cell` wide (and 12 higher, for its label), caching into
// `cache`, on a removable or a fixed drive; with the cell's picture into `grid` when not null
// (the loader's fill), else without one (the start-up fill).
PhotoEntryFill CellFill(ThumbnailCache* cache, int cell, bool removable, DibImage* grid)
{
    PhotoEntryFill fill;
    fill.cache = cache;
    fill.displayWidth = fill.displayHeight = fill.cacheWidth = cell;
    fill.cacheHeight = cell + 12;
    fill.driveKind = removable ? +[](const char*) { return DRIVEKIND_REMOVABLE; }
                               : +[](const char*) { return DRIVEKIND_FIXED; };
    if (grid != nullptr) {
        fill.gridPicture = grid;
        fill.gridWidth = cell;
        fill.gridHeight = cell + 12;
    }
    return fill;
}
} // namespace

// Each photo is decoded at most once while its entry is filled: the thumbnail's size comes
// from the header (or the EXIF thumbnail a small box takes), the grid's picture and the cache
// file from the one decode. The size is what the scaled read into the display box gives.
TEST(PhotoLoader, FillDecodesEachPhotoAtMostOnce)
{
    TestFolder dir, cacheDir;
    constexpr int kW = 640, kH = 480;
    struct Case {
        const char* name;
        PhotoKind kind;
        bool removable;
        int cell;    // the grid cell's width (its height is cell + 12)
        bool grid;   // the loader's fill, with the cell's picture; else the start-up one
        int decodes; // of the 640 x 480 picture itself
    } cases[] = {
        {"no EXIF", PhotoKind::Jpeg, false, 80, true, 1},
        {"no EXIF, card", PhotoKind::Jpeg, true, 80, true, 1},
        {"EXIF thumbnail", PhotoKind::JpegExif, false, 80, true, 0},
        {"EXIF thumbnail, card", PhotoKind::JpegExif, true, 80, true, 0},
        {"EXIF thumbnail, large cell", PhotoKind::JpegExif, false, 300, true, 1},
        {"EXIF without thumbnail", PhotoKind::JpegExifPlain, false, 80, true, 1},
        {"EXIF without thumbnail, card", PhotoKind::JpegExifPlain, true, 80, true, 1},
        {"EXIF without thumbnail, start-up", PhotoKind::JpegExifPlain, false, 80, false, 1},
        {"EXIF thumbnail, start-up", PhotoKind::JpegExif, false, 80, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoFileRecord record;
        std::snprintf(record.path, sizeof record.path, "%s", dir.Path("p.jpg").c_str());
        ASSERT_TRUE(WritePhoto(record.path, {c.kind, kW, kH, 5, "2005:06:07 08:09:10"}));
        ThumbnailCache cache;
        cache.folder = cacheDir.Dir() + "/";
        DibImage shown;
        const PhotoEntryFill fill =
            CellFill(&cache, c.cell, c.removable, c.grid ? &shown : nullptr);
        jpegdecodelog::Clear();
        PhotoEntry e;
        ASSERT_EQ(FillPhotoEntry(&e, record, fill), 0);
        EXPECT_EQ(jpegdecodelog::CountOf(kW, kH), c.decodes);
        EXPECT_EQ(shown.pixels != nullptr, c.grid);
        FreeDibImage(&shown);
        std::unique_ptr<UtilImageFile> file(OpenImageFile(record.path, IMAGE_MODE_READ));
        ASSERT_TRUE(file);
        DibImage read;
        int32_t w = c.cell, h = c.cell;
        ASSERT_EQ(file->ReadScaled(&read, &w, &h), 0);
        FreeDibImage(&read);
        EXPECT_EQ(e.thumbnailWidth, w);
        EXPECT_EQ(e.thumbnailHeight, h);
    }
}

// A photo whose EXIF block holds no thumbnail the grid can take is cached on a fixed drive as
// one without EXIF data is, so that showing it again (the grid lets a page's pictures go when
// it leaves the page) reads the cache instead of decoding the photo; one whose EXIF thumbnail
// the cell takes is still not cached.
TEST(PhotoLoader, PhotoWithoutAUsableExifThumbnailIsCachedAndShownAgainWithoutADecode)
{
    TestFolder dir, cacheDir;
    constexpr int kW = 640, kH = 480;
    struct Case {
        const char* name;
        PhotoKind kind;
        int cell;
        bool cached;
    } cases[] = {
        {"EXIF without thumbnail", PhotoKind::JpegExifPlain, 80, true},
        {"EXIF thumbnail too small for the cell", PhotoKind::JpegExif, 300, true},
        {"EXIF thumbnail the cell takes", PhotoKind::JpegExif, 80, false},
        {"no EXIF", PhotoKind::Jpeg, 80, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoFileRecord record;
        std::snprintf(record.path, sizeof record.path, "%s", dir.Path("p.jpg").c_str());
        ASSERT_TRUE(WritePhoto(record.path, {c.kind, kW, kH, 5, "2005:06:07 08:09:10"}));
        ThumbnailCache cache;
        cache.folder = cacheDir.Dir() + "/";
        DibImage shown;
        const PhotoEntryFill fill = CellFill(&cache, c.cell, false, &shown);
        jpegdecodelog::Clear();
        PhotoEntry e;
        ASSERT_EQ(FillPhotoEntry(&e, record, fill), 0);
        // The fill itself decodes the photo at most once, for the cache and the grid together.
        EXPECT_LE(jpegdecodelog::CountOf(kW, kH), 1);
        ASSERT_NE(shown.pixels, nullptr);
        FreeDibImage(&shown);
        EXPECT_EQ(e.cachePath[0] != 0, c.cached);
        if (c.cached) {
            EXPECT_TRUE(std::filesystem::exists(e.cachePath));
            std::unique_ptr<UtilImageFile> file(OpenImageFile(e.cachePath, IMAGE_MODE_READ));
            ASSERT_TRUE(file);
            ImageInfo info;
            ASSERT_EQ(file->GetInfo(&info), 0);
            // The cache holds the photo's own picture in the cell, not its EXIF thumbnail.
            EXPECT_EQ(std::max(info.width, info.height), std::max(160, c.cell));
        }
        // The grid shows the photo again twice, from nothing kept, as after a page flip.
        for (int again = 0; again < 2; ++again) {
            jpegdecodelog::Clear();
            auto screen = CreateMemorySurface(c.cell, c.cell + 12, nullptr);
            int32_t size[2] = {e.thumbnailWidth, e.thumbnailHeight};
            ASSERT_EQ(DrawThumbnail(screen.get(), RECT{0, 0, c.cell, c.cell + 12}, 0, size,
                                    e.cachePath, record.path, e.cameraOrientation, nullptr),
                      0);
            EXPECT_EQ(jpegdecodelog::CountOf(kW, kH), 0) << "showing " << again + 1;
        }
        if (e.cachePath[0])
            std::remove(e.cachePath);
    }
}

TEST(PhotoLoader, StopHalfwayKeepsTheLoadedPhotos)
{
    MixedFolder folder;
    Harness h;
    PhotoList list;
    PhotoLoader loader;
    h.view.onDraw = [&](int draws) {
        if (draws == 10) {
            loader.RequestStop();
        }
    };
    ASSERT_TRUE(h.Start(loader, list, folder.dir.Dir(), TestSettings(), PHOTOSORT_PATH, 0));
    ASSERT_TRUE(h.view.WaitDone());
    EXPECT_EQ(loader.Finish(&list), 10);
    EXPECT_EQ(list.Count(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list[i].ordinal, i + 1);
        EXPECT_NE(list[i].path[0], 0);
    }
    EXPECT_EQ(h.view.doneCount, 1);
    EXPECT_EQ(h.sources.AddedCount(), 10u);
}

TEST(PhotoLoader, DestroyingWhileLoadingWaitsForTheThread)
{
    MixedFolder folder;
    Harness h;
    h.view.blockPages = true; // the page clear is never answered, as when the window is going
    PhotoList list;
    {
        PhotoLoader loader;
        ASSERT_TRUE(h.Start(loader, list, folder.dir.Dir(), TestSettings(), PHOTOSORT_PATH, 0));
    } // the destructor stops the run and waits for the thread
    EXPECT_EQ(h.view.doneCount, 1);
    EXPECT_EQ(h.job.completion.done.load(), 1);
    EXPECT_EQ(h.job.index.load(), 0);
}

TEST(PhotoLoader, ListNeverGrowsBeyond999)
{
    TestFolder dir;
    const std::string a = dir.MakeSub("a"), b = dir.MakeSub("b");
    for (int i = 0; i < 1002; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/%04d.bmp", i);
        ASSERT_TRUE(WritePhoto(a + name, {PhotoKind::Bmp, 8, 8, i}));
    }
    for (int i = 0; i < 3; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/%04d.bmp", i);
        ASSERT_TRUE(WritePhoto(b + name, {PhotoKind::Bmp, 8, 8, i}));
    }
    Harness h;
    h.job.cache = nullptr; // no cache files: keeps a thousand photos quick
    PhotoList list;
    PhotoLoader loader;
    ASSERT_TRUE(h.Start(loader, list, a, TestSettings(), PHOTOSORT_PATH, 0));
    ASSERT_TRUE(h.view.WaitDone());
    EXPECT_EQ(loader.Finish(&list), 999);
    EXPECT_EQ(h.job.failed.load(), 0);
    EXPECT_EQ(h.view.pages, (999 + 34) / 35);
    EXPECT_TRUE(h.view.BarFilledTo(kBar.right - 1));
    EXPECT_STREQ(list[998].fileName, "0998.bmp");
    EXPECT_EQ(h.job.listFull.load(), 3) << "the files the full list could not take are counted";

    ASSERT_TRUE(h.Start(loader, list, b, TestSettings(), PHOTOSORT_PATH, 0));
    ASSERT_TRUE(h.view.WaitDone());
    EXPECT_EQ(loader.Finish(&list), 0);
    EXPECT_EQ(list.Count(), 999);
    EXPECT_EQ(h.view.doneCount, 1);
    EXPECT_EQ(h.job.listFull.load(), 3) << "a folder added to a full list is told whole";
}

TEST(PhotoLoader, SecondScanBringsOnlyNewFiles)
{
    TestFolder dir;
    for (const char* n : {"1.jpg", "2.jpg", "3.bmp"}) {
        ASSERT_TRUE(WritePhoto(dir.Path(n), {PhotoKind::Jpeg, 40, 30}));
    }
    Harness h;
    PhotoList list;
    PhotoLoader loader;
    ASSERT_TRUE(h.Start(loader, list, dir.Dir(), TestSettings(), PHOTOSORT_PATH, 0));
    ASSERT_TRUE(h.view.WaitDone());
    ASSERT_EQ(loader.Finish(&list), 3);
    EXPECT_FALSE(h.Start(loader, list, dir.Dir(), TestSettings(), PHOTOSORT_PATH, 0));
    ASSERT_TRUE(WritePhoto(dir.Path("4.jpg"), {PhotoKind::Jpeg, 40, 30}));
    ASSERT_TRUE(WritePhoto(dir.Path("0.tif"), {PhotoKind::Tiff, 40, 30}));
    ASSERT_TRUE(h.Start(loader, list, dir.Dir(), TestSettings(), PHOTOSORT_PATH, 0));
    ASSERT_TRUE(h.view.WaitDone());
    ASSERT_EQ(loader.Finish(&list), 2);
    EXPECT_EQ(ListNames(list),
              (std::vector<std::string>{"1.jpg", "2.jpg", "3.bmp", "0.tif", "4.jpg"}));
    EXPECT_EQ(list[3].ordinal, 4);
}

TEST(PhotoLoader, UnreadablePhotoIsSkippedAndItsPlaceReused)
{
    TestFolder dir;
    ASSERT_TRUE(WritePhoto(dir.Path("a.bmp"), {PhotoKind::Bmp, 200, 150}));
    ASSERT_TRUE(WritePhoto(dir.Path("c.bmp"), {PhotoKind::Bmp, 200, 150}));
    // A JPEG whose header is whole but whose data stops early: it passes the scan and fails
    // at its first read. (A BMP cut short is refused by the scan itself.)
    ASSERT_TRUE(WritePhoto(dir.Path("b.jpg"), {PhotoKind::Jpeg, 200, 150}));
    ASSERT_EQ(::truncate(dir.Path("b.jpg").c_str(), 700), 0);
    Harness h;
    PhotoList list;
    PhotoLoader loader;
    ASSERT_TRUE(h.Start(loader, list, dir.Dir(), TestSettings(), PHOTOSORT_PATH, 0));
    ASSERT_TRUE(h.view.WaitDone());
    ASSERT_EQ(loader.Finish(&list), 2);
    EXPECT_EQ(h.job.failed.load(), 1);
    EXPECT_EQ(ListNames(list), (std::vector<std::string>{"a.bmp", "c.bmp"}));
    EXPECT_EQ(list[1].ordinal, 2);
    EXPECT_EQ(h.sources.AddedCount(), 2u);
}

// The workers prepare a few files ahead of the list; a stop (halfway, or at the first page
// clear) leaves in the cache exactly the thumbnails of the photos that were taken.
TEST(PhotoLoader, StoppedRunLeavesOnlyTheTakenPhotosThumbnails)
{
    MixedFolder folder;
    for (const int stopAt : {0, 10}) {
        SCOPED_TRACE("stop after " + std::to_string(stopAt) + " drawn");
        Harness h;
        h.view.blockPages = stopAt == 0;
        PhotoList list;
        PhotoLoader loader;
        h.view.onDraw = [&](int draws) {
            if (draws == stopAt) {
                loader.RequestStop();
            }
        };
        ASSERT_TRUE(h.Start(loader, list, folder.dir.Dir(), TestSettings(), PHOTOSORT_PATH, 0));
        if (stopAt == 0) {
            loader.RequestStop();
        }
        ASSERT_TRUE(h.view.WaitDone());
        EXPECT_EQ(loader.Finish(&list), stopAt);
        std::vector<std::string> kept;
        for (int i = 0; i < list.Count(); ++i) {
            if (list[i].cachePath[0]) {
                kept.emplace_back(list[i].cacheName);
            }
        }
        std::vector<std::string> files;
        for (const auto& f : std::filesystem::directory_iterator(h.cacheDir.Dir())) {
            files.push_back(f.path().filename().string());
        }
        std::sort(files.begin(), files.end());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(files, kept);
    }
}

namespace
{

// Loads every photo of the folder in path order; the entries by file name.
std::map<std::string, PhotoEntry> LoadFolder(const TestFolder& dir)
{
    Harness h;
    PhotoList list;
    PhotoLoader loader;
    std::map<std::string, PhotoEntry> byName;
    EXPECT_TRUE(h.Start(loader, list, dir.Dir(), TestSettings(), PHOTOSORT_PATH, 0));
    EXPECT_TRUE(h.view.WaitDone());
    const int count = loader.Finish(&list);
    for (int i = 0; i < count; ++i) {
        PhotoEntry e = list[i];
        e.displayPicture = DibImage{};
        e.originalPicture = DibImage{};
        byName[e.fileName] = e;
    }
    return byName;
}

} // namespace

TEST(PhotoLoader, CameraOrientationIsThePhotosOwnGeometryAndNoTurnOfTheUser)
{
    struct Case {
        int orientation; // 0: no tag
        int kept;        // the entry's orientation
        bool across;     // the upright photo is 150 x 200
    } cases[] = {{0, 0, false}, {1, 1, false}, {2, 2, false}, {3, 3, false}, {4, 4, false},
                 {5, 5, true},  {6, 6, true},  {7, 7, true},  {8, 8, true},  {9, 0, false}};
    TestFolder dir;
    for (const Case& c : cases) {
        PhotoSpec spec{PhotoKind::JpegExif, 200, 150, c.orientation, "2005:06:07 08:09:10"};
        spec.orientation = c.orientation;
        ASSERT_TRUE(WritePhoto(dir.Path("o" + std::to_string(c.orientation) + ".jpg"), spec));
    }
    // A picture without any metadata is never turned.
    ASSERT_TRUE(WritePhoto(dir.Path("plain.bmp"), {PhotoKind::Bmp, 200, 150}));
    const std::map<std::string, PhotoEntry> loaded = LoadFolder(dir);
    ASSERT_EQ(loaded.size(), std::size(cases) + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const PhotoEntry& e = loaded.at("o" + std::to_string(c.orientation) + ".jpg");
        EXPECT_EQ(e.cameraOrientation, c.kept);
        // The camera's turn is not the user's: layouts turn the photo to fit as any other.
        EXPECT_EQ(e.rotation, 0);
        EXPECT_EQ(e.userRotation, 0);
        EXPECT_EQ(e.width, c.across ? 150 : 200);
        EXPECT_EQ(e.height, c.across ? 200 : 150);
        EXPECT_EQ(e.thumbnailWidth > e.thumbnailHeight, !c.across);
        EXPECT_STREQ(e.modelText, "TESTCAM") << "the metadata was read";
    }
    EXPECT_EQ(loaded.at("plain.bmp").cameraOrientation, 0);
    EXPECT_EQ(loaded.at("plain.bmp").userRotation, 0);
}

TEST(PhotoLoader, MetadataPlacementDecidesKindFieldsAndCorrection)
{
    // Every EXIF segment names the model, a date and orientation 6, with or without the
    // camera's print-matching data; only where its placement gives it the EXIF kind is any of
    // it read, but the orientation, the photo's own geometry, is read wherever it stands.
    const std::string app12Text = "Shutter=16667\nFlash=1\n";
    const std::vector<uint8_t> app12 =
        JpegSegment(0xEC, std::vector<uint8_t>(app12Text.begin(), app12Text.end()));
    const std::vector<uint8_t> jfxx = JpegSegment(0xE0, {'J', 'F', 'X', 'X', 0, 0x13});
    struct Case {
        const char* name;
        bool exifFirst, jfif, jfxx, app12;
        int kind; // 0: none
        bool read;
        const char* shutter;
    } cases[] = {
        {"exif only", true, false, false, false, JPEG_META_EXIF, true, ""},
        {"jfif then exif", false, true, false, false, 0, false, ""},
        {"jfif, jfxx, exif", false, true, true, false, 0, false, ""},
        {"jfif then app12", false, true, false, true, JPEG_META_APP12, true, "1/59s"},
        {"app12 only", false, false, false, true, 0, false, ""},
    };
    TestFolder dir;
    std::vector<std::string> names;
    for (const Case& c : cases) {
        for (bool matching : {false, true}) {
            PhotoSpec spec{PhotoKind::JpegExif, 200, 150, 1, "2005:06:07 08:09:10", "PLACED"};
            spec.orientation = 6;
            spec.printMatching = matching;
            const std::vector<uint8_t> exif = ExifSegment(spec);
            std::vector<std::vector<uint8_t>> segments;
            if (c.exifFirst)
                segments.push_back(exif);
            if (c.jfif)
                segments.push_back(JfifSegment());
            if (c.jfxx)
                segments.push_back(jfxx);
            if (c.app12)
                segments.push_back(app12);
            // Where the kind does not come from EXIF, the segment follows the others.
            if (!c.exifFirst && (!c.app12 || matching))
                segments.push_back(exif);
            const std::string name = std::string(c.name) + (matching ? " pm" : "") + ".jpg";
            ASSERT_TRUE(WriteJpegWithSegments(dir.Path(name), spec, segments)) << name;
            names.push_back(name);
        }
    }
    setenv("TZ", "UTC", 1);
    tzset();
    for (const std::string& name : names)
        SetModificationTime(dir.Path(name), 1262304000); // 2010-01-01 00:00:00
    const std::map<std::string, PhotoEntry> loaded = LoadFolder(dir);
    ASSERT_EQ(loaded.size(), names.size());
    size_t n = 0;
    for (const Case& c : cases) {
        for (bool matching : {false, true}) {
            const std::string& name = names[n++];
            SCOPED_TRACE(name);
            UtilImageFileJpeg file(dir.Path(name).c_str(), IMAGE_MODE_READ);
            int kind = 0;
            int64_t position = 0;
            EXPECT_EQ(file.ClassifyJpegMetadata(&kind, &position), c.kind ? 0 : ERR_BADFILE);
            EXPECT_EQ(kind, c.kind);
            PhotoMetadata meta;
            ASSERT_EQ(file.GetPhotoMetadata(&meta, nullptr, nullptr), 0);
            EXPECT_EQ(meta.status, c.read ? 0 : -1);
            const bool exif = c.kind == JPEG_META_EXIF;
            EXPECT_EQ(meta.hasPrintMatching, exif && matching ? 1 : 0);
            const bool hasExif = c.exifFirst || !c.app12 || matching;
            EXPECT_EQ(meta.orientation, hasExif ? 6 : 0);
            const PhotoEntry& e = loaded.at(name);
            EXPECT_EQ(e.cameraOrientation, hasExif ? 6 : 0);
            EXPECT_EQ(e.width, hasExif ? 150 : 200);
            EXPECT_STREQ(e.modelText, exif ? "PLACED" : "");
            EXPECT_STREQ(e.shutterText, c.shutter);
            EXPECT_STREQ(e.shootingDate, exif ? "2005.06.07 08:09:10" : "2010.01.01 00:00:00");
            EXPECT_EQ(e.hasPrintMatching, exif && matching ? 1 : 0);
            EXPECT_EQ(e.correction.kind,
                      exif && matching ? CORRECTION_PRINTMATCHING : CORRECTION_SCENE);
            EXPECT_EQ(e.rotation, 0);
        }
    }
}
