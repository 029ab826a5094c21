// Photos and print orders that are not files: a link to a
// device that never ends or a FIFO nobody writes to is refused at once, read neither whole nor
// in part, and a folder walk passes over it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/UtilImageFile.h"
#include "photos/PhotoFileList.h"
#include "photos/UtilDPOF.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

namespace
{

constexpr auto kBound = std::chrono::seconds(10);

TEST(HostileInput, PhotosAndOrdersThatAreNoFilesAreRefusedAtOnce)
{
    for (const HostileFile kind : AllHostileFiles()) {
        SCOPED_TRACE(HostileFileName(kind));
        TempDir dir;
        const std::string photo = dir.File("photo.jpg");
        ASSERT_TRUE(PlantHostileFile(photo, kind));
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<UtilImageFile> file(OpenImageFile(photo.c_str(), IMAGE_MODE_READ));
        EXPECT_EQ(nullptr, file);
        int type = 0;
        std::unique_ptr<UtilImageFile> once(OpenImageFileOnce(photo.c_str(), &type));
        EXPECT_EQ(nullptr, once);
        PhotoScanSettings settings;
        settings.minimumWidth = settings.minimumHeight = 1;
        PhotoFileRecord found;
        std::snprintf(found.path, sizeof found.path, "%s", photo.c_str());
        PhotoFileRecord record;
        EXPECT_EQ(0, ProbePhotoFile(&record, photo.c_str(), found, settings, nullptr));

        // A print order: MISC/AUTPRINT.MRK on a card.
        std::filesystem::create_directories(dir.File("card/MISC"));
        const std::string order = dir.File("card/MISC/AUTPRINT.MRK");
        ASSERT_TRUE(PlantHostileFile(order, kind));
        UtilDPOF reader(order.c_str());
        DpofResult* result = nullptr;
        EXPECT_EQ(0, reader.Parse(&result));
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
    }
}

} // namespace
