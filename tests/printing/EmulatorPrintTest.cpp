// Printing on a driverless photo printer: print jobs on a queue made the driverless way on the
// printer emulator, through a private cupsd; what the printer received is read from the job
// files it keeps (the job's attributes and its raster pages). Skipped where cupsd or the
// emulator cannot run here.
#include <gtest/gtest.h>

#include <string>

#include "PhotoPrinterEmulator.h"
#include "PrintTestSupport.h"
#include "common/Result.h"
#include "platform/DrawTarget.h"
#include "printing/PrintCapabilities.h"

namespace
{

using privatecups::EmulatorJob;
using privatecups::PhotoPrinterEmulator;
using privatecups::PrivateCups;
using privatecups::RasterPage;

// A page that paints its whole printable area one colour.
class FilledPage : public PrintablePage
{
  public:
    int GetPrintStrips(RECT*, int*, const PrintSettings&, int) override { return 0; }
    int PreparePrint(const PrintSettings&, int) override { return 0; }
    int PrintPage(DrawTarget* dc, int, int, const PrintSettings& s, const PrintCorrection&,
                  PrintContinueCallback, intptr_t) override
    {
        dc->FillRect(
            RECT{0, 0, s.printableRight - s.physicalOffsetX, s.printableBottom - s.physicalOffsetY},
            MakeColorRef(200, 30, 40));
        return 0;
    }
};

class OnePage : public PrintableDocument
{
  public:
    PrintablePage* GetPage(int n) override { return n == 1 ? &page_ : nullptr; }
    int HasOpenLengthFrame() override { return 0; }

  private:
    FilledPage page_;
};

bool IsFill(const uint8_t* p)
{
    return p[0] > 150 && p[1] < 90 && p[2] < 100;
}

class EmulatorPrintTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string why;
        if (!cups_.Start(&why) || !emulator_.Start(cups_, &why))
            GTEST_SKIP() << why;
        EnsurePrintTestApp();
        std::vector<PrinterEntry> printers;
        ASSERT_TRUE(EnumeratePrinters(&printers));
        for (const PrinterEntry& p : printers)
            if (p.deviceName == PhotoPrinterEmulator::kQueue)
                queue_ = p;
        if (queue_.deviceName.empty())
            GTEST_SKIP() << "the printing layer does not list the emulator's queue";
        SetPrinterName(settings_.driverName, queue_.driverName.c_str());
        SetPrinterName(settings_.deviceName, queue_.deviceName.c_str());
        SetPrinterName(settings_.portName, queue_.portName.c_str());
        ASSERT_EQ(GetPrinterList(&settings_, nullptr, 2), 0);
        const std::vector<MediaKeyEntry> keys = {{"PlainPaper", 273, "Plain paper", nullptr},
                                                 {"PhotoPaper", 274, "Photo paper", nullptr},
                                                 {"MattePaper", 268, "Matte paper", nullptr}};
        ASSERT_EQ(LoadPrinterCapabilities(&tables_, settings_, keys,
                                          std::string(KESTROVA_SOURCE_DIR) + "/data/Config/"),
                  1);
        ASSERT_TRUE(tables_.fromQueue);
        job_.Wire(&settings_, temps_.Path());
        job_.ctx.paperKinds = tables_.paperKinds;
        job_.ctx.failureReason = [this](const std::string& r) { reason_ = r; };
    }
    void TearDown() override
    {
        FreePrintSettings(&settings_);
        emulator_.Stop();
    }

    // Prints the page on the paper code and source with the kind, quality and copies; the
    // print's result.
    int Print(int16_t paperCode, int16_t source, int kind, int quality, int copies)
    {
        settings_.paperCode = paperCode;
        settings_.paperSource = source;
        PrintRequest request;
        request.paperKindCode = kind;
        request.quality = quality;
        request.lastPage = 1;
        request.copies = copies;
        OnePage doc;
        reason_.clear();
        job_.window.Clear();
        PrintLayout print(&doc, request, &job_.ctx);
        EXPECT_EQ(print.StartDirect(), 0);
        EXPECT_TRUE(job_.window.WaitIdle(print));
        return job_.result.load();
    }

    PrivateCups cups_;
    PhotoPrinterEmulator emulator_;
    PrinterEntry queue_;
    PrintSettings settings_;
    PrinterCapabilityTables tables_;
    TempDir temps_;
    JobContext job_;
    std::string reason_;
};

