// The one shooting date of a photo whose three EXIF dates differ: the photo list, the right
// caption of its frame, an index print's date template and the order of a folder scan all take
// the main directory's DateTime.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "imaging/ExifWriter.h"
#include "layout/UtilDocument.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectString.h"
#include "photos/PhotoFileList.h"
#include "photos/PhotoLoader.h"
#include "photos/PhotoTestSupport.h"

TEST(ShootingDate, CaptionIndexPrintAndSortTakeTheMainDirectoryDate)
{
    TestFolders folders(true);
    ASSERT_EQ(1, LoadAppSettings());
    TestFolder dir;
    const std::string path = dir.Path("dated.jpg");
    ExifRecord rec;
    rec.model = "DATECAM";
    rec.dateTime = "2021:03:04 05:06:07";
    rec.dateTimeOriginal = "2019:01:01 01:01:01";
    rec.dateTimeDigitized = "2020:02:02 02:02:02";
    std::vector<uint8_t> exif;
    ASSERT_EQ(0, BuildExifApp1(rec, &exif, nullptr));
    PhotoSpec spec;
    spec.width = 480;
    spec.height = 360;
    ASSERT_TRUE(WriteJpegWithSegments(path, spec, {exif}));
    const char* const shot = "2021.03.04 05:06:07";

    // The folder scan sorts by it.
    PhotoFileRecord found{}, record{};
    std::snprintf(found.path, sizeof found.path, "%s", path.c_str());
    PhotoScanSettings settings;
    ASSERT_EQ(1, ProbePhotoFile(&record, path.c_str(), found, settings));
    FileTime expected;
    ASSERT_EQ(1, ExifDateToFileTime(rec.dateTime, &expected));
    EXPECT_EQ(expected.Value(), record.sortDate.Value());

    // The photo list shows it (the photo information, DPOF job order and the start file's
    // list take this text too).
    PhotoEntry entry;
    PhotoEntryFill fill;
    fill.displayWidth = fill.displayHeight = 80;
    ASSERT_EQ(0, FillPhotoEntry(&entry, record, fill));
    EXPECT_STREQ(shot, entry.shootingDate);

    // A frame's right caption shows it.
    AppState& s = GetAppState();
    UtilLayoutList catalogue(s.kvtFolder, s.kvtVersionRange);
    UtilDocument* made = nullptr;
    DocumentResources resources;
    const PhotoRecord photo = MakePhotoRecord(entry);
    ASSERT_EQ(0, catalogue.CreateDocumentFromFile(&made,
                                                  (std::string(s.kvtFolder) + "/A4_4.KVF").c_str(),
                                                  0, 0, &photo, 1, &resources));
    std::unique_ptr<UtilDocument, void (*)(UtilDocument*)> document(made, [](UtilDocument* d) {
        d->Destroy();
        delete d;
    });
    FrameSettings frame;
    ASSERT_EQ(0, document->GetFrameSettings(&frame, 1));
    frame.v[FS_CAPTION_POS] = 1;
    frame.v[FS_RIGHT] = 0;
    ASSERT_EQ(0, document->SetFrameSettings(frame, 1));
    const UtilObjectFrame* shown = document->GetPhotoFrame(1, 1);
    ASSERT_NE(nullptr, shown);
    EXPECT_STREQ(shot, shown->RightCaption());

    // An index print's date line shows it.
    char text[68];
    ExpandCaptionTemplate(text, sizeof text, "%Y.%L.%D %H:%M:%S", 1, path.c_str());
    EXPECT_STREQ(shot, text);
    FreeAppStateData(s);
    ResetAppState();
}
