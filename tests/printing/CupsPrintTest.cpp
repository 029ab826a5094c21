// Prints one page through a real CUPS queue: a private cupsd on its own port and folder, a raw
// queue whose backend captures each job into a folder. Skipped when CUPS cannot run here.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/Result.h"
#include "platform/DrawTarget.h"
#include "platform/Printer.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"
#include "PrintTestSupport.h"
#include "PrivateCups.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace
{

using privatecups::PrivateCups;
using privatecups::WaitFor;
namespace fs = std::filesystem;

// The capture queue of the private server as the printing layer lists it; false when the
// layer does not see it.
bool FindCaptureQueue(PrinterEntry* out)
{
    std::vector<PrinterEntry> printers;
    if (!EnumeratePrinters(&printers))
        return false;
    for (const PrinterEntry& p : printers)
        if (p.deviceName == "KestrovaCapture") {
            *out = p;
            return true;
        }
    return false;
}

// The first job the queue's device received, once it is there: its file.
fs::path CapturedJob(const PrivateCups& cups)
{
    fs::path found;
    WaitFor(
        [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(cups.Out(), ec)) {
                const std::string name = e.path().filename().string();
                if (name.rfind("job-", 0) == 0 && e.path().extension() != ".part")
                    found = e.path();
            }
            return !found.empty();
        },
        60);
    return found;
}

// One private server for the suite: the printing layer keeps to the first server it talked to.
class CupsPrintTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        cups_ = new PrivateCups;
        if (!cups_->Start(&why_)) {
            delete cups_;
            cups_ = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete cups_;
        cups_ = nullptr;
    }
    void SetUp() override
    {
        if (cups_ == nullptr)
            GTEST_SKIP() << why_;
        EnsurePrintTestApp();
        // Each test sees only the jobs it printed itself.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(cups_->Out(), ec))
            fs::remove(e.path(), ec);
        if (!FindCaptureQueue(&queue_))
            GTEST_SKIP() << "the printing layer does not see the private server's queue";
    }

    static PrivateCups* cups_;
    static std::string why_;
    PrinterEntry queue_;
};
PrivateCups* CupsPrintTest::cups_ = nullptr;
std::string CupsPrintTest::why_;

TEST_F(CupsPrintTest, OnePageReachesTheQueuesDevice)
{
    PrivateCups& cups = *cups_;
    const PrinterEntry* queue = &queue_;
    PrinterDevMode dm;
    PrinterCaps caps;
    ASSERT_TRUE(GetPrinterCaps(*queue, dm, &caps));
    EXPECT_GT(caps.resolutionX, 0);
    auto job = PrinterJob::Create(*queue, dm);
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->StartDoc("VARNO Kestrova"));
    ASSERT_TRUE(job->StartPage());
    job->Target()->FillRect(RECT{100, 100, 400, 300}, MakeColorRef(0, 0, 255));
    ASSERT_TRUE(job->EndPage());
    ASSERT_TRUE(job->EndDoc());
    const bool captured = WaitFor(
        [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(cups.Out(), ec))
                if (fs::file_size(e.path(), ec) > 100)
                    return true;
            return false;
        },
        60);
    EXPECT_TRUE(captured) << "the job's output arrives at the queue's device";
}

// One page a print job prints: a block on the page.
class BlockPage : public PrintablePage
{
  public:
    int GetPrintStrips(RECT*, int*, const PrintSettings&, int) override { return 0; }
    int PreparePrint(const PrintSettings&, int) override { return 0; }
    int PrintPage(DrawTarget* dc, int, int, const PrintSettings&, const PrintCorrection&,
                  PrintContinueCallback, intptr_t) override
    {
        dc->FillRect(RECT{100, 100, 400, 300}, MakeColorRef(0, 0, 255));
        return 0;
    }
};

class OnePageDocument : public PrintableDocument
{
  public:
    PrintablePage* GetPage(int n) override { return n == 1 ? &page_ : nullptr; }
    int HasOpenLengthFrame() override { return 0; }

  private:
    BlockPage page_;
};

// A print of three copies on a queue: the job carries the copies once, as its copies option,
// and its document holds the page once; the printer makes the copies.
TEST_F(CupsPrintTest, CopiesReachTheQueueAsTheJobsCopiesOption)
{
    PrivateCups& cups = *cups_;
    const PrinterEntry& queue = queue_;
    PrintSettings settings;
    SetPrinterName(settings.driverName, queue.driverName.c_str());
    SetPrinterName(settings.deviceName, queue.deviceName.c_str());
    SetPrinterName(settings.portName, queue.portName.c_str());
    ASSERT_EQ(GetPrinterList(&settings, nullptr, 2), 0);
    TempDir temps;
    JobContext job;
    job.Wire(&settings, temps.Path());
    OnePageDocument doc;
    PrintRequest request;
    request.lastPage = 1;
    request.copies = 3;
    {
        PrintLayout print(&doc, request, &job.ctx);
        ASSERT_EQ(print.StartDirect(), 0);
        ASSERT_TRUE(job.window.WaitIdle(print));
    }
    EXPECT_EQ(job.result.load(), 0);
    FreePrintSettings(&settings);
    const fs::path captured = CapturedJob(cups);
    ASSERT_FALSE(captured.empty()) << "the job reaches the queue's device";
    std::ifstream copies(cups.Out() / ("copies-" + captured.filename().string().substr(4)));
    int asked = 0;
    copies >> asked;
    EXPECT_EQ(asked, 3) << "the job's copies option";
    EXPECT_EQ(PdfPageCount(captured.string()), 1) << "the page is not repeated as well";
}

} // namespace
