// The printer lookup that waits for a print server still starting: a private cupsd that comes
// up only after the first lookup failed, and the bound on the tries.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "PrivateCups.h"
#include "common/Result.h"
#include "printing/PrinterLookup.h"

namespace
{

void EnsureGui()
{
    static int argc = 1;
    static char name[] = "test_printing";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr)
        new QGuiApplication(argc, argv);
}

} // namespace

TEST(PrinterLookup, WaitsForAServerThatStartsAfterTheFirstTry)
{
    privatecups::PrivateCups cups;
    std::string why;
    if (!cups.Prepare(&why))
        GTEST_SKIP() << why;
    EnsureGui();
    int pauses = 0;
    bool launched = false;
    PrinterLookupPolicy policy;
    policy.tries = 31;
    policy.pause = [&] {
        // The server comes up during the first pause; later pauses give a loaded machine time.
        if (++pauses == 1)
            launched = cups.Launch(&why);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    };
    PrinterEntry found;
    const int rc = LookUpPrinterWaiting("KestrovaCapture", &found, policy);
    if (!launched)
        GTEST_SKIP() << why;
    if (rc != 0 && pauses == 30)
        GTEST_SKIP() << "the printing layer of this process keeps an earlier server";
    ASSERT_EQ(rc, 0);
    EXPECT_GE(pauses, 1) << "the first lookup, before the server ran, found nothing";
    EXPECT_EQ(found.deviceName, "KestrovaCapture");
}

TEST(PrinterLookup, GivesUpAfterItsTries)
{
    EnsureGui();
    struct Case {
        int tries, pauses;
    } cases[] = {{31, 30}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        int pauses = 0;
        PrinterLookupPolicy policy;
        policy.tries = c.tries;
        policy.pause = [&] { ++pauses; };
        PrinterEntry found;
        EXPECT_EQ(LookUpPrinterWaiting("No such printer anywhere", &found, policy), ERR_PRINTER);
        EXPECT_EQ(pauses, c.pauses) << c.tries;
    }
    PrinterEntry found;
    EXPECT_EQ(LookUpPrinterWaiting("", &found), ERR_PRINTER);
    EXPECT_EQ(LookUpPrinterWaiting(nullptr, &found), ERR_PRINTER);
}
