// Every Targa picture we ship loads through the program's Targa reader with its mask, and every
// picture the configuration file names for paper kinds and sizes is there.
#include "common/DibImage.h"
#include "common/Memory.h"
#include "common/UtilIniFile.h"
#include "imaging/UtilImageFileTarga.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Ends in a slash because the tests append relative names directly.
const std::string kConfig = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/";

TEST(ShippedPictures, EveryTargaLoadsWithItsMask)
{
    int count = 0;
    for (const auto& e : fs::recursive_directory_iterator(kConfig)) {
        std::string ext = e.path().extension().string();
        // The cast keeps tolower defined for bytes above 127, which are negative where char is
        // signed.
        for (char& ch : ext)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (!e.is_regular_file() || ext != ".tga")
            continue;
        DibImage image;
        // EXPECT rather than ASSERT, so one bad picture is reported by path and the walk goes on
        // to the rest.
        EXPECT_EQ(LoadTgaFile(e.path().c_str(), &image), 0) << e.path();
        EXPECT_NE(image.mask, nullptr) << e.path();
        EXPECT_GT(image.header.biWidth, 0) << e.path();
        FreeTgaFile(&image);
        ++count;
    }
    // Without this, a folder holding no Targa files would pass with nothing checked.
    EXPECT_GT(count, 10);
}

TEST(ShippedPictures, ConfigurationNamesOnlyPicturesThatExist)
{
    UtilIniFile cfg(UtilIniFile::FullPath{}, (kConfig + "VRKS3.CFG").c_str());
    std::vector<std::string> named;
    for (const char* section : {"MediaKind", "PaperSize"}) {
        IniKeyValue* items = nullptr;
        int count = 0;
        ASSERT_EQ(cfg.GetSection(&items, &count, section), 0);
        for (int i = 0; i < count; ++i) {
            std::string key = items[i].key;
            // The suffix has 9 letters. Asking for a longer key keeps the subtraction from
            // wrapping below zero and passes over a key that is the bare suffix; "A4Thumbnail", 11
            // long, is compared from position 2.
            if (key.size() > 9 && key.compare(key.size() - 9, 9, "Thumbnail") == 0)
                named.push_back(items[i].value);
        }
        // Frees the section's items; the names collected above are std::string copies and outlive
        // them.
        FreeMemory(items);
    }
    // Guards the loop below, which would pass untested if no key matched.
    EXPECT_GE(named.size(), 12u);
    for (const auto& rel : named) {
        DibImage image;
        // Loading proves more than existence: the named file must also be a readable Targa.
        EXPECT_EQ(LoadTgaFile((kConfig + rel).c_str(), &image), 0) << rel;
        FreeTgaFile(&image);
    }
    EXPECT_TRUE(fs::exists(kConfig + "Thumbnail/DefaultIcon.tga"));
    EXPECT_TRUE(fs::exists(kConfig + "udl/W_label.bmp"));
}

} // namespace
