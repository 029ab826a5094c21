// The paper a print asks for reaches the device: roll strips and sheet sizes on the file
// printer with and without the printer-driver settings library, checked on the PDF pages; and
// settings the driver refuses end a print with their own message when nobody can be asked.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Result.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectPage.h"
#include "platform/UserFolders.h"
#include "platform/WindowMessages.h"
#include "printing/DriverSettings.h"
#include "printing/KvtPrintDocument.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"
#include "support/TempDir.h"

#include "PrintTestSupport.h"

namespace
{

// The document destroys what it holds when it goes.
using DocPtr = std::unique_ptr<UtilDocument>;

constexpr double kPointsPerTenthMm = 72.0 / 254.0;

class PaperWordsPrint : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsurePrintTestApp();
        FreeDriverSettingsLibrary();
        folders_.emplace(dir_.Path(), true);
        ASSERT_TRUE(EnsureUserFolders());
        const uint8_t colour[3] = {200, 60, 30};
        const std::string path = dir_.File("photo.jpg");
        ASSERT_TRUE(WriteFlatJpeg(path, 120, 160, colour));
        PhotoRecord r{};
        std::snprintf(r.path, sizeof(r.path), "%s", path.c_str());
        std::snprintf(r.fileName, sizeof(r.fileName), "photo.jpg");
        r.ordinal = r.photoNumber = 1;
        photos_.push_back(r);
        // The printer starts on A4, as a user's printer would: only the paper words of the
        // settings may change the page.
        ASSERT_TRUE(LoadPrinterSettings(&settings_, 90));
        job_.Wire(&settings_, GetTempsFolder());
    }
    void TearDown() override
    {
        FreePrintSettings(&settings_);
        FreeDriverSettingsLibrary();
        SetPrintSetupHandler(nullptr);
    }

    // Loads the driver-settings library for the file printer from the install folder.
    void UseLibrary()
    {
        ASSERT_EQ(LoadDriverSettingsLibrary(settings_.printerInfo), 1)
            << "the library is built into " << KESTROVA_INSTALL_DIR "/drivers/";
        PrinterInfo* info = settings_.printerInfo;
        ASSERT_EQ(FillPrintSettings(&settings_, info), 0);
        settings_.printerInfo = info;
        paperKind_ = 274;
    }

    // The paper words a panel writes before a print.
    void SetPaper(int16_t code, int16_t width, int16_t length, int16_t source)
    {
        settings_.paperCode = code;
        settings_.paperWidth = width;
        settings_.paperLength = length;
        settings_.paperSource = source;
    }

    DocPtr OpenText(const std::string& text)
    {
        const std::string path = dir_.Write("layout.KVF", text);
        UtilLayoutList list(nullptr, nullptr, "");
        UtilDocument* doc = nullptr;
        EXPECT_EQ(list.CreateDocumentFromFile(&doc, path.c_str(), 0, 0, photos_.data(),
                                              static_cast<int>(photos_.size()), nullptr),
                  0);
        return DocPtr(doc);
    }

    static std::string Shipped(const char* layout)
    {
        std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT/" + layout,
                         std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Prints page 1 directly; the job's files.
    std::vector<std::string> PrintFirstPage(UtilDocument* doc)
    {
        PrintRequest request;
        request.paperKindCode = paperKind_;
        job_.window.Clear();
        PrintLayout job(doc, request, &job_.ctx);
        EXPECT_EQ(job.StartDirect(), 0);
        EXPECT_TRUE(job_.window.WaitIdle(job));
        return job.OutputFiles();
    }

    // The device rows the first page's paper takes at the printer's vertical resolution.
    int64_t PrintedRows(UtilDocument& doc)
    {
        RECT extent;
        doc.GetPage(1)->GetPaperExtent(&extent, 0);
        const int32_t resolutionY = ToLayoutPrintSettings(settings_).resolution.resolutionY;
        return int64_t(resolutionY) * extent.bottom / doc.PaperInfo().unitsPerInch;
    }

    TempDir dir_;
    std::optional<FilePrinterFolders> folders_;
    std::vector<PhotoRecord> photos_;
    PrintSettings settings_;
    JobContext job_;
    int32_t paperKind_ = 0;
    ScopedEnv install_{"KESTROVA_INSTALL_DIR", KESTROVA_INSTALL_DIR};
    ScopedEnv profile_{"KESTROVA_DRIVER_PROFILE", KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini"};
};

// The shipped R89 layout as it is (one strip) and stretched to 20000 units, over 14400 rows at
// the printer's resolution, so two strips: every device page is 89 mm wide and as long as its
// strip, whether the driver's library carries the paper or the printer record alone does.
TEST_F(PaperWordsPrint, RollPagesAreAsLongAsTheirStrips)
{
    struct Case {
        const char* name;
        bool library;
        int32_t rollLength; // layout units; 0 keeps the shipped length
        int strips;
    };
    const Case cases[] = {
        {"plain, one strip", false, 0, 1},
        {"plain, two strips", false, 20000, 2},
        {"library, one strip", true, 0, 1},
        {"library, two strips", true, 20000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeDriverSettingsLibrary();
        FreePrintSettings(&settings_);
        // 360 dots per inch, the library's own resolution, so that the long page needs two strips
        // either way.
        ASSERT_TRUE(LoadPrinterSettings(&settings_, 360));
        paperKind_ = 0;
        if (c.library)
            UseLibrary();
        std::string text = Shipped("R89_Fixed.KVF");
        if (c.rollLength != 0) {
            const std::string length = std::to_string(c.rollLength);
            for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                               "HdRollPaperLength=1891",
                                               "HdRollPaperLength=" + length},
                                           {"1333,1891,", "1333," + length + ","}}) {
                const size_t at = text.find(from);
                ASSERT_NE(at, std::string::npos) << from;
                text.replace(at, from.size(), to);
            }
        }
        SetPaper(PRINTER_PAPER_USER, 890, 1270, PRINTER_SOURCE_ROLL);
        DocPtr doc = OpenText(text);
        ASSERT_TRUE(doc);
        const std::vector<std::string> files = PrintFirstPage(doc.get());
        ASSERT_EQ(job_.result.load(), 0);
        ASSERT_EQ(files.size(), 1u);
        const int64_t rows = PrintedRows(*doc);
        ASSERT_EQ(int((rows + 14399) / 14400), c.strips);
        const int32_t resolutionY = ToLayoutPrintSettings(settings_).resolution.resolutionY;
        const std::vector<PdfPageSize> pages = PdfPageSizes(files[0]);
        ASSERT_EQ(pages.size(), size_t(c.strips)) << "each strip is a device page";
        const double stripPoints = double(rows / c.strips) * 72.0 / resolutionY;
        for (const PdfPageSize& p : pages) {
            EXPECT_NEAR(p.width, 890 * kPointsPerTenthMm, 1.0) << "the 89 mm roll";
            EXPECT_NEAR(p.height, stripPoints, 1.0) << "as long as the strip";
        }
    }
}

