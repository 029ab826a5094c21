// The paper a print asks for reaches the device: roll strips and sheet sizes on the file
// printer with and without the printer-driver settings library, checked on the PDF pages; and
// settings the driver refuses end a print with their own message when nobody can be asked.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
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
#include "platform/DrawSurface.h"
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
// the printer's resolution, so two strips: every page is the 89 mm roll wide (what reaches past
// its edges falls off it) and as long as its strip, whether the driver's library carries the paper or the printer
// record alone does.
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
            // The layouts reach 36 units past the roll's edges, off the paper.
            EXPECT_NEAR(p.width, 890 * kPointsPerTenthMm, 1.0) << "the 89 mm roll";
            EXPECT_NEAR(p.height, stripPoints, 1.0) << "as long as the strip";
        }
    }
}

// Sheet papers without the library: the paper code alone sizes the page, also on the overhang
// source, whose print reaches past the paper's edges.
TEST_F(PaperWordsPrint, SheetPaperCodesSizeThePageWithoutTheLibrary)
{
    struct Case {
        const char* layout;
        int16_t code, source;
        double widthMm, heightMm;
    };
    const Case cases[] = {
        // The 4 x 6 in card with its tear-off margins, the paper the 4x6 layouts are made for.
        {"4x6_4.KVF", 269, PRINTER_SOURCE_AUTO, 113.6, 164.4},
        {"HAGAKI_4.KVF", 263, PRINTER_SOURCE_AUTO, 100.0, 148.0},
        {"8x10_4.KVF", 268, PRINTER_SOURCE_OVERHANG, 203.2, 254.0},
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

namespace
{

// A 4 x 3 grid of flat cells, each its own colour: a print moved or scaled against its preview
// changes the colour of whole cell edges.
QRgb CellColour(int column, int row)
{
    static const QRgb colours[12] = {qRgb(230, 30, 30),   qRgb(30, 160, 40),  qRgb(40, 60, 220),
                                     qRgb(240, 210, 20),  qRgb(20, 20, 20),   qRgb(200, 60, 220),
                                     qRgb(30, 200, 210),  qRgb(250, 140, 30), qRgb(120, 70, 30),
                                     qRgb(150, 150, 150), qRgb(90, 20, 120),  qRgb(20, 110, 90)};
    return colours[row * 4 + column];
}

bool Differs(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) > 60 || std::abs(qGreen(a) - qGreen(b)) > 60 ||
           std::abs(qBlue(a) - qBlue(b)) > 60;
}

bool IsWhite(QRgb p)
{
    return qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235;
}

} // namespace

// Every shipped borderless layout, printed with a photo of coloured cells: the printed page is
// the paper (the overhang round it falls off), the photo reaches every edge of it, and it is
// what the preview shows, pixel for pixel at the same scale.
TEST_F(PaperWordsPrint, BorderlessPagesPrintWhatTheirPreviewShows)
{
    const std::string photo = dir_.File("cells.jpg");
    ASSERT_TRUE(WriteJpeg(photo, 800, 600, [](int32_t y, uint8_t* row) {
        for (int32_t x = 0; x < 800; ++x) {
            const QRgb c = CellColour(x / 200, y / 200);
            row[x * 3] = uint8_t(qRed(c));
            row[x * 3 + 1] = uint8_t(qGreen(c));
            row[x * 3 + 2] = uint8_t(qBlue(c));
        }
    }));
    std::snprintf(photos_[0].path, sizeof(photos_[0].path), "%s", photo.c_str());
    struct Case {
        const char* layout;
        int16_t code;
        bool library;
        int16_t rollWidth; // tenths of a millimetre; 0 for sheets
    };
    const Case cases[] = {
        {"A4_1_Borderless.KVF", PRINTER_PAPER_A4, true, 0},
        {"A4_1_Borderless.KVF", PRINTER_PAPER_A4, false, 0},
        {"Letter_1_Borderless.KVF", PRINTER_PAPER_LETTER, true, 0},
        {"4x6_1_Borderless.KVF", 269, true, 0},
        {"4x6_1_Borderless.KVF", 269, false, 0},
        {"5x7_1_Borderless.KVF", 284, true, 0},
        {"8x10_1_Borderless.KVF", 268, true, 0},
        {"3_5x5_1_Borderless.KVF", 281, true, 0},
        {"HAGAKI_1_Borderless.KVF", 263, true, 0},
        {"DPOF_A4_NM_E.kvf", PRINTER_PAPER_A4, true, 0},
        {"DPOF_LT_NM_E.kvf", PRINTER_PAPER_LETTER, true, 0},
        {"DPOF_4x6_NM_E.kvf", 269, true, 0},
        {"DPOF_2L_NM_E.kvf", 284, true, 0},
        {"DPOF_8x10_NM_E.kvf", 268, true, 0},
        {"DPOF_L_NM_E.kvf", 281, true, 0},
        {"DPOF_PC_NM_E.kvf", 263, true, 0},
        // Roll layouts reach past the roll's edges at its sides and print from the top.
        {"DPOF_R89_NM_E.kvf", PRINTER_PAPER_USER, true, 890},
        {"R89_Fixed.KVF", PRINTER_PAPER_USER, true, 890},
        {"R89_Fixed.KVF", PRINTER_PAPER_USER, false, 890},
        {"RA4_Fixed.KVF", PRINTER_PAPER_USER, true, 2100},
    };
    constexpr int kDpi = 60; // one pixel for six layout units
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + (c.library ? "" : " without the library"));
        FreeDriverSettingsLibrary();
        FreePrintSettings(&settings_);
        ASSERT_TRUE(LoadPrinterSettings(&settings_, 90));
        if (c.library)
            UseLibrary();
        DocPtr doc = OpenText(Shipped(c.layout));
        ASSERT_TRUE(doc);
        const LayoutPaperInfo& paper = doc->PaperInfo();
        const bool roll = c.rollWidth != 0;
        if (roll)
            SetPaper(c.code, c.rollWidth, int16_t(paper.rollLength * 254 / 360),
                     PRINTER_SOURCE_ROLL);
        else
            SetPaper(c.code, 0, 0, PRINTER_SOURCE_BORDERLESS);
        ASSERT_EQ(roll ? 0 : 1, paper.sheetOverhang);
        const std::vector<std::string> files = PrintFirstPage(doc.get());
        ASSERT_EQ(job_.result.load(), 0);
        ASSERT_EQ(files.size(), 1u);
        const std::string name = "borderless" + std::to_string(n++);
        const QImage printed = RenderPdfPage(files[0], dir_.File(name), kDpi);
        ASSERT_FALSE(printed.isNull());
        RECT extent;
        doc->GetPage(1)->GetPaperExtent(&extent, 0);
        const int32_t pw = paper.paperRect.right * kDpi / 360;
        const int32_t ph = (roll ? extent.bottom : paper.paperRect.bottom) * kDpi / 360;
        // The page: the paper alone, a roll's as long as its strip.
        EXPECT_NEAR(printed.width(), pw, 1);
        EXPECT_NEAR(printed.height(), ph, 1);
        // The outermost pixel may round to white where the page's size in device pixels and
        // the layout's in units meet.
        int white = 0;
        for (int y = 1; y + 1 < printed.height(); ++y)
            for (int x = 1; x + 1 < printed.width(); ++x)
                white += IsWhite(printed.pixel(x, y)) ? 1 : 0;
        EXPECT_EQ(0, white) << "the photo covers the whole page";

        uint8_t* pixels = nullptr;
        auto surface = CreateMemorySurface(pw, ph, &pixels);
        ASSERT_TRUE(surface);
        const RECT target{0, 0, pw, ph};
        ASSERT_EQ(0, doc->GetPage(1)->RenderPreview(surface.get(), target, target, 1, 1));
        PixelView preview;
        ASSERT_TRUE(GetSurfacePixels(surface.get(), &preview));
        int differing = 0, compared = 0;
        for (int32_t y = 1; y + 1 < ph; ++y)
            for (int32_t x = 1; x + 1 < pw; ++x) {
                const uint8_t* bgr = preview.Row(y) + size_t(x) * 3;
                ++compared;
                differing +=
                    Differs(qRgb(bgr[2], bgr[1], bgr[0]), printed.pixel(x, y)) ? 1 : 0;
            }
        // Cells' edges may round a pixel or two apart; a print moved by the overhang (six
        // pixels) or scaled differently differs along the whole length of every edge.
        EXPECT_LT(differing, compared * 3 / 100) << differing << " of " << compared << " pixels";
        if (differing >= compared * 3 / 100) {
            const std::string shots = std::string(KESTROVA_BINARY_DIR) + "/artifacts/printing/";
            std::filesystem::create_directories(shots);
            printed.save(QString::fromStdString(shots + name + "_printed.png"));
            WritePixelViewPng(preview, (shots + name + "_preview.png").c_str());
        }
    }
}

