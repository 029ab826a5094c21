// The file printer makes a job's copies itself, as a printer driver would: its PDF holds the
// document's device pages once per copy, collated, each copy drawn as the first one was, and a
// picture shown on every copy is stored in the file once.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/DrawTarget.h"
#include "platform/Printer.h"
#include "support/TempDir.h"

#include "PrintTestSupport.h"

namespace
{

namespace fs = std::filesystem;

const PrinterEntry kFilePrinter{kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};

// Page colours and the colour of the picture drawn on each page.
const QRgb kPageColours[3] = {qRgb(220, 40, 40), qRgb(40, 180, 60), qRgb(40, 60, 210)};
const QRgb kPictureColours[3] = {qRgb(240, 200, 20), qRgb(30, 30, 30), qRgb(200, 60, 220)};

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 30 && std::abs(qGreen(a) - qGreen(b)) < 30 &&
           std::abs(qBlue(a) - qBlue(b)) < 30;
}

// A bottom-up BGR picture of one colour, or of noise that no compression shrinks much.
std::vector<uint8_t> Picture(int32_t w, int32_t h, QRgb colour, bool noise)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 3);
    std::mt19937 random(7);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        bytes[i] = noise ? uint8_t(random()) : uint8_t(qBlue(colour));
        bytes[i + 1] = noise ? uint8_t(random()) : uint8_t(qGreen(colour));
        bytes[i + 2] = noise ? uint8_t(random()) : uint8_t(qRed(colour));
    }
    return bytes;
}

// The picture's rectangle on each page, in the device pixels of the printable area.
const RECT kPictureRect{60, 80, 220, 260};

// Prints a document of `pages` pages on the file printer with `copies` copies at 72 dots per
// inch: each page its own colour with its picture drawn in two bands of rows (the way the
// print road draws pictures) and a line of text. The PDF written, or empty.
std::string PrintDocument(int pages, int copies, bool noise)
{
    PrinterDevMode dm;
    dm.paperSize = PRINTER_PAPER_A6;
    dm.printQuality = 72;
    dm.copies = static_cast<int16_t>(copies);
    auto job = PrinterJob::Create(kFilePrinter, dm);
    EXPECT_TRUE(job);
    if (!job || !job->StartDoc("VARNO Kestrova"))
        return std::string();
    for (int p = 0; p < pages; ++p) {
        EXPECT_TRUE(job->StartPage());
        DrawTarget* dc = job->Target();
        const SIZE size = dc->GetSize();
        const QRgb page = kPageColours[p];
        dc->FillRect(RECT{0, 0, size.cx, size.cy},
                     MakeColorRef(qRed(page), qGreen(page), qBlue(page)));
        const int32_t w = 400, h = 300;
        const std::vector<uint8_t> bytes = Picture(w, h, kPictureColours[p], noise);
        PixelView view;
        view.pixels = bytes.data();
        view.width = w;
        view.height = h;
        view.stride = static_cast<size_t>(w) * 3;
        const int32_t mid = (kPictureRect.top + kPictureRect.bottom) / 2;
        dc->StretchPixels(RECT{kPictureRect.left, kPictureRect.top, kPictureRect.right, mid}, view,
                          RECT{0, 0, w, h / 2});
        dc->StretchPixels(RECT{kPictureRect.left, mid, kPictureRect.right, kPictureRect.bottom},
                          view, RECT{0, h / 2, w, h});
        FontSpec font;
        font.height = 14;
        const char text[] = "copy";
        dc->DrawText(20, 20, font, text, sizeof(text) - 1, MakeColorRef(0, 0, 0));
        EXPECT_TRUE(job->EndPage());
    }
    EXPECT_TRUE(job->EndDoc());
    return job->OutputFile();
}

class FilePrinterCopies : public ::testing::Test
{
  protected:
    void SetUp() override { EnsurePrintTestApp(); }
    void TearDown() override { SetFilePrinterKeepRasters(false); }

    TempDir dir_;
    FilePrinterFolders folders_{dir_.Path(), false};
};

TEST_F(FilePrinterCopies, PdfHoldsTheDocumentOncePerCopyCollated)
{
    struct Case {
        int pages, copies;
        bool keepRasters; // the tests' own road: pages drawn into rasters first
    } cases[] = {{1, 1, false}, {1, 2, false}, {3, 2, false},
                 {2, 3, false}, {1, 3, true},  {3, 2, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, " << c.copies << " copies"
                                        << (c.keepRasters ? ", rasters kept" : ""));
        SetFilePrinterKeepRasters(c.keepRasters);
        const std::string pdf = PrintDocument(c.pages, c.copies, false);
        ASSERT_FALSE(pdf.empty());
        ASSERT_EQ(PdfPageCount(pdf), c.pages * c.copies);
        if (c.keepRasters) {
            EXPECT_EQ(TakeFilePrinterRasters().size(), size_t(c.pages * c.copies));
        }
        // Collated: page 1, 2, ..., then page 1, 2, ... again, each drawn whole.
        for (int i = 0; i < c.pages * c.copies; ++i) {
            SCOPED_TRACE("printed page " + std::to_string(i + 1));
            const QImage image =
                RenderPdfPage(pdf, dir_.File("r" + std::to_string(n++)), 72, i + 1);
            ASSERT_FALSE(image.isNull());
            const int p = i % c.pages;
            EXPECT_TRUE(
                Near(image.pixel(image.width() - 10, image.height() - 10), kPageColours[p]));
            // The picture lies inside the printable area, 3 mm (8 pixels) in from the edges.
            const int x = 8 + (kPictureRect.left + kPictureRect.right) / 2;
            for (int y : {8 + kPictureRect.top + 5, 8 + kPictureRect.bottom - 5})
                EXPECT_TRUE(Near(image.pixel(x, y), kPictureColours[p])) << y;
        }
    }
}

