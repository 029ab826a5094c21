// The two roads of a printed picture, through temporary files and in memory, give the same
// page: the first page of every shipped layout, filled with photos that get reduced, turned,
// corrected and noise-reduced, is printed both ways through the print job and the file
// printer's page rasters are compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout/UtilObjectImage.h"
#include "platform/Printer.h"
#include "platform/UserFolders.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"
#include "support/TempDir.h"

#include "PrintTestSupport.h"

namespace
{

// A JPEG whose every row and column differ, so a wrong pick or turn shows.
bool WriteGradientJpeg(const std::string& path, int32_t w, int32_t h, int seed)
{
    return WriteJpeg(path, w, h, [&](int32_t y, uint8_t* row) {
        for (int32_t x = 0; x < w; ++x) {
            row[size_t(x) * 3] = static_cast<uint8_t>(x * 255 / w);
            row[size_t(x) * 3 + 1] = static_cast<uint8_t>(y * 255 / h);
            row[size_t(x) * 3 + 2] = static_cast<uint8_t>((x ^ y) * 7 + seed * 50);
        }
    });
}

std::vector<std::string> ShippedLayouts()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(
             std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT", ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".kvf")
            names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class PrintRoads : public ::testing::TestWithParam<std::string>
{
  protected:
    void SetUp() override
    {
        EnsurePrintTestApp();
        folders_.emplace(dir_.Path(), true);
        ASSERT_TRUE(EnsureUserFolders());
        // Landscape and portrait photos larger than the smaller frames, so they are reduced
        // (some at a library scale) and turned; the first is noise-reduced, the others are
        // corrected automatically.
        const int sizes[4][2] = {{480, 360}, {600, 800}, {1000, 500}, {800, 600}};
        for (int i = 0; i < 4; ++i) {
            const std::string path = dir_.File("photo" + std::to_string(i + 1) + ".jpg");
            ASSERT_TRUE(WriteGradientJpeg(path, sizes[i][0], sizes[i][1], i));
            PhotoRecord r = PhotoRecordFor(path, i + 1);
            if (i == 0) {
                r.correction.kind = CORRECTION_SCENE;
                r.correction.option = 1;
            }
            photos_.push_back(r);
        }
        ASSERT_TRUE(BeginRasterPrints(&settings_, &job_, 90));
    }
    void TearDown() override
    {
        EndRasterPrints(&settings_);
        SetPrintMemoryBudget(kDefaultPrintMemoryBudget);
    }

    // The rasters of page 1 printed with this print memory budget (0: temporary files only).
    std::vector<PrintedPageRaster> PrintFirstPage(size_t budget)
    {
        SetPrintMemoryBudget(budget);
        DocPtr doc = OpenShippedLayout(GetParam(), photos_);
        if (!doc)
            return {};
        job_.window.Clear();
        PrintRequest request;
        PrintLayout job(doc.get(), request, &job_.ctx);
        EXPECT_EQ(job.StartDirect(), 0);
        EXPECT_TRUE(job_.window.WaitIdle(job));
        EXPECT_EQ(job_.result.load(), 0);
        EXPECT_EQ(CountFiles(GetTempsFolder(), ".rgb"), 0);
        return TakeFilePrinterRasters();
    }

    TempDir dir_;
    std::optional<FilePrinterFolders> folders_;
    std::vector<PhotoRecord> photos_;
    PrintSettings settings_;
    JobContext job_;
};

TEST_P(PrintRoads, FirstPageIsTheSameThroughFilesAndInMemory)
{
    const std::vector<PrintedPageRaster> files = PrintFirstPage(0);
    const std::vector<PrintedPageRaster> memory = PrintFirstPage(kDefaultPrintMemoryBudget);
    ASSERT_FALSE(files.empty());
    ASSERT_EQ(files.size(), memory.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE("device page " + std::to_string(i + 1));
        ASSERT_EQ(files[i].width, memory[i].width);
        ASSERT_EQ(files[i].height, memory[i].height);
        const auto differ = std::mismatch(files[i].rgb.begin(), files[i].rgb.end(),
                                          memory[i].rgb.begin(), memory[i].rgb.end());
        ASSERT_TRUE(differ.first == files[i].rgb.end())
            << "first difference at byte " << (differ.first - files[i].rgb.begin());
        // The page shows a photo at all, not two blank pages that agree.
        const size_t dark = std::count_if(files[i].rgb.begin(), files[i].rgb.end(),
                                          [](uint8_t v) { return v < 200; });
        EXPECT_GT(dark, files[i].rgb.size() / 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedLayouts, PrintRoads, ::testing::ValuesIn(ShippedLayouts()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