// Sheet papers without the library: the paper code alone sizes the page, and the overhang and
// borderless sources widen it past the paper as the file printer draws them.
TEST_F(PaperWordsPrint, SheetPaperCodesSizeThePageWithoutTheLibrary)
{
    struct Case {
        const char* layout;
        int16_t code, source;
        double widthMm, heightMm;
    };
    const double overhang = 72 / 360.0 * 25.4; // the sources' extra width in mm
    const Case cases[] = {
        {"4x6_4.KVF", 269, PRINTER_SOURCE_AUTO, 101.6, 152.4},
        {"HAGAKI_4.KVF", 263, PRINTER_SOURCE_AUTO, 100.0, 148.0},
        {"8x10_4.KVF", 268, PRINTER_SOURCE_OVERHANG, 203.2 + overhang, 254.0},
        {"A4_4.KVF", PRINTER_PAPER_A4, PRINTER_SOURCE_AUTO, 210.0, 297.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        SetPaper(c.code, 0, 0, c.source);
        DocPtr doc = OpenText(Shipped(c.layout));
        ASSERT_TRUE(doc);
        const std::vector<std::string> files = PrintFirstPage(doc.get());
        ASSERT_EQ(job_.result.load(), 0);
        ASSERT_EQ(files.size(), 1u);
        const std::vector<PdfPageSize> pages = PdfPageSizes(files[0]);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NEAR(pages[0].width, c.widthMm * 72 / 25.4, 1.0);
        EXPECT_NEAR(pages[0].height, c.heightMm * 72 / 25.4, 1.0);
        EXPECT_EQ(settings_.paperCode, c.code) << "the words survive the print for the next one";
        EXPECT_EQ(settings_.paperSource, c.source);
    }
}

// A driver profile that refuses the copies item: every settings refresh fails. Where a setup
// dialog can be shown the print goes on through it; headless, and always in run mode 3, it ends
// with the refusal and its message, and the input block is lifted.
TEST_F(PaperWordsPrint, RefusedSettingsEndWithTheirMessageWhereNobodyCanBeAsked)
{
    std::ifstream in(KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini", std::ios::binary);
    std::string profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(profile.empty());
    profile += "RefuseItems=10\n";
    const std::string refusingPath = dir_.Write("refusing.ini", profile);
    ScopedEnv refusing{"KESTROVA_DRIVER_PROFILE", refusingPath.c_str()};
    UseLibrary();
    SetPaper(PRINTER_PAPER_A4, 0, 0, PRINTER_SOURCE_AUTO);
    DocPtr doc = OpenText(Shipped("A4_4.KVF"));
    ASSERT_TRUE(doc);
    struct Case {
        const char* name;
        int runMode;
        bool handler;
        std::vector<uint32_t> sent, posted;
        int result, pdfs;
    };
    const std::vector<Case> cases = {
        {"headless", 0, false, {WM_PANEL_RELEASEMOUSE}, {WM_PANEL_MESSAGEBOX}, ERR_PRINTERSETTING,
         0},
        {"run mode 3", 3, true, {WM_PANEL_MESSAGEBOX}, {WM_PANEL_QUIT}, ERR_PRINTERSETTING, 0},
        {"dialog answered", 0, true, {WM_PANEL_PRINTSTART}, {WM_PANEL_PROGRESS, WM_PANEL_NEXT}, 0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = CountFiles(folders_->Out(), ".pdf");
        std::vector<uint32_t> sent, posted;
        std::vector<intptr_t> messages;
        job_.ctx.runMode = c.runMode;
        job_.ctx.post = [&](uint32_t m, uintptr_t w, intptr_t l) {
            posted.push_back(m);
            if (m == WM_PANEL_MESSAGEBOX)
                messages.push_back(l);
            job_.window.Record(m, w, l);
        };
        job_.ctx.send = [&](uint32_t m, uintptr_t w, intptr_t l) {
            sent.push_back(m);
            if (m == WM_PANEL_MESSAGEBOX)
                messages.push_back(l);
            job_.window.Record(m, w, l);
            return intptr_t{0};
        };
        SetPrintSetupHandler(nullptr);
        if (c.handler)
            SetPrintSetupHandler([](PrinterEntry*, PrinterDevMode*) { return 1; });
        job_.window.Clear();
        PrintRequest request;
        request.paperKindCode = 274;
        PrintLayout job(doc.get(), request, &job_.ctx);
        ASSERT_EQ(job.StartDirect(), 0);
        ASSERT_TRUE(job_.window.WaitIdle(job));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(job_.result.load(), c.result);
        EXPECT_EQ(job_.blocked.load(), 0) << "the window is usable again";
        if (c.result != 0) {
            EXPECT_EQ(messages, std::vector<intptr_t>{57});
        }
        EXPECT_EQ(CountFiles(folders_->Out(), ".pdf") - before, c.pdfs);
    }
    EXPECT_EQ(PrintErrorMessage(ERR_NODISKSPACE), 61);
    EXPECT_EQ(PrintErrorMessage(ERR_PRINTERSETTING), 57);
    EXPECT_EQ(PrintErrorMessage(ERR_PRINTDC), 50);
}

} // namespace
