// Tests of the platform printers: the list, the file printer's geometry and PDF output, the
// page rasters it keeps, failing page starts and the setup dialog hook.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>
#include <thread>
#include <unistd.h>

#include "platform/DrawTarget.h"
#include "platform/Printer.h"
#include "platform/UserFolders.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

namespace
{

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance() != nullptr
                                      ? static_cast<QGuiApplication*>(QGuiApplication::instance())
                                      : new QGuiApplication(argc, argv);
    return *app;
}

int CountFiles(const std::string& folder)
{
    int n = 0;
    if (!std::filesystem::exists(folder))
        return 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

TEST(PrinterTest, FilePrinterIsListedAndDefaultWithoutCups)
{
    App();
    ScopedEnv sources("KESTROVA_PRINTER_SOURCES", "file");
    ScopedEnv extra("KESTROVA_EXTRA_PRINTERS", "P1|VARNO Model 500|usb:1;P2|Other X|lpd:2");
    std::vector<PrinterEntry> printers;
    ASSERT_TRUE(EnumeratePrinters(&printers));
    ASSERT_EQ(printers.size(), 3u);
    EXPECT_EQ(printers[0].deviceName, "P1");
    EXPECT_EQ(printers[0].driverName, "VARNO Model 500");
    EXPECT_EQ(printers[1].portName, "lpd:2");
    EXPECT_EQ(printers[2].deviceName, kFilePrinterName);
    EXPECT_EQ(GetDefaultPrinterProfileEntry().rfind(kFilePrinterName, 0), 0u);
    PrinterEntry found;
    EXPECT_TRUE(FindPrinter({"Other X", "P2", "lpd:2"}, &found));
    EXPECT_FALSE(FindPrinter({"other x", "P2", "lpd:2"}, &found)) << "names compare exactly";
}

TEST(PrinterTest, FilePrinterFolderFromEnvironmentThenSettingThenDocuments)
{
    ScopedEnv home("HOME", "/home/someone");
    {
        ScopedEnv env("KESTROVA_PRINT_FOLDER", "/tmp/env-folder");
        SetFilePrinterFolder("/tmp/setting-folder");
        EXPECT_EQ(GetFilePrinterFolder(), "/tmp/env-folder");
    }
    unsetenv("KESTROVA_PRINT_FOLDER");
    EXPECT_EQ(GetFilePrinterFolder(), "/tmp/setting-folder");
    SetFilePrinterFolder("");
    EXPECT_EQ(GetFilePrinterFolder(), "/home/someone/Documents/Kestrova");
}

// Without a usable HOME the printed files go below the user's own home folder, the one the
// settings and the work folders use, never below the current folder.
TEST(PrinterTest, FilePrinterFolderWithoutAUsableHomeIsInTheUsersHome)
{
    const ScopedEnv noFolder("KESTROVA_PRINT_FOLDER", nullptr);
    SetFilePrinterFolder("");
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(home ? home : "(unset)");
        const ScopedEnv env("HOME", home);
        const std::string own = GetHomeFolder();
        ASSERT_FALSE(own.empty()) << "the password database knows this user";
        EXPECT_EQ(GetFilePrinterFolder(), own + "/Documents/Kestrova");
    }
}

