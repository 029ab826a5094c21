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

#include "platform/DrawTarget.h"
#include "platform/Printer.h"
#include "PrivateCups.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace
{

using privatecups::PrivateCups;
using privatecups::WaitFor;
namespace fs = std::filesystem;

TEST(CupsPrintTest, OnePageReachesTheQueuesDevice)
{
    PrivateCups cups;
    std::string why;
    if (!cups.Start(&why))
        GTEST_SKIP() << why;
    static int argc = 1;
    static char name[] = "test_printing";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr)
        new QGuiApplication(argc, argv);
    std::vector<PrinterEntry> printers;
    ASSERT_TRUE(EnumeratePrinters(&printers));
    const PrinterEntry* queue = nullptr;
    for (const PrinterEntry& p : printers)
        if (p.deviceName == "KestrovaCapture")
            queue = &p;
    if (queue == nullptr)
        GTEST_SKIP() << "the printing layer does not see the private server's queue";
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

} // namespace
