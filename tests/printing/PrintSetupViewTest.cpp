// What the print-setup dialog shows for a printer's settings record: the paper by name and size
// (the maker's papers included, which the printer knows only by their size), the paper source,
// the orientation and the printer among those listed.
#include <gtest/gtest.h>

#include <string>

#include "platform/Printer.h"
#include "support/TempDir.h"

#include "PrintTestSupport.h"

namespace
{

TEST(PrintSetupView, ShowsTheRecordsPaperSourceAndPrinter)
{
    EnsurePrintTestApp();
    ScopedEnv sources("KESTROVA_PRINTER_SOURCES", "file");
    ScopedEnv extra("KESTROVA_EXTRA_PRINTERS", "Other X1|Other Maker X1|lpd:9");
    struct Case {
        int16_t code, width, length, source, orientation;
        const char* paper;
        const char* sourceName;
    };
    const Case cases[] = {
        {PRINTER_PAPER_A4, 0, 0, PRINTER_SOURCE_AUTO, 1, "A4", "Automatic"},
        {PRINTER_PAPER_A4, 2100, 2970, PRINTER_SOURCE_BORDERLESS, 1, "A4", "Borderless"},
        {PRINTER_PAPER_LETTER, 0, 0, PRINTER_SOURCE_OVERHANG, 2, "Letter", "Side overhang"},
        // The maker's codes, known by the sizes the driver gives them.
        {269, 1136, 1644, PRINTER_SOURCE_BORDERLESS, 1,
         "4 x 6 in with tear-off margins (114 x 164 mm)", "Borderless"},
        {285, 1016, 1524, PRINTER_SOURCE_AUTO, 1, "4 x 6 in", "Automatic"},
        {263, 1000, 1480, PRINTER_SOURCE_AUTO, 1, "Postcard (100 x 148 mm)", "Automatic"},
        {278, 1000, 1500, PRINTER_SOURCE_AUTO, 1, "10 x 15 cm", "Automatic"},
        {284, 1270, 1778, PRINTER_SOURCE_BORDERLESS, 1, "5 x 7 in", "Borderless"},
        {PRINTER_PAPER_USER, 890, 1270, PRINTER_SOURCE_ROLL, 1, "89 mm roll, 127 mm long", "Roll"},
        {PRINTER_PAPER_USER, 1005, 2001, PRINTER_SOURCE_AUTO, 1, "100.5 x 200.1 mm", "Automatic"},
    };
    const PrinterEntry other{"Other Maker X1", "Other X1", "lpd:9"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        PrinterDevMode dm;
        dm.paperSize = c.code;
        dm.paperWidth = c.width;
        dm.paperLength = c.length;
        dm.defaultSource = c.source;
        dm.orientation = c.orientation;
        const PrintSetupView view = DescribePrintSetup(other, dm, true);
        EXPECT_EQ(c.paper, view.paper);
        EXPECT_EQ(c.sourceName, view.source);
        EXPECT_EQ(c.orientation == 2 ? "Landscape" : "Portrait", view.orientation);
        EXPECT_TRUE(view.paperFixed);
        ASSERT_EQ(2u, view.printers.size()) << "the extra printer and the file printer";
        EXPECT_EQ("Other X1", view.printers[static_cast<size_t>(view.printer)]);
    }
}

} // namespace