TEST(PrinterTest, FilePrinterGeometryFollowsPaperResolutionAndSource)
{
    const PrinterEntry file{kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};
    struct Case {
        int16_t paper, source, dpi, orientation;
        int32_t width, height, offX, offY;
    };
    const Case cases[] = {
        {PRINTER_PAPER_A4, PRINTER_SOURCE_AUTO, 720, 1, 5953, 8419, 85, 85},
        {PRINTER_PAPER_A4, PRINTER_SOURCE_AUTO, 720, 2, 8419, 5953, 85, 85},
        {PRINTER_PAPER_A4, PRINTER_SOURCE_BORDERLESS, 360, 1, 2976 + 72, 4209 + 114, 0, 0},
        {PRINTER_PAPER_LETTER, PRINTER_SOURCE_OVERHANG, 360, 1, 3060 + 72, 3960, 0, 43},
    };
    for (const Case& c : cases) {
        PrinterDevMode dm;
        dm.paperSize = c.paper;
        dm.defaultSource = c.source;
        dm.printQuality = c.dpi;
        dm.orientation = c.orientation;
        PrinterCaps caps;
        ASSERT_TRUE(GetPrinterCaps(file, dm, &caps));
        EXPECT_EQ(caps.resolutionX, c.dpi);
        EXPECT_EQ(caps.resolutionY, c.dpi);
        EXPECT_NEAR(caps.physicalWidth, c.width, 1) << c.paper << "/" << c.source;
        EXPECT_NEAR(caps.physicalHeight, c.height, 1) << c.paper << "/" << c.source;
        EXPECT_NEAR(caps.physicalOffsetX, c.offX, 1);
        EXPECT_NEAR(caps.physicalOffsetY, c.offY, 1);
        EXPECT_LE(caps.horzRes + caps.physicalOffsetX, caps.physicalWidth);
        EXPECT_LE(caps.vertRes + caps.physicalOffsetY, caps.physicalHeight);
    }
    PrinterDevMode roll;
    roll.paperSize = PRINTER_PAPER_USER;
    roll.paperWidth = 890;
    roll.paperLength = 3527;
    roll.printQuality = 720;
    PrinterCaps caps;
    ASSERT_TRUE(GetPrinterCaps(file, roll, &caps));
    EXPECT_EQ(caps.physicalHeight, 9998) << "3527 tenths of a millimetre at 720 dpi";
}

TEST(PrinterTest, FilePrinterWritesOnePdfPerDocumentAndKeepsRasters)
{
    App();
    TempDir dir;
    ScopedEnv folder("KESTROVA_PRINT_FOLDER", dir.Path().c_str());
    SetFilePrinterKeepRasters(true);
    const PrinterEntry file{kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};
    PrinterDevMode dm;
    dm.printQuality = 72;
    for (int doc = 0; doc < 2; ++doc) {
        auto job = PrinterJob::Create(file, dm);
        ASSERT_TRUE(job);
        ASSERT_TRUE(job->StartDoc("VARNO Kestrova"));
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(job->StartPage());
            ASSERT_NE(job->Target(), nullptr);
            job->Target()->FillRect(RECT{10, 20, 30, 40}, MakeColorRef(255, 0, 0));
            ASSERT_TRUE(job->EndPage());
        }
        ASSERT_TRUE(job->EndDoc());
        EXPECT_TRUE(std::filesystem::exists(job->OutputFile()));
    }
    EXPECT_EQ(CountFiles(dir.Path()), 2) << "no partial files are left";
    const auto rasters = TakeFilePrinterRasters();
    SetFilePrinterKeepRasters(false);
    ASSERT_EQ(rasters.size(), 4u);
    const auto& r = rasters[0];
    const auto px = [&](int x, int y) {
        return r.rgb.data() + (static_cast<size_t>(y) * r.width + x) * 3;
    };
    EXPECT_EQ(px(15, 25)[0], 255);
    EXPECT_EQ(px(15, 25)[1], 0);
    EXPECT_EQ(px(5, 5)[1], 255) << "outside the rectangle stays white";
}

