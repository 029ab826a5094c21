// The shipped paper data agree: every paper a capability file offers has its title, picture
// and DPOF layouts in the configuration, and every shipped layout is on an offered paper.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/DibImage.h"
#include "common/UtilIniFile.h"
#include "imaging/UtilImageFileTarga.h"
#include "layout/UtilKVT.h"
#include "layout/UtilLayoutList.h"
#include "printing/PrintCapabilities.h"
#include "printing/PrintSettings.h"
#include "platform/Printer.h"

namespace
{

namespace fs = std::filesystem;

const std::string kConfig = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/";
const std::string kKvt = kConfig + "KVT/";

std::vector<MediaKeyEntry> MediaKeys()
{
    return {{"PlainPaper", 273, "Plain paper", nullptr},
            {"PhotoPaper", 274, "Photo paper", nullptr},
            {"MattePaper", 268, "Matte paper", nullptr},
            {"PhotoQualityGlossyFilm", 264, "Glossy film", nullptr},
            {"PostCard", 259, "Post card", nullptr}};
}

std::vector<std::string> SplitCommaList(const std::string& list)
{
    std::vector<std::string> out;
    for (size_t pos = 0; pos <= list.size();) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        out.push_back(list.substr(pos, comma - pos));
        pos = comma + 1;
    }
    return out;
}

struct CapabilityFile {
    std::string model; // the file's name without ".cfg", also its section
    std::vector<std::string> papers;
    std::vector<std::string> kinds;
};

std::vector<CapabilityFile> ShippedCapabilityFiles()
{
    std::vector<CapabilityFile> files;
    for (const auto& e : fs::directory_iterator(kConfig + "PrintDataBase")) {
        if (e.path().extension() != ".cfg")
            continue;
        CapabilityFile f;
        f.model = e.path().stem().string();
        UtilIniFile ini(UtilIniFile::FullPath{}, e.path().c_str());
        char buf[512] = {};
        ini.GetString(f.model.c_str(), "AvailablePaperSize", "", buf, sizeof(buf));
        f.papers = SplitCommaList(buf);
        ini.GetString(f.model.c_str(), "AvailablePaperKind", "", buf, sizeof(buf));
        f.kinds = SplitCommaList(buf);
        files.push_back(f);
    }
    return files;
}

std::string CfgValue(UtilIniFile& cfg, const char* section, const std::string& key)
{
    char buf[512] = {};
    cfg.GetString(section, key.c_str(), "", buf, sizeof(buf));
    return buf;
}

// The paper type a layout file is made for, 0 when the file is not read.
int LayoutPaperType(const std::string& path)
{
    UtilKVT reader(path.c_str(), "VARNO Kestrova");
    LayoutSummary row;
    return reader.ReadSummary(&row) == 1 ? row.paperType : 0;
}

