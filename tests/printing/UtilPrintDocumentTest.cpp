// The document road of the print job: pages arranged as tiles of sheets in the four orders,
// the header and footer lines, and whole documents through the file printer into PDFs, with
// the ways such a print fails.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Result.h"
#include "platform/DrawTarget.h"
#include "platform/Printer.h"
#include "printing/UtilPrint.h"
#include "support/TempDir.h"

#include "PrintTestSupport.h"

namespace
{

// The arrangement is a flat list of page numbers, one for each tile, with 0 for a blank tile that
// fills up a sheet. Three pages in two copies need six tiles; at four a sheet the uncollated list
// is padded to eight. Collated, each copy is padded by itself, 1 2 3 0, so that the next copy
// begins on a new sheet.
TEST(DocumentTiles, PagesFillTheTilesByOrderAndCopies)
{
    struct Case {
        const char* name;
        int first, last, copies, order, perSheet;
        std::vector<int> tiles;
    };
    // Across and down give the same list, because the direction only matters when a slot is turned
    // into a rectangle. A backward range, a first page of 0 or no copies give an empty list.
    const Case cases[] = {
        {"copies side by side", 1, 3, 2, PRINT_ORDER_ROWS, 4, {1, 1, 2, 2, 3, 3, 0, 0}},
        {"columns keep the same sequence", 1, 3, 2, PRINT_ORDER_COLUMNS, 4, {1, 1, 2, 2, 3, 3, 0, 0}},
        {"collated copies start on a sheet of their own", 1, 3, 2, PRINT_ORDER_ROWS_COLLATED, 4,
         {1, 2, 3, 0, 1, 2, 3, 0}},
        {"collated, one tile a sheet", 2, 3, 2, PRINT_ORDER_COLUMNS_COLLATED, 1, {2, 3, 2, 3}},
        {"a range of one page", 2, 2, 1, PRINT_ORDER_ROWS, 2, {2, 0}},
        {"a range that ends before it starts", 3, 2, 1, PRINT_ORDER_ROWS, 1, {}},
        {"no first page", 0, 2, 1, PRINT_ORDER_ROWS, 1, {}},
        {"no copies", 1, 2, 0, PRINT_ORDER_ROWS, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArrangeDocumentTiles(c.first, c.last, c.copies, c.order, c.perSheet), c.tiles);
    }
}

// A slot counts tiles in the order's own direction. With three across and two down, slot 1 is the
// second column of the top row when reading across, but the first column of the bottom row when
// reading down. The first and last slots are the same tile either way.
TEST(DocumentTiles, TilesAreReadAcrossOrDownTheSheet)
{
    // The width does not divide by three, so the edges are rounded down from the left side: 10 +
    // 200/3 = 76 and 10 + 400/3 = 143. The tiles are 66, 67 and 67 wide, and neighbours share an
    // edge without a gap or an overlap.
    const RECT area{10, 20, 210, 120}; // 200 x 100, three across and two down
    struct Case {
        int order, slot;
        RECT rect;
    };
    const Case cases[] = {
        {PRINT_ORDER_ROWS, 0, {10, 20, 76, 70}},
        {PRINT_ORDER_ROWS, 1, {76, 20, 143, 70}},
        {PRINT_ORDER_ROWS, 3, {10, 70, 76, 120}},
        {PRINT_ORDER_ROWS_COLLATED, 5, {143, 70, 210, 120}},
        {PRINT_ORDER_COLUMNS, 1, {10, 70, 76, 120}},
        {PRINT_ORDER_COLUMNS, 2, {76, 20, 143, 70}},
        {PRINT_ORDER_COLUMNS_COLLATED, 5, {143, 70, 210, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << " slot " << c.slot);
        const RECT r = GetTileRect(area, 3, 2, c.order, c.slot);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
    }
}

TEST(DocumentTiles, PrintLinesShowTheirPartsByPriority)
{
    LocalTimeRecord may2024{};
    may2024.year = 2024;
    may2024.month = 5;
    may2024.day = 1;
    may2024.hour = 9;
    may2024.minute = 7;
    LocalTimeRecord before{};
    before.year = 1850;
    before.month = 3;
    before.day = 4;
    struct Case {
        const char* name;
        PrintLineStyle style;
        LocalTimeRecord time;
        std::string line;
    };
    // The first four numbers of a style are the priorities of name, page, date and time: 0 hides a
    // part, and the lowest number is printed first. So {4, 1, 0, 2} gives page, time, name and no
    // date. The fifth asks for the era date: 2024 is Reiwa 6, hence R6, while 1850 lies before the
    // first era known here and keeps the plain form.
    const Case cases[] = {
        {"nothing shown", {}, may2024, ""},
        {"name, page, date, time", {1, 2, 3, 4, 0, 1, 10}, may2024, "Album  2 / 5  2024/05/01  09:07"},
        {"the priorities decide the order", {4, 1, 0, 2, 0, 1, 10}, may2024, "2 / 5  09:07  Album"},
        {"equal priorities keep the parts' order", {1, 1, 1, 0, 0, 1, 10}, may2024,
         "Album  2 / 5  2024/05/01"},
        {"era date", {0, 0, 1, 0, 1, 1, 10}, may2024, "R6.05.01"},
        {"a date before the eras stays as it is", {0, 0, 1, 0, 1, 1, 10}, before, "1850/03/04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComposePrintLine(c.style, "Album", 2, 5, c.time), c.line);
    }
}

// A page that fills its whole printable area with its own colour, and a little beyond it: the
// tile must keep that overflow off its neighbours.
class ColourPage : public PrintablePage
{
  public:
    explicit ColourPage(COLORREF colour) : colour_(colour) {}
    int GetPrintStrips(RECT*, int*, const PrintSettings&, int) override { return 0; }
    int PreparePrint(const PrintSettings&, int) override { return 0; }
    // The callback is asked before anything is drawn, so a stopped page leaves no colour and is
    // not counted. `result` is returned only after the drawing, which lets a test make a page fail
    // when its sheet has already been started.
    int PrintPage(DrawTarget* dc, int, int, const PrintSettings& s, const PrintCorrection&,
                  PrintContinueCallback callback, intptr_t user) override
    {
        if (callback(user) == 0)
            return ERR_ABORTED;
        // The size is measured from the physical offset, so the fill starts 40 units before the
        // page's origin and ends 40 units past its printable edge on each axis.
        const int32_t w = s.printableRight - s.physicalOffsetX;
        const int32_t h = s.printableBottom - s.physicalOffsetY;
        dc->FillRect(RECT{-40, -40, w + 40, h + 40}, colour_);
        ++printed;
        return result;
    }
    int printed = 0;
    int result = 0;

  private:
    COLORREF colour_;
};

class ColourDocument : public PrintableDocument
{
  public:
    ColourDocument()
    {
        pages.push_back(std::make_unique<ColourPage>(MakeColorRef(220, 0, 0)));
        pages.push_back(std::make_unique<ColourPage>(MakeColorRef(0, 200, 0)));
        pages.push_back(std::make_unique<ColourPage>(MakeColorRef(0, 0, 220)));
    }
    // Page numbers start at 1, and a number outside 1 to 3 gives null. The document keeps
    // ownership, so a returned page is valid only as long as the document is.
    PrintablePage* GetPage(int n) override
    {
        return n >= 1 && n <= 3 ? pages[static_cast<size_t>(n) - 1].get() : nullptr;
    }
    int HasOpenLengthFrame() override { return 0; }
    std::vector<std::unique_ptr<ColourPage>> pages;
};

// The page (1 red, 2 green, 3 blue) a rendered pixel shows, 0 for white, -1 for anything else.
int PageOfPixel(QRgb p)
{
    // The limits leave room for small colour shifts in rendering: the red page's 220 need only
    // stay above 180. A pixel blended across a tile edge matches no colour and gives -1, so it
    // fails the comparison instead of passing for a page.
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 230 && g > 230 && b > 230)
        return 0;
    if (r > 180 && g < 60 && b < 60)
        return 1;
    if (g > 160 && r < 60 && b < 60)
        return 2;
    if (b > 180 && r < 60 && g < 60)
        return 3;
    return -1;
}

// The fixture prints the three-page colour document through one set of printer settings. The
// options hold a pointer to those settings, not a copy, and the temporary folder is declared first
// so that it is destroyed after the printer folders made inside it.
class DocumentRoad : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsurePrintTestApp();
        folders_.emplace(out_.Path(), false);
        ASSERT_TRUE(LoadPrinterSettings(&settings_, 72));
        options_.kind = 1;
        options_.input = &settings_;
    }
    void TearDown() override
    {
        // The failure switch is not part of the fixture, so it is cleared here too: a test that
        // leaves early through an ASSERT would otherwise pass the failure on to the next one.
        SetPrinterFailPageStarts(0);
        FreePrintSettings(&settings_);
    }
    // The 3 is the page count and must match the pages ColourDocument holds.
    int Print(UtilPrint& printer) { return printer.PrintDocument(options_, "Album", nullptr, 0, &doc_, 3); }
    int Pdfs() { return CountFiles(folders_->Out(), ".pdf"); }
    // The rendered sheet `page` (from 1) of the last PDF, at 36 dpi.
    QImage Sheet(const std::string& pdf, int page)
    {
        // With -singlefile the tool adds only ".png" to the prefix, so the sheet number in it
        // keeps the pictures of one document apart. A later case overwrites them.
        const std::string prefix = out_.Path() + "sheet" + std::to_string(page);
        const std::string command = "pdftoppm -r 36 -png -singlefile -f " + std::to_string(page) +
                                    " -l " + std::to_string(page) + " '" + pdf + "' '" + prefix + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return QImage(QString::fromStdString(prefix + ".png"));
    }