TEST(PrinterTest, PictureBandsKeepTheirPlaceAndDrawingOrder)
{
    App();
    TempDir dir;
    ScopedEnv folder("KESTROVA_PRINT_FOLDER", dir.Path().c_str());
    SetFilePrinterKeepRasters(true);
    const PrinterEntry file{kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};
    PrinterDevMode dm;
    dm.printQuality = 72;
    auto job = PrinterJob::Create(file, dm);
    ASSERT_TRUE(job->StartDoc("bands"));
    ASSERT_TRUE(job->StartPage());
    DrawTarget* dc = job->Target();
    // Bottom-up blue bands of 10 x 4 rows, three of them abutting, then one elsewhere.
    std::vector<uint8_t> band(10 * 3 * 4);
    for (size_t i = 0; i < band.size(); i += 3) {
        band[i] = 255; // blue in B, G, R order
        band[i + 1] = 0;
        band[i + 2] = 0;
    }
    const PixelView view{band.data(), 10, 4, 30, true};
    for (int b = 0; b < 3; ++b)
        dc->PutPixels(50, 60 + 4 * b, 10, 4, view, 0, 0);
    // Drawn after the bands: must cover them.
    dc->FillRect(RECT{50, 64, 60, 66}, MakeColorRef(0, 255, 0));
    dc->PutPixels(100, 60, 10, 4, view, 0, 0);
    ASSERT_TRUE(job->EndPage());
    ASSERT_TRUE(job->EndDoc());
    const auto rasters = TakeFilePrinterRasters();
    SetFilePrinterKeepRasters(false);
    ASSERT_EQ(rasters.size(), 1u);
    const auto& r = rasters[0];
    const auto px = [&](int x, int y) {
        return r.rgb.data() + (static_cast<size_t>(y) * r.width + x) * 3;
    };
    const struct {
        int x, y;
        uint8_t red, green, blue;
    } checks[] = {{55, 60, 0, 0, 255},  {55, 63, 0, 0, 255},    {55, 64, 0, 255, 0},
                  {55, 66, 0, 0, 255},  {55, 71, 0, 0, 255},    {55, 72, 255, 255, 255},
                  {105, 61, 0, 0, 255}, {49, 61, 255, 255, 255}};
    for (const auto& c : checks) {
        EXPECT_EQ(px(c.x, c.y)[0], c.red) << c.x << "," << c.y;
        EXPECT_EQ(px(c.x, c.y)[1], c.green) << c.x << "," << c.y;
        EXPECT_EQ(px(c.x, c.y)[2], c.blue) << c.x << "," << c.y;
    }
}

// Bands enlarged on the page (a 360 ppi picture on a 720 dpi page) show each source row on the
// device rows the nearest pick gives, whether the page scales the band by a whole factor or
// the rows are picked for any other scale; and a whole-factor enlargement does not make the
// PDF carry the rows twice.
TEST(PrinterTest, EnlargedBandsShowTheirRowsWithoutCarryingThemTwice)
{
    App();
    TempDir dir;
    ScopedEnv folder("KESTROVA_PRINT_FOLDER", dir.Path().c_str());
    const PrinterEntry file{kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};
    PrinterDevMode dm;
    dm.printQuality = 72;
    // 400 x 60 bottom-up B, G, R rows of noise, so the page's image data cannot compress away
    // and outweighs the rest of the file.
    const int w = 400, h = 60;
    std::vector<uint8_t> picture(size_t(w) * h * 3);
    unsigned noise = 12345;
    for (uint8_t& v : picture) {
        noise = noise * 1103515245u + 12345u;
        v = static_cast<uint8_t>(noise >> 24);
    }
    const PixelView view{picture.data(), w, h, size_t(w) * 3, true};
    // The source pixel (x, y from the top) of the view.
    const auto source = [&](int x, int y) { return view.Row(y) + size_t(x) * 3; };
    struct Case {
        int factorNum, factorDen; // device rows per source row
    } cases[] = {{1, 1}, {2, 1}, {3, 1}, {3, 2}};
    // Prints the three abutting bands of twenty source rows each, as the print road sends
    // them, enlarged to bandRows device rows each; the PDF's size.
    const auto print = [&](int bandRows, bool keepRaster) -> uintmax_t {
        SetFilePrinterKeepRasters(keepRaster);
        auto job = PrinterJob::Create(file, dm);
        if (!job || !job->StartDoc("enlarged") || !job->StartPage())
            return 0;
        for (int b = 0; b < 3; ++b)
            job->Target()->StretchPixels(
                RECT{20, 20 + b * bandRows, 20 + w, 20 + (b + 1) * bandRows}, view,
                RECT{0, b * 20, w, b * 20 + 20});
        if (!job->EndPage() || !job->EndDoc())
            return 0;
        return std::filesystem::file_size(job->OutputFile());
    };
    std::vector<uintmax_t> pdfBytes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.factorNum) + "/" + std::to_string(c.factorDen));
        const int bandRows = 20 * c.factorNum / c.factorDen;
        // The PDF as printed; the kept raster comes from a page drawn into memory first.
        pdfBytes.push_back(print(bandRows, false));
        ASSERT_GT(pdfBytes.back(), 0u);
        ASSERT_GT(print(bandRows, true), 0u);
        const auto rasters = TakeFilePrinterRasters();
        SetFilePrinterKeepRasters(false);
        ASSERT_EQ(rasters.size(), 1u);
        const auto& r = rasters[0];
        for (int y = 0; y < 3 * bandRows; ++y) {
            const int band = y / bandRows, sy = band * 20 + (y % bandRows) * 20 / bandRows;
            for (int x = 0; x < w; x += 7) {
                const uint8_t* got = r.rgb.data() + (size_t(20 + y) * r.width + 20 + x) * 3;
                const uint8_t* want = source(x, sy);
                ASSERT_EQ(got[0], want[2]) << x << "," << y;
                ASSERT_EQ(got[1], want[1]) << x << "," << y;
                ASSERT_EQ(got[2], want[0]) << x << "," << y;
            }
        }
    }
    // The doubled and tripled pages hold the picture once, like the page at its own size.
    EXPECT_LT(pdfBytes[1], pdfBytes[0] * 5 / 4);
    EXPECT_LT(pdfBytes[2], pdfBytes[0] * 5 / 4);
}

