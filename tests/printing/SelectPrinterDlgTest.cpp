// Tests of the printer-choice dialog's logic, headless.
#include <gtest/gtest.h>

#include <cstring>

#include "common/Result.h"
#include "printing/SelectPrinterDlg.h"
#include "support/TempDir.h"

namespace
{

// The list order is what the row numbers rest on: the two extra printers come first, in the order
// of the variable, and the file printer closes it as row 2.
TEST(SelectPrinterDlgTest, ListsPrintersAndHandsBackTheChosenOne)
{
    ScopedEnv sources("KESTROVA_PRINTER_SOURCES", "file");
    // Each extra printer is written as device name, driver name and port with bars between them;
    // semicolons part the printers.
    ScopedEnv extra("KESTROVA_EXTRA_PRINTERS", "P1|VARNO Model 500|usb:1;P2|Other X|lpd:2");
    PrintSettings kept;
    std::vector<std::string> messages;
    {
        SelectPrinterDlg dlg;
        dlg.messageBox = [&](const char* text) { messages.push_back(text); };
        dlg.SetCurrentPrinter("P2", "lpd:2");
        EXPECT_EQ(dlg.OnInitDialog(), 1) << "the current printer is preselected";
        ASSERT_EQ(dlg.Count(), 3);
        EXPECT_STREQ(dlg.Record(0).deviceName, "P1");
        EXPECT_STREQ(dlg.Record(2).deviceName, kFilePrinterName);
        // Row -1 is no choice: the dialog gives one message, returns 0 and stays usable, so the
        // OnOK(1) that follows still succeeds.
        EXPECT_EQ(dlg.OnOK(-1), 0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Not select printer.");
        ASSERT_EQ(dlg.OnOK(1), 1);
        kept = dlg.Result();
        // `kept` now holds the printer information, and clearing the dialog's pointer leaves one
        // owner, which FreePrintSettings at the end of the test releases.
        dlg.Result().printerInfo = nullptr; // the caller takes the information over
    }
    EXPECT_STREQ(kept.deviceName, "P2");
    EXPECT_STREQ(kept.driverName, "Other X");
    ASSERT_NE(kept.printerInfo, nullptr);
    EXPECT_STREQ(kept.printerInfo->portName, "lpd:2");
    EXPECT_EQ(kept.printerInfo->devMode, nullptr) << "names only";
    // The caller makes it the current printer by looking it up fully.
    EXPECT_EQ(GetPrinterList(&kept, nullptr, 2), 0);
    EXPECT_NE(kept.printerInfo->devMode, nullptr);
    EXPECT_GT(kept.resolutionX, 0);
    FreePrintSettings(&kept);
}

TEST(SelectPrinterDlgTest, ModeTwoNeedsExactNames)
{
    ScopedEnv sources("KESTROVA_PRINTER_SOURCES", "file");
    ScopedEnv extra("KESTROVA_EXTRA_PRINTERS", "P1|VARNO Model 500|usb:1");
    PrintSettings s;
    // Device and port match the listed printer and the driver differs only in its capitals, yet
    // mode 2 refuses it and attaches no information.
    SetPrinterName(s.driverName, "varno model 500");
    SetPrinterName(s.deviceName, "P1");
    SetPrinterName(s.portName, "usb:1");
    EXPECT_EQ(GetPrinterList(&s, nullptr, 2), ERR_PRINTDC);
    EXPECT_EQ(s.printerInfo, nullptr);
    // The default printer is given with commas, its name first; the name alone decides here, as
    // the driver part "spool" belongs to no listed printer.
    ScopedEnv def("KESTROVA_DEFAULT_PRINTER", "P1,spool,usb:1");
    PrinterEntry e;
    ASSERT_EQ(GetDefaultPrinterInfo(&e), 0);
    EXPECT_EQ(e.deviceName, "P1");
    ScopedEnv none("KESTROVA_DEFAULT_PRINTER", "Nope");
    ASSERT_EQ(GetDefaultPrinterInfo(&e), 0);
    EXPECT_EQ(e.deviceName, "P1") << "an unknown default gives the first printer";
}

TEST(SelectPrinterDlgTest, ListsAreBoundedByTheCallersArray)
{
    ScopedEnv sources("KESTROVA_PRINTER_SOURCES", "file");
    ScopedEnv extra("KESTROVA_EXTRA_PRINTERS", "P1|VARNO Model 500|usb:1;P2|Other X|lpd:2");
    // The caller counted two printers; a third has appeared since.
    PrintSettings records[2];
    // The count goes in as the room in the array and comes back as the rows filled: three printers
    // exist, two fit, and the file printer is dropped.
    int count = 2;
    ASSERT_EQ(GetPrinterList(records, &count, 3), 0);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(records[1].deviceName, "P2");
    for (PrintSettings& r : records)
        FreePrintSettings(&r);
    PrinterInfo infos[1];
    count = 1;
    ASSERT_EQ(EnumPrinterInfos(infos, &count, 3), 0);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(infos[0].deviceName, "P1");
}

TEST(SelectPrinterDlgTest, RefreshWithoutDialogNeverShowsOne)
{
    ScopedEnv sources("KESTROVA_PRINTER_SOURCES", "file");
    int dialogs = 0;
    // The handler stands in for the setup dialog: 1 accepts, and 0 cancels, which the refresh
    // reports as ERR_PRINTCANCELLED.
    SetPrintSetupHandler([&](PrinterEntry*, PrinterDevMode*) {
        ++dialogs;
        return 1;
    });
    PrintSettings s;
    ASSERT_EQ(GetPrinterList(&s, nullptr, 0), 0);
    EXPECT_EQ(RefreshPrintSettings(&s, 0, 0), 0);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(RefreshPrintSettings(&s, 1, 0), 0);
    EXPECT_EQ(dialogs, 1);
    SetPrintSetupHandler([](PrinterEntry*, PrinterDevMode*) { return 0; });
    EXPECT_EQ(RefreshPrintSettings(&s, 1, 0), ERR_PRINTCANCELLED);
    EXPECT_NE(s.printerInfo, nullptr) << "the information stays attached";
    // The handler outlives the settings object, so it is taken out again before the test ends.
    SetPrintSetupHandler(nullptr);
    EXPECT_EQ(s.item20Word, 0) << "no driver words without the settings library";
    FreePrintSettings(&s);
}

} // namespace