// Photo paper, borderless 4x6 and best quality, three copies: the printer gets a 4 x 6 in job
// with no margins, photo paper, high quality and three copies, and the page has the picture to
// every edge; then plain paper on A4 at the normal quality, which has the printer's margins.
TEST_F(EmulatorPrintTest, PrinterReceivesThePaperKindBorderlessSizeQualityAndCopies)
{
    ASSERT_EQ(Print(269, PRINTER_SOURCE_BORDERLESS, 274, 3, 3), 0) << reason_;
    ASSERT_EQ(Print(PRINTER_PAPER_A4, PRINTER_SOURCE_AUTO, 273, 1, 1), 0) << reason_;
    const std::vector<EmulatorJob> jobs = emulator_.WaitForJobs(2, 120);
    ASSERT_EQ(jobs.size(), 2u);

    const EmulatorJob& photo = jobs[0];
    const std::string col = photo.Attribute("media-col");
    EXPECT_NE(col.find("media-size={x-dimension=10160 y-dimension=15240}"), std::string::npos)
        << col;
    for (const char* margin : {"media-bottom-margin=0", "media-left-margin=0",
                               "media-right-margin=0", "media-top-margin=0"})
        EXPECT_NE(col.find(margin), std::string::npos) << col;
    EXPECT_NE(col.find("media-type=photographic-glossy"), std::string::npos) << col;
    EXPECT_EQ(photo.Attribute("print-quality"), "high");
    const std::vector<RasterPage> pages = privatecups::ReadRasterPages(photo.document);
    ASSERT_FALSE(pages.empty()) << photo.document;
    // The scheduler makes a raster printer's copies itself: the copies the printer is asked
    // for times the pages it gets.
    const std::string asked = photo.Attribute("copies");
    EXPECT_EQ((asked.empty() ? 1 : std::stoi(asked)) * static_cast<int>(pages.size()), 3);
    for (const RasterPage& p : pages) {
        EXPECT_EQ(p.pageWidth, 288u);
        EXPECT_EQ(p.pageHeight, 432u);
        EXPECT_EQ(p.resolutionX, static_cast<unsigned>(settings_.resolutionX))
            << "the page drawn at the resolution the printer prints at";
        int off = 0;
        for (unsigned x = 0; x < p.width; ++x)
            off += (IsFill(p.Pixel(x, 0)) ? 0 : 1) + (IsFill(p.Pixel(x, p.height - 1)) ? 0 : 1);
        for (unsigned y = 0; y < p.height; ++y)
            off += (IsFill(p.Pixel(0, y)) ? 0 : 1) + (IsFill(p.Pixel(p.width - 1, y)) ? 0 : 1);
        EXPECT_EQ(off, 0) << "the picture reaches every edge of the paper";
    }

    const EmulatorJob& plain = jobs[1];
    const std::string a4 = plain.Attribute("media-col");
    EXPECT_NE(a4.find("media-size={x-dimension=21000 y-dimension=29700}"), std::string::npos) << a4;
    EXPECT_NE(a4.find("media-bottom-margin=500"), std::string::npos) << a4;
    EXPECT_NE(a4.find("media-type=stationery"), std::string::npos) << a4;
    EXPECT_EQ(plain.Attribute("print-quality"), "normal");
    const std::vector<RasterPage> sheet = privatecups::ReadRasterPages(plain.document);
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].pageWidth, 595u);
    EXPECT_FALSE(IsFill(sheet[0].Pixel(2, 2))) << "the printer's margin stays white";
    EXPECT_TRUE(IsFill(sheet[0].Pixel(sheet[0].width / 2, sheet[0].height / 2)));
}

// A queue that is paused, refuses jobs, lacks the paper or is gone prints nothing, and the
// print fails with the queue's name and the reason; nothing reaches the printer.
TEST_F(EmulatorPrintTest, QueueThatCannotPrintFailsWithItsNameAndReason)
{
    const std::string q = PhotoPrinterEmulator::kQueue;
    struct Case {
        const char* before;
        const char* after;
        int16_t paper, source;
        const char* reason;
    };
    const Case cases[] = {
        {"cupsdisable -r 'out of photo paper' ", "cupsenable ", 269, PRINTER_SOURCE_BORDERLESS,
         "the printer queue \"KestrovaPhoto\" is paused: out of photo paper"},
        {"cupsreject -r 'being moved' ", "cupsaccept ", 269, PRINTER_SOURCE_BORDERLESS,
         "the printer queue \"KestrovaPhoto\" does not accept jobs: being moved"},
        {"", "", PRINTER_PAPER_A4, PRINTER_SOURCE_BORDERLESS,
         "the printer queue \"KestrovaPhoto\" has no A4 paper without margins"},
        {"lpadmin -x ", "", 269, PRINTER_SOURCE_BORDERLESS,
         "the printer queue \"KestrovaPhoto\" is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        if (*c.before != '\0') {
            ASSERT_TRUE(privatecups::Run(c.before + q));
        }
        const int result = Print(c.paper, c.source, 274, 3, 1);
        EXPECT_NE(result, 0);
        EXPECT_EQ(reason_.rfind(c.reason, 0), 0u) << reason_;
        if (*c.after != '\0') {
            ASSERT_TRUE(privatecups::Run(c.after + q));
        }
    }
    EXPECT_TRUE(emulator_.Jobs().empty()) << "nothing reached the printer";
    EXPECT_EQ(privatecups::Run("lpstat -o | grep -q ."), false) << "no job waits in the queue";
}

} // namespace
