// A photo the camera tagged with an orientation prints, through every kind of shipped layout,
// as the same picture stored upright without a tag: the eight orientations in the eight
// placements of the EXIF segment, filled into records as the loader fills them, printed by the
// print job to the file printer, page rasters compared.
#include <gtest/gtest.h>

#include <utime.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Drives.h"
#include "imaging/UtilImageFile.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectPage.h"
#include "photos/OrientedPhotos.h"
#include "photos/PhotoLoader.h"
#include "photos/ThumbnailCache.h"
#include "platform/DrawSurface.h"
#include "platform/DrawTarget.h"
#include "platform/Printer.h"
#include "platform/UserFolders.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"
#include "support/TempDir.h"
#include "support/WholePicture.h"

#include "PrintTestSupport.h"

namespace
{

// Mean blocks of four page pixels may differ this much (2 seen): the two files are compressed
// apart and reduced by nearest neighbour from pixels a turn apart. A photo in the wrong
// geometry differs by a hundred or more.
constexpr int kTolerance = 8;
// Previews are drawn from cached thumbnails and reads at small sizes (21 seen, in the index's
// small frames).
constexpr int kPreviewTolerance = 28;

int FixedDrive(const char*)
{
    return DRIVEKIND_FIXED;
}

// The records of the photos of one folder, filled as the loader fills them (with cached
// thumbnails for the photos that get them).
std::vector<PhotoRecord> FillRecords(const std::vector<std::string>& paths, ThumbnailCache* cache)
{
    std::vector<PhotoRecord> records;
    for (const std::string& path : paths) {
        PhotoEntry entry{};
        EXPECT_EQ(FillOrientedPhoto(path, cache, FixedDrive, nullptr, &entry), 0) << path;
        PhotoRecord r = MakePhotoRecord(entry);
        r.ordinal = r.photoNumber = int(records.size()) + 1;
        records.push_back(r);
    }
    return records;
}

class CameraOrientationPrint : public ::testing::TestWithParam<std::string>
{
  protected:
    void SetUp() override
    {
        EnsurePrintTestApp();
        folders_.emplace(dir_.Path(), true);
        ASSERT_TRUE(EnsureUserFolders());
        // The same names in two folders, so that captions and index texts agree; the same
        // modification time, which JFIF photos take their date from.
        const std::string tagged = dir_.Path() + "tagged/", upright = dir_.Path() + "upright/";
        std::filesystem::create_directories(tagged);
        std::filesystem::create_directories(upright);
        const OrientedPicture picture = UprightTestPicture(240, 160);
        std::vector<std::string> taggedPaths, uprightPaths;
        for (const ExifPlacement& placement : AllExifPlacements()) {
            for (int orientation = 1; orientation <= 8; ++orientation) {
                const std::string name =
                    PlacementName(placement) + "-" + std::to_string(orientation) + ".jpg";
                ASSERT_TRUE(WriteOrientationPair(tagged + name, upright + name, picture,
                                                 orientation, placement));
                const utimbuf when{1700000000, 1700000000};
                ::utime((tagged + name).c_str(), &when);
                ::utime((upright + name).c_str(), &when);
                taggedPaths.push_back(tagged + name);
                uprightPaths.push_back(upright + name);
            }
        }
        cache_.folder = dir_.Path() + "thumbs/";
        std::filesystem::create_directories(cache_.folder);
        std::snprintf(resources_.thumbnailFolder, sizeof resources_.thumbnailFolder, "%s",
                      cache_.folder.c_str());
        tagged_ = FillRecords(taggedPaths, &cache_);
        upright_ = FillRecords(uprightPaths, &cache_);
        ASSERT_TRUE(BeginRasterPrints(&settings_, &job_, 72));
    }
    void TearDown() override { EndRasterPrints(&settings_); }