// A print through the setup dialog on the 4x6 card, borderless: the dialog opens on the paper,
// source and copies the print is about to use, whatever the dialog then gives back (another
// paper, as the old dialog did when it knew no 4x6 card, or another printer) the page prints
// on the layout's paper, exactly as the same print without the dialog; and a print whose
// settings the driver refused, which looks its printer up again, opens on that paper too.
TEST_F(PaperWordsPrint, SetupDialogOpensOnThePrintsPaperAndPrintsOnIt)
{
    ScopedEnv other{"KESTROVA_EXTRA_PRINTERS", "Other X1|Other Maker X1|lpd:9"};
    std::ifstream in(KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini", std::ios::binary);
    const std::string profile((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    const std::string refusing = dir_.Write("refusing.ini", profile + "RefuseItems=10\n");
    enum Answer { Untouched, OtherPaper, OtherPrinter };
    struct Case {
        const char* name;
        Answer answer;
        bool refused; // the driver refuses one of the print's settings
    };
    const Case cases[] = {{"dialog as it opens", Untouched, false},
                          {"another paper given back", OtherPaper, false},
                          {"another printer chosen", OtherPrinter, false},
                          {"settings refused, printer looked up again", Untouched, true}};
    const auto pageSizes = [&](bool dialog, int copies) {
        SetPaper(269, 0, 0, PRINTER_SOURCE_BORDERLESS);
        DocPtr doc = OpenText(Shipped("4x6_1_Borderless.KVF"));
        EXPECT_TRUE(doc);
        PrintRequest request;
        request.paperKindCode = paperKind_;
        request.copies = copies;
        job_.window.Clear();
        PrintLayout job(doc.get(), request, &job_.ctx);
        if (dialog)
            EXPECT_EQ(job.StartWithSetupDialog(), 1);
        else
            EXPECT_EQ(job.StartDirect(), 0);
        EXPECT_TRUE(job_.window.WaitIdle(job));
        EXPECT_EQ(job_.result.load(), 0);
        const std::vector<std::string> files = job.OutputFiles();
        return files.size() == 1 ? PdfPageSizes(files[0]) : std::vector<PdfPageSize>();
    };
    UseLibrary();
    const std::vector<PdfPageSize> direct = pageSizes(false, 2);
    ASSERT_EQ(direct.size(), 2u) << "two copies of the page";
    // The card, 1610 by 2330 units: the overhang round it is off the paper.
    EXPECT_NEAR(direct[0].width, 1610 / 5.0, 0.5);
    EXPECT_NEAR(direct[0].height, 2330 / 5.0, 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv driverProfile{"KESTROVA_DRIVER_PROFILE", c.refused ? refusing.c_str()
                                                                     : KESTROVA_SOURCE_DIR
                                                               "/data/drivers/vrset32.ini"};
        PrinterDevMode opened;
        std::string shown;
        int dialogs = 0;
        SetPrintSetupHandler([&](PrinterEntry* printer, PrinterDevMode* dm) {
            ++dialogs;
            opened = *dm;
            shown = DescribePrintSetup(*printer, *dm, true).paper;
            if (c.answer == OtherPaper) {
                dm->paperSize = PRINTER_PAPER_A4;
                dm->paperWidth = dm->paperLength = 0;
            } else if (c.answer == OtherPrinter) {
                *printer = PrinterEntry{"Other Maker X1", "Other X1", "lpd:9"};
                EXPECT_TRUE(GetPrinterDefaultDevMode(*printer, dm));
            }
            return 1;
        });
        const std::vector<PdfPageSize> printed = pageSizes(true, 2);
        SetPrintSetupHandler(nullptr);
        EXPECT_EQ(1, dialogs);
        EXPECT_EQ(269, opened.paperSize);
        EXPECT_EQ(1136, opened.paperWidth);
        EXPECT_EQ(1644, opened.paperLength);
        EXPECT_EQ(PRINTER_SOURCE_BORDERLESS, opened.defaultSource);
        EXPECT_EQ(c.refused ? 1 : 2, opened.copies) << "copies the driver refused are not kept";
        EXPECT_EQ("4 x 6 in with tear-off margins (114 x 164 mm)", shown);
        ASSERT_EQ(printed.size(), c.refused ? 1u : 2u);
        for (const PdfPageSize& page : printed) {
            EXPECT_NEAR(page.width, direct[0].width, 0.5);
            EXPECT_NEAR(page.height, direct[0].height, 0.5);
        }
        // The next print starts from the printer the last one ended on.
        FreeDriverSettingsLibrary();
        FreePrintSettings(&settings_);
        ASSERT_TRUE(LoadPrinterSettings(&settings_, 90));
        UseLibrary();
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