TEST(PrinterTest, AbortedAndFailedPagesLeaveNothing)
{
    App();
    TempDir dir;
    ScopedEnv folder("KESTROVA_PRINT_FOLDER", dir.Path().c_str());
    const PrinterEntry file{kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};
    PrinterDevMode dm;
    dm.printQuality = 72;
    {
        auto job = PrinterJob::Create(file, dm);
        ASSERT_TRUE(job->StartDoc("aborted"));
        ASSERT_TRUE(job->StartPage());
        job->Abort();
    }
    {
        SetPrinterFailPageStarts(1);
        auto job = PrinterJob::Create(file, dm);
        ASSERT_TRUE(job->StartDoc("failed"));
        EXPECT_FALSE(job->StartPage());
        EXPECT_EQ(job->Target(), nullptr);
    }
    EXPECT_EQ(CountFiles(dir.Path()), 0);
    EXPECT_FALSE(PrinterJob::Create({"nobody", "no such printer", "x"}, dm));
}

// The PDF folder swapped for a link to a folder of the user's while a job writes: the job's
// file is made, finished and moved in the folder it opened, and the other folder keeps every
// byte; a cancelled job there removes only its own file.
TEST(PrinterTest, APdfFolderSwappedDuringAJobLeadsNothingOutOfIt)
{
    App();
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "completed");
        TempDir dir;
        const std::string pdfs = dir.File("pdfs");
        std::filesystem::create_directories(pdfs);
        ScopedEnv folder("KESTROVA_PRINT_FOLDER", pdfs.c_str());
        dir.Write("photos/a.jpg", "a photo");
        const std::string before = FolderDigest(dir.File("photos"));
        const PrinterEntry file{kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};
        PrinterDevMode dm;
        dm.printQuality = 72;
        auto job = PrinterJob::Create(file, dm);
        ASSERT_TRUE(job->StartDoc("swapped"));
        ASSERT_TRUE(job->StartPage());
        ASSERT_EQ(::rename(pdfs.c_str(), dir.File("pdfs.moved").c_str()), 0);
        ASSERT_EQ(::symlink(dir.File("photos").c_str(), pdfs.c_str()), 0);
        if (cancelled) {
            job->Abort();
        } else {
            ASSERT_TRUE(job->EndPage());
            EXPECT_TRUE(job->EndDoc());
        }
        job.reset();
        EXPECT_EQ(FolderDigest(dir.File("photos")), before);
        EXPECT_EQ(CountFiles(dir.File("pdfs.moved/")), cancelled ? 0 : 1);
    }
}

TEST(PrinterTest, SetupHandlerAnswersFromAnyThreadAndHeadlessCancels)
{
    App();
    PrinterEntry printer{kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};
    PrinterDevMode dm;
    EXPECT_EQ(RunPrintSetupDialog(&printer, &dm), 0) << "offscreen without a handler cancels";
    SetPrintSetupHandler([](PrinterEntry*, PrinterDevMode* d) {
        d->paperSize = PRINTER_PAPER_A3;
        return 1;
    });
    int answer = -2;
    std::thread worker([&] { answer = RunPrintSetupDialog(&printer, &dm); });
    worker.join();
    SetPrintSetupHandler(nullptr);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(dm.paperSize, PRINTER_PAPER_A3);
}

} // namespace