    // The layout filled with these photos.
    DocPtr Make(std::vector<PhotoRecord>* photos)
    {
        UtilLayoutList list(nullptr, nullptr, "");
        UtilDocument* raw = nullptr;
        const std::string path =
            std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT/" + GetParam();
        const int rc = list.CreateDocumentFromFile(&raw, path.c_str(), 0, 0, photos->data(),
                                                   static_cast<int>(photos->size()), &resources_);
        EXPECT_EQ(rc, 0);
        return DocPtr(rc == 0 ? raw : nullptr);
    }

    // The rasters of every page of the layout filled with these photos.
    std::vector<PrintedPageRaster> PrintAll(std::vector<PhotoRecord>* photos)
    {
        DocPtr doc = Make(photos);
        if (!doc)
            return {};
        job_.window.Clear();
        PrintRequest request;
        request.lastPage = doc->GetPageCount();
        PrintLayout job(doc.get(), request, &job_.ctx);
        EXPECT_EQ(job.StartDirect(), 0);
        EXPECT_TRUE(job_.window.WaitIdle(job));
        EXPECT_EQ(job_.result.load(), 0);
        return TakeFilePrinterRasters();
    }

    TempDir dir_;
    std::optional<FilePrinterFolders> folders_;
    ThumbnailCache cache_;
    DocumentResources resources_;
    std::vector<PhotoRecord> tagged_, upright_;
    PrintSettings settings_;
    JobContext job_;
};

TEST_P(CameraOrientationPrint, TaggedPhotosPrintAsTheSamePhotosStoredUpright)
{
    for (const PhotoRecord& r : tagged_)
        ASSERT_NE(r.cameraOrientation, 0) << r.path;
    const std::vector<PrintedPageRaster> tagged = PrintAll(&tagged_);
    const std::vector<PrintedPageRaster> upright = PrintAll(&upright_);
    ASSERT_FALSE(upright.empty());
    ASSERT_EQ(tagged.size(), upright.size());
    for (size_t i = 0; i < upright.size(); ++i) {
        SCOPED_TRACE("device page " + std::to_string(i + 1));
        const PrintedPageRaster& a = tagged[i];
        const PrintedPageRaster& b = upright[i];
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        EXPECT_LE(LargestBlockDifference(a.rgb.data(), b.rgb.data(), a.width, a.height,
                                         size_t(a.width) * 3, 4),
                  kTolerance);
        // The page shows photos at all, not two blank pages that agree.
        const size_t dark =
            size_t(std::count_if(b.rgb.begin(), b.rgb.end(), [](uint8_t v) { return v < 200; }));
        EXPECT_GT(dark, b.rgb.size() / 50);
    }
}

TEST_P(CameraOrientationPrint, PreviewsShowTaggedPhotosAsTheSamePhotosStoredUpright)
{
    DocPtr tagged = Make(&tagged_), upright = Make(&upright_);
    ASSERT_TRUE(tagged && upright);
    ASSERT_EQ(tagged->GetPageCount(), upright->GetPageCount());
    // The whole page small (frames of cached thumbnails and small reads) and a quarter of it
    // zoomed (only the part in view is read).
    struct View {
        const char* name;
        RECT target, visible;
    } views[] = {{"whole", {0, 0, 240, 360}, {0, 0, 240, 360}},
                 {"zoomed", {0, 0, 1200, 1800}, {600, 900, 1200, 1800}}};
    for (int n = 1; n <= upright->GetPageCount(); ++n) {
        for (const View& v : views) {
            SCOPED_TRACE(std::string(v.name) + " page " + std::to_string(n));
            std::vector<uint8_t> pictures[2];
            for (int k = 0; k < 2; ++k) {
                UtilDocument& doc = k == 0 ? *tagged : *upright;
                uint8_t* pixels = nullptr;
                auto dc = CreateMemorySurface(v.target.right, v.target.bottom, &pixels);
                ASSERT_TRUE(dc);
                dc->FillRect(v.target, MakeColorRef(128, 128, 128));
                ASSERT_EQ(doc.GetPage(n)->RenderPreview(dc.get(), v.target, v.visible, n, 1), 0);
                PixelView view;
                ASSERT_TRUE(GetSurfacePixels(dc.get(), &view));
                for (int y = v.visible.top; y < v.visible.bottom; ++y)
                    pictures[k].insert(pictures[k].end(), view.Row(y) + v.visible.left * 3,
                                       view.Row(y) + v.visible.right * 3);
            }
            const int w = v.visible.right - v.visible.left, h = v.visible.bottom - v.visible.top;
            EXPECT_LE(LargestBlockDifference(pictures[0].data(), pictures[1].data(), w, h,
                                             size_t(w) * 3, 4),
                      kPreviewTolerance);
        }
    }
}

// A print without panels owes the cached thumbnails of its photos (those without EXIF data)
// until it decodes them: made from the print's decode, in the camera's geometry and the frame's
// turn, each is the loader's thumbnail of the photo, upright, within the noise of their JPEG
// coding; and the pages are the pages of photos whose thumbnails were written at once.
TEST_P(CameraOrientationPrint, ThumbnailsOwedUntilThePrintAreTheLoadersUpright)
{
    ThumbnailCache owedCache;
    owedCache.folder = dir_.Path() + "owed/";
    std::filesystem::create_directories(owedCache.folder);
    std::vector<PhotoRecord> owed;
    int owing = 0;
    for (const PhotoRecord& r : tagged_) {
        PhotoFileRecord record;
        std::snprintf(record.path, sizeof record.path, "%s", r.path);
        PhotoEntryFill how;
        how.cache = &owedCache;
        how.displayWidth = how.displayHeight = how.cacheWidth = how.cacheHeight = 96;
        how.driveKind = FixedDrive;
        how.decodeAtPrint = true;
        PhotoEntry entry{};
        ASSERT_EQ(FillPhotoEntry(&entry, record, how), 0) << r.path;
        if (entry.cachePath[0] != 0) {
            ASSERT_EQ(std::filesystem::file_size(entry.cachePath), 0u) << "owed, not written";
            ++owing;
        }
        PhotoRecord o = MakePhotoRecord(entry);
        o.ordinal = o.photoNumber = r.ordinal;
        owed.push_back(o);
    }
    ASSERT_GT(owing, 0);
    DocumentResources eager = resources_;
    std::snprintf(resources_.thumbnailFolder, sizeof resources_.thumbnailFolder, "%s",
                  owedCache.folder.c_str());
    const std::vector<PrintedPageRaster> printed = PrintAll(&owed);
    resources_ = eager;
    const std::vector<PrintedPageRaster> expected = PrintAll(&tagged_);
    ASSERT_EQ(printed.size(), expected.size());
    for (size_t i = 0; i < printed.size(); ++i)
        EXPECT_TRUE(printed[i].rgb == expected[i].rgb) << "device page " << i + 1;
    for (size_t i = 0; i < owed.size(); ++i) {
        if (owed[i].cacheName[0] == 0)
            continue;
        SCOPED_TRACE(owed[i].path);
        const WholePicture made = ReadWholePicture(owedCache.folder + owed[i].cacheName);
        const WholePicture loaders = ReadWholePicture(cache_.folder + tagged_[i].cacheName);
        ASSERT_GT(made.width, 0) << "the print made it";
        ASSERT_EQ(made.width, loaders.width);
        ASSERT_EQ(made.height, loaders.height);
        EXPECT_LE(LargestBlockDifference(made.rgb.data(), loaders.rgb.data(), made.width,
                                         made.height, size_t(made.width) * 3, 4),
                  kTolerance);
    }
}

// One of each kind: one photo with margins and borderless, two and four a sheet, the index,
// the page title, a roll and a print order's layout.
INSTANTIATE_TEST_SUITE_P(ShippedLayouts, CameraOrientationPrint,
                         ::testing::Values("4x6_1_Margins.KVF", "4x6_1_Borderless.KVF", "4x6_2.KVF",
                                           "4x6_4.KVF", "4x6_Index.KVF", "4x6_Title.KVF",
                                           "R89_Fixed.KVF", "DPOF_4x6_E.kvf"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