TEST(ShippedPaperData, EveryOfferedPaperHasItsTitlePictureAndDpofLayouts)
{
    const std::vector<CapabilityFile> files = ShippedCapabilityFiles();
    ASSERT_GE(files.size(), 2u);
    UtilIniFile cfg(UtilIniFile::FullPath{}, (kConfig + "VRKS3.CFG").c_str());
    const std::string localize = CfgValue(cfg, "DPOFLayout", "Localize");
    ASSERT_FALSE(localize.empty());
    UtilLayoutList catalogue(kKvt.c_str(), nullptr, "");
    std::set<std::string> mediaKeys;
    for (const MediaKeyEntry& m : MediaKeys())
        mediaKeys.insert(m.name);
    for (const CapabilityFile& f : files) {
        SCOPED_TRACE(f.model);
        ASSERT_FALSE(f.papers.empty());
        EXPECT_LE(f.papers.size(), static_cast<size_t>(kPaperSizeRows));
        EXPECT_GE(f.kinds.size(), 2u) << "the second kind is the chosen one";
        for (const std::string& kind : f.kinds)
            EXPECT_TRUE(mediaKeys.count(kind)) << kind;
        std::set<std::string> seen;
        for (const std::string& paper : f.papers) {
            SCOPED_TRACE(paper);
            EXPECT_TRUE(seen.insert(paper).second) << "listed twice";
            const int32_t type = PaperTypeFromName(paper.c_str());
            EXPECT_NE(type, PAPER_NONE) << "not a paper type name";
            const std::string title = CfgValue(cfg, "PaperSize", paper + "Title");
            EXPECT_FALSE(title.empty());
            EXPECT_LE(title.size(), 65u);
            const std::string thumb = CfgValue(cfg, "PaperSize", paper + "Thumbnail");
            ASSERT_FALSE(thumb.empty());
            DibImage picture;
            EXPECT_EQ(LoadTgaFile((kConfig + thumb).c_str(), &picture), 0) << thumb;
            EXPECT_NE(picture.pixels, nullptr) << thumb;
            FreeTgaFile(&picture);
            for (const char* suffix : {"Index", "StandardNoMargins", "StandardFull", "Standard"}) {
                const std::string value = CfgValue(cfg, "DPOFLayout", paper + suffix);
                ASSERT_FALSE(value.empty()) << suffix;
                const std::string path = kKvt + value + localize + ".kvf";
                ASSERT_TRUE(fs::exists(path)) << path;
                PageSettings page;
                FrameSettings frame;
                EXPECT_EQ(catalogue.GetLayoutSettingsFromFile(path.c_str(), &page, &frame), 0)
                    << path;
                EXPECT_EQ(LayoutPaperType(path), type) << path << " is for another paper";
            }
        }
    }
}

TEST(ShippedPaperData, EveryShippedLayoutIsOnAnOfferedPaper)
{
    std::set<int> offered;
    for (const CapabilityFile& f : ShippedCapabilityFiles())
        for (const std::string& paper : f.papers)
            offered.insert(PaperTypeFromName(paper.c_str()));
    UtilLayoutList catalogue(kKvt.c_str(), nullptr, "");
    std::vector<LayoutSummary> rows;
    int count = 0;
    ASSERT_EQ(catalogue.Enumerate(&rows, &count), 0);
    ASSERT_GT(count, 0);
    std::set<int> uniques;
    for (int i = 0; i < count; ++i) {
        const LayoutSummary& row = rows[static_cast<size_t>(i)];
        EXPECT_TRUE(offered.count(row.paperType)) << row.layoutPath;
        EXPECT_NE(row.uniqueNo, 0) << row.layoutPath;
        EXPECT_TRUE(uniques.insert(row.uniqueNo).second) << row.layoutPath;
    }
    // Files the catalogue refused would be missed above; every file in the folder is read.
    int files = 0;
    for (const auto& e : fs::directory_iterator(kKvt)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".KVF" && ext != ".kvf")
            continue;
        ++files;
        const int type = LayoutPaperType(e.path().string());
        EXPECT_TRUE(offered.count(type)) << e.path() << " paper type " << type;
    }
    EXPECT_EQ(files, count);
}