TEST_F(FilePrinterCopies, PictureOfEveryCopyIsStoredOnce)
{
    const std::string one = PrintDocument(1, 1, true);
    const std::string three = PrintDocument(1, 3, true);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(three.empty());
    ASSERT_EQ(PdfPageCount(three), 3);
    const auto bytesOne = fs::file_size(one), bytesThree = fs::file_size(three);
    EXPECT_GT(bytesOne, 50000u) << "the noise picture makes most of the file";
    EXPECT_LT(bytesThree, bytesOne + bytesOne / 4) << bytesOne << " against " << bytesThree;
}

// The print road hands a picture prepared in memory over with the memory's owner, band by band
// from where its rows lie; a page document that is only recorded keeps such a picture there
// rather than copying it. The page must come out as the same bands copied would make it,
// whatever the bands' scale (bands whose device rows stop matching their own rows turn the
// kept run into copied rows midway), each copy must still share one stored picture, and the
// document must let the picture go once it is written.
TEST_F(FilePrinterCopies, PictureHeldByItsOwnerPrintsAsCopiedBandsAndIsLetGoOnceWritten)
{
    const int32_t w = 160, h = 120, bandRows = 10;
    // Top-down B, G, R rows of a smooth pattern, so the page's JPEG stays close to it.
    auto owner = std::make_shared<std::vector<uint8_t>>(size_t(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = owner->data() + (size_t(y) * w + x) * 3;
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(y * 255 / h);
            p[2] = uint8_t(y < h / 2 ? 40 : 220);
        }
    struct Case {
        const char* name;
        int copies;
        // Device rows of band b of ten source rows.
        int32_t (*rows)(int b);
    } cases[] = {
        {"one to one", 1, [](int) { return 10; }},
        {"one to one, two copies", 2, [](int) { return 10; }},
        {"doubled", 1, [](int) { return 20; }},
        {"uneven from the fifth band", 1, [](int b) { return b < 4 ? 10 : 11; }},
        {"doubled, then picked", 1, [](int b) { return b < 6 ? 20 : 15; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto print = [&](bool held) {
            PrinterDevMode dm;
            dm.paperSize = PRINTER_PAPER_A6;
            dm.printQuality = 72;
            dm.copies = static_cast<int16_t>(c.copies);
            auto job = PrinterJob::Create(kFilePrinter, dm);
            if (!job || !job->StartDoc("held") || !job->StartPage())
                return std::string();
            DrawTarget* dc = job->Target();
            int32_t y = 20;
            for (int b = 0; b * bandRows < h; ++b) {
                PixelView view;
                view.pixels = owner->data() + size_t(b) * bandRows * w * 3;
                view.width = w;
                view.height = bandRows;
                view.stride = size_t(w) * 3;
                view.bottomUp = false;
                if (held)
                    view.owner = owner;
                const int32_t rows = c.rows(b);
                dc->StretchPixels(RECT{30, y, 30 + w, y + rows}, view, RECT{0, 0, w, bandRows});
                y += rows;
            }
            if (!job->EndPage() || !job->EndDoc())
                return std::string();
            return job->OutputFile();
        };
        const std::string held = print(true);
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(owner.use_count(), 1) << "the written document still holds the picture";
        const std::string copied = print(false);
        ASSERT_FALSE(copied.empty());
        ASSERT_EQ(PdfPageCount(held), c.copies);
        for (int page = 1; page <= c.copies; ++page) {
            const QImage a = RenderPdfPage(held, dir_.File("h" + std::to_string(n)), 72, page);
            const QImage b = RenderPdfPage(copied, dir_.File("c" + std::to_string(n++)), 72, page);
            ASSERT_FALSE(a.isNull());
            ASSERT_EQ(a, b) << "page " << page;
            // Inside the printable area, 8 pixels in: the picture's first row, left and right.
            EXPECT_TRUE(Near(a.pixel(8 + 32, 8 + 22), qRgb(40, 8, 5)));
            EXPECT_TRUE(Near(a.pixel(8 + 30 + w - 3, 8 + 22), qRgb(40, 8, 250)));
        }
        // Every copy shows the one picture object the first copy stored.
        const std::string list = dir_.File("images" + std::to_string(n) + ".txt");
        ASSERT_EQ(std::system(("pdfimages -list '" + held + "' > '" + list + "'").c_str()), 0);
        std::ifstream in(list);
        std::set<std::string> objects;
        int shown = 0;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
            if (f.size() > 11 && f[2] == "image") {
                ++shown;
                objects.insert(f[10] + " " + f[11]);
            }
        }
        EXPECT_EQ(shown, c.copies);
        EXPECT_EQ(objects.size(), 1u);
    }
}

} // namespace