    TempDir out_;
    std::optional<FilePrinterFolders> folders_;
    PrintSettings settings_;
    PrintJobOptions options_;
    ColourDocument doc_;
};

// Whole documents as PDFs: one sheet a PDF page, each tile showing its page where the order puts
// it; the header and footer lines are printed above and below the tiles.
TEST_F(DocumentRoad, SheetsOfTilesReachThePdf)
{
    struct Case {
        const char* name;
        int across, down, order, copies, first, last;
        bool lines;
        // Per sheet, the page in each tile in reading order across then down.
        std::vector<std::vector<int>> sheets;
    };
    // A last page of 0 means through to the end of the document. The expected tiles are in reading
    // order even when the job fills downwards: pages 2 and 3 down a two by two sheet take the left
    // column, which reads as 2, 0, 3, 0.
    const Case cases[] = {
        {"one page a sheet", 1, 1, PRINT_ORDER_ROWS, 1, 1, 0, false, {{1}, {2}, {3}}},
        {"two across, copies side by side", 2, 1, PRINT_ORDER_ROWS, 2, 1, 0, false,
         {{1, 1}, {2, 2}, {3, 3}}},
        {"two across, collated", 2, 1, PRINT_ORDER_ROWS_COLLATED, 2, 1, 0, false,
         {{1, 2}, {3, 0}, {1, 2}, {3, 0}}},
        {"two by two down first, a range", 2, 2, PRINT_ORDER_COLUMNS, 1, 2, 3, true, {{2, 0, 3, 0}}},
        {"two down, header and footer", 1, 2, PRINT_ORDER_ROWS, 1, 1, 3, true, {{1, 2}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the output first makes the count of one PDF below speak for this case alone.
        std::filesystem::remove_all(folders_->Out());
        options_.tilesAcross = c.across;
        options_.tilesDown = c.down;
        options_.order = c.order;
        options_.copies = c.copies;
        options_.firstPage = c.first;
        options_.lastPage = c.last;
        // The options are shared by all cases, so the lines of an earlier case must be cleared.
        options_.header = options_.footer = PrintLineStyle{};
        if (c.lines) {
            options_.header.namePriority = 1;
            options_.header.points = 24;
            options_.footer.pagePriority = 1;
            options_.footer.points = 24;
        }
        UtilPrintForKVT printer;
        ASSERT_EQ(Print(printer), 0);
        ASSERT_EQ(Pdfs(), 1);
        const std::string pdf = printer.LastOutputFile();
        ASSERT_EQ(PdfPageCount(pdf), static_cast<int>(c.sheets.size()));
        for (size_t s = 0; s < c.sheets.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "sheet " << s + 1);
            const QImage image = Sheet(pdf, static_cast<int>(s) + 1);
            ASSERT_FALSE(image.isNull());
            const int w = image.width(), h = image.height();
            const int lineBand = c.lines ? h / 12 : 0; // the lines and their space, with room
            const int top = lineBand, bottom = h - lineBand;
            for (int t = 0; t < c.across * c.down; ++t) {
                const int column = t % c.across, row = t / c.across;
                // This is the centre of the tile, far from blended edges: with two across, the
                // samples lie at one and three quarters of the width.
                const int x = w * (2 * column + 1) / (2 * c.across);
                const int y = top + (bottom - top) * (2 * row + 1) / (2 * c.down);
                EXPECT_EQ(PageOfPixel(image.pixel(x, y)), c.sheets[s][static_cast<size_t>(t)])
                    << "tile " << t;
            }
            if (c.down == 2 && c.across == 1) {
                // Beside the lower page, just under the upper tile: the upper page's overflow
                // stays in its own tile.
                const int y = top + (bottom - top) / 2 + 3;
                EXPECT_EQ(PageOfPixel(image.pixel(3, y)), 0);
            }
            // A line is dark text in its band; without lines the band belongs to the tiles.
            auto darkIn = [&](int y0, int y1) {
                // The red and blue pages are dark by this measure as well: qGray gives about 75
                // for the red. The search therefore keeps to the outer twentieth of the sheet,
                // inside the twelfth that is set aside for a line.
                for (int y = y0; y < y1; ++y)
                    for (int x = 0; x < w; ++x)
                        if (qGray(image.pixel(x, y)) < 100)
                            return true;
                return false;
            };
            if (c.lines) {
                EXPECT_TRUE(darkIn(0, h / 20)) << "header";
                EXPECT_TRUE(darkIn(h - h / 20, h)) << "footer";
            }
        }
    }
}

// A print that cannot be made ends with the reason and leaves no PDF behind.
TEST_F(DocumentRoad, FailuresLeaveNoDocument)
{
    enum What { GonePrinter, EmptyRange, Stopped, PageStartFails, PageFails, DiskFull };
    struct Case {
        const char* name;
        What what;
        int result;
    };
    const Case cases[] = {
        {"the printer has gone", GonePrinter, ERR_PRINTER},
        {"a range without pages", EmptyRange, ERR_EMPTYPAGE},
        {"the sheet callback stops on sheet 2", Stopped, ERR_ABORTED},
        {"a device page cannot start", PageStartFails, ERR_PRINTDC},
        {"a page fails", PageFails, ERR_READ},
        {"the disk is full", DiskFull, ERR_NODISKSPACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folders_->Out());
        // Cases change the kind, input, range and callback, so each starts from fresh options and
        // sets only the first two again.
        options_ = PrintJobOptions{};
        options_.kind = 1;
        options_.input = &settings_;
        PrintSettings gone;
        std::optional<FullDisk> disk;
        switch (c.what) {
        case GonePrinter:
            gone.printerInfo = ClonePrinterInfo(nullptr, false);
            SetPrinterName(gone.printerInfo->deviceName, "Gone");
            SetPrinterName(gone.deviceName, "Gone");
            options_.kind = 2;
            options_.input = &gone;
            break;
        case EmptyRange:
            options_.firstPage = 3;
            options_.lastPage = 2;
            break;
        case Stopped:
            // Sheets are counted from 1 and 0 stops the job, so sheet 1 is already accepted when
            // sheet 2 ends it; that partial document must vanish too.
            options_.sheetCallback = [](int sheet, int, intptr_t) { return sheet < 2 ? 1 : 0; };
            break;
        case PageStartFails:
            SetPrinterFailPageStarts(1);
            break;
        case PageFails:
            // The second page fails after the first has succeeded, and its own error must come
            // back unchanged as the job's result.
            doc_.pages[1]->result = ERR_READ;
            break;
        case DiskFull:
            // The small disk stays mounted until the end of this pass, so the counts below look at
            // it. This case stands last because the skip leaves the whole test, and the others
            // have run by then.
            disk.emplace(folders_->Out());
            if (!disk->Mounted())
                GTEST_SKIP() << "cannot mount a small file system here";
            break;
        }
        {
            // The job object is gone before the files are counted, so whatever it still clears up
            // at its end is included.
            UtilPrintForKVT printer;
            EXPECT_EQ(Print(printer), c.result);
            EXPECT_TRUE(printer.LastOutputFile().empty());
        }
        SetPrinterFailPageStarts(0);
        doc_.pages[1]->result = 0;
        FreePrintSettings(&gone);
        EXPECT_EQ(Pdfs(), 0);
        EXPECT_EQ(CountFiles(folders_->Out(), ".part"), 0);
    }
}

// The plain job draws nothing in its tiles: the sheets are there, blank.
TEST_F(DocumentRoad, ThePlainJobPrintsBlankSheets)
{
    options_.tilesAcross = 2;
    UtilPrint printer;
    ASSERT_EQ(Print(printer), 0);
    // Three pages at two tiles a sheet need two sheets, the second half filled. The zero count
    // below shows that no page was drawn, though the sheets were made.
    EXPECT_EQ(PdfPageCount(printer.LastOutputFile()), 2);
    EXPECT_EQ(doc_.pages[0]->printed, 0);
}

} // namespace