// The capability database reads the shipped files: every offered paper gets its row, title,
// picture and both DPOF layouts, whichever of borderless, full or margins print is used.
TEST(ShippedPaperData, DatabaseLoadsEveryShippedFile)
{
    for (const CapabilityFile& f : ShippedCapabilityFiles()) {
        SCOPED_TRACE(f.model);
        PrinterCapabilityTables t;
        PrintSettings s;
        // No printer info, so no driver queries: only the fallback keeps its rows as read.
        const std::string driver = f.model == "DefaultPrinter" ? "Other Brand" : "VARNO " + f.model;
        SetPrinterName(s.driverName, driver.c_str());
        ASSERT_EQ(LoadPrinterCapabilities(&t, s, MediaKeys(), kConfig), 1);
        if (f.model == "DefaultPrinter") {
            ASSERT_EQ(t.paperSizeCount, static_cast<int>(f.papers.size()));
            for (int k = 0; k < t.paperSizeCount; ++k) {
                const PaperSizeEntry& row = t.paperSizes[k];
                SCOPED_TRACE(f.papers[static_cast<size_t>(k)]);
                EXPECT_EQ(row.paperType,
                          PaperTypeFromName(f.papers[static_cast<size_t>(k)].c_str()));
                EXPECT_NE(row.displayName[0], '\0');
                EXPECT_NE(row.thumbnail.pixels, nullptr) << row.thumbnailFile;
                EXPECT_EQ(row.rollOptionState, IsRollPaperType(row.paperType) ? 1 : 16);
            }
        } else {
            EXPECT_FALSE(t.usedFallback);
            // Without the driver library every row of a known model is removed; the rows the
            // driver would keep are the listed papers.
            t.paperSizeCount = static_cast<int>(f.papers.size());
            for (int k = 0; k < t.paperSizeCount; ++k)
                t.paperSizes[k].paperType =
                    PaperTypeFromName(f.papers[static_cast<size_t>(k)].c_str());
        }
        const int32_t words[][2] = {{1, 1}, {0, 1}, {0, 0}};
        for (const auto& w : words) {
            t.words.noMarginsAvailable = w[0];
            t.words.fullPrintAvailable = w[1];
            ASSERT_EQ(LoadDpofLayouts(&t, kConfig, kKvt), 1) << w[0] << w[1];
            for (int k = 0; k < t.paperSizeCount; ++k) {
                EXPECT_TRUE(fs::exists(t.paperSizes[k].indexLayout)) << t.paperSizes[k].indexLayout;
                EXPECT_TRUE(fs::exists(t.paperSizes[k].standardLayout))
                    << t.paperSizes[k].standardLayout;
            }
        }
    }
}

} // namespace

// A page-number template marks the page with '#' and the page count with '$'; a style written
// with printf marks would print its marks as they stand.
TEST(ShippedPaperData, PageNumberingStylesUseThePageTemplateMarks)
{
    UtilIniFile cfg(UtilIniFile::FullPath{}, (kConfig + "VRKS3.CFG").c_str());
    for (int style = 1; style <= 4; ++style) {
        const std::string text =
            CfgValue(cfg, "Strings", ("PageNumberingStyle" + std::to_string(style)).c_str());
        SCOPED_TRACE(text);
        EXPECT_NE(std::string::npos, text.find('#'));
        EXPECT_EQ(std::string::npos, text.find('%'));
    }
}

// Every sheet size the shipped driver profile gives a paper code is the size the program
// takes for that code without the library, and one the print-setup dialog can name: a size
// typed wrong in either table prints on another sheet than the layout's, or shows as bare
// millimetres.
TEST(ShippedPaperData, DriverProfileSizesAgreeWithTheProgramAndHaveNames)
{
    const std::string profile = std::string(KESTROVA_SOURCE_DIR) + "/data/drivers/vrset32.ini";
    std::ifstream in(profile);
    ASSERT_TRUE(in) << profile;
    int sizes = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("PaperSize_", 0) != 0)
            continue;
        SCOPED_TRACE(line);
        int code = 0, width = 0, length = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "PaperSize_%d=%d,%d", &code, &width, &length), 3);
        ++sizes;
        int16_t w = 0, l = 0;
        if (LookUpPaperCodeSize(code, &w, &l)) {
            EXPECT_EQ(w, width);
            EXPECT_EQ(l, length);
        }
        PrinterDevMode dm;
        dm.paperSize = PRINTER_PAPER_USER;
        dm.paperWidth = static_cast<int16_t>(width);
        dm.paperLength = static_cast<int16_t>(length);
        // A size without a name is shown as bare millimetres, "W x L mm"; every named paper
        // either says its size in brackets or has no millimetres in its name.
        const std::string name = DescribePrinterPaper(dm);
        const bool bare = name.size() > 3 && name.compare(name.size() - 3, 3, " mm") == 0 &&
                          name.find('(') == std::string::npos;
        EXPECT_FALSE(bare) << "no paper name for " << width << " x " << length << ": " << name;
    }
    EXPECT_GT(sizes, 0);
}
