// Pictures printed as bands of rows to the file printer must come out of the PDF as one seamless
// picture: a flat grey photo sent band by band, as the layout print sends it, renders grey in
// every pixel inside its rectangle, edge columns and band boundaries included.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/DrawTarget.h"
#include "platform/DrawTypes.h"
#include "platform/Printer.h"
#include "support/TempDir.h"

namespace
{

void EnsureApp()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "test_printing";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

constexpr int kGrey = 128;
constexpr int kTolerance = 6;
constexpr int kRenderDpi = 150;

struct BandCase {
    const char* name;
    int16_t dpi;      // printer resolution
    RECT dst;         // picture rectangle in device pixels
    int32_t srcWidth; // source picture size
    int32_t srcHeight;
    int32_t bandRows; // source rows per band
    bool clipPerBand; // the clip set before and taken off after every band
};

void PrintTo(const BandCase& c, std::ostream* os)
{
    *os << c.name;
}

int Distance(QRgb p, QRgb q)
{
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                     std::abs(qBlue(p) - qBlue(q))});
}

std::string Describe(int x, int y, QRgb p)
{
    return std::to_string(x) + "," + std::to_string(y) + " = " + std::to_string(qRed(p)) + "/" +
           std::to_string(qGreen(p)) + "/" + std::to_string(qBlue(p));
}

class PrintBandSeam : public ::testing::TestWithParam<BandCase>
{
  protected:
    void SetUp() override
    {
        EnsureApp();
        folder_ =
            std::make_unique<ScopedEnv>("KESTROVA_PRINT_FOLDER", (dir_.Path() + "out").c_str());
    }

    TempDir dir_;
    std::unique_ptr<ScopedEnv> folder_;
};

TEST_P(PrintBandSeam, GreyPictureSentInBandsRendersGreyUpToItsEdges)
{
    const BandCase c = GetParam();
    const PrinterEntry printer{kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};
    PrinterDevMode dm;
    ASSERT_TRUE(GetPrinterDefaultDevMode(printer, &dm));
    dm.paperSize = PRINTER_PAPER_A6;
    dm.printQuality = c.dpi;
    std::unique_ptr<PrinterJob> job = PrinterJob::Create(printer, dm);
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->StartDoc("seam"));
    ASSERT_TRUE(job->StartPage());
    DrawTarget* dc = job->Target();
    ASSERT_NE(dc, nullptr);

    // Bands the way the layout print sends them: each band's rows scaled to the device rows
    // between the rounded positions of its first and last source row.
    std::vector<uint8_t> pixels(size_t(c.srcWidth) * 3 * c.bandRows, kGrey);
    const int32_t dh = c.dst.bottom - c.dst.top;
    const DrawRegion clip = MakeRectRegion(c.dst);
    for (int32_t row = 0; row < c.srcHeight; row += c.bandRows) {
        const int32_t rows = std::min(c.bandRows, c.srcHeight - row);
        const int32_t y0 = c.dst.top + int32_t(int64_t(row) * dh / c.srcHeight);
        const int32_t y1 = c.dst.top + int32_t(int64_t(row + rows) * dh / c.srcHeight);
        if (y1 <= y0)
            continue;
        PixelView view;
        view.pixels = pixels.data();
        view.width = c.srcWidth;
        view.height = rows;
        view.stride = size_t(c.srcWidth) * 3;
        view.bottomUp = false;
        if (c.clipPerBand)
            dc->SetClip(&clip);
        dc->StretchPixels(RECT{c.dst.left, y0, c.dst.right, y1}, view,
                          RECT{0, 0, c.srcWidth, rows});
        if (c.clipPerBand)
            dc->SetClip(nullptr);
    }
    const PrinterCaps caps = job->Caps();
    ASSERT_TRUE(job->EndPage());
    ASSERT_TRUE(job->EndDoc());
    const std::string pdf = job->OutputFile();
    ASSERT_FALSE(pdf.empty());

    const std::string prefix = dir_.File("render");
    const std::string command = "pdftoppm -r " + std::to_string(kRenderDpi) +
                                " -png -singlefile '" + pdf + "' '" + prefix + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const QImage image(QString::fromStdString(prefix + ".png"));
    ASSERT_FALSE(image.isNull());

    // The picture's edges in render pixels fall between pixels, so its first and last columns
    // are partly covered: each of those columns must still be even all the way down (a seam
    // between bands shows there as a tick), and every wholly covered pixel grey.
    const double fx = double(kRenderDpi) / caps.resolutionX;
    const double fy = double(kRenderDpi) / caps.resolutionY;
    const double l = (caps.physicalOffsetX + c.dst.left) * fx;
    const double r = (caps.physicalOffsetX + c.dst.right) * fx;
    const int left = int(std::floor(l)), right = int(std::ceil(r));
    const int innerLeft = int(std::ceil(l)), innerRight = int(std::floor(r));
    const int top = int(std::ceil((caps.physicalOffsetY + c.dst.top) * fy));
    const int bottom = int(std::floor((caps.physicalOffsetY + c.dst.bottom) * fy));
    ASSERT_LT(left, innerLeft) << "the case must put the left edge inside a render pixel";
    ASSERT_GT(right, innerRight) << "the case must put the right edge inside a render pixel";
    ASSERT_GT(bottom - top, 10);
    ASSERT_LE(right, image.width());
    ASSERT_LE(bottom, image.height());
    const QRgb grey = qRgb(kGrey, kGrey, kGrey);
    int uneven = 0, notGrey = 0;
    std::string firstUneven, firstNotGrey;
    for (int x = left; x < right; ++x) {
        const QRgb reference = image.pixel(x, (top + bottom) / 2);
        const bool inside = x >= innerLeft && x < innerRight;
        for (int y = top; y < bottom; ++y) {
            const QRgb p = image.pixel(x, y);
            if (Distance(p, reference) > kTolerance && uneven++ == 0)
                firstUneven =
                    Describe(x, y, p) + " against " + Describe(x, (top + bottom) / 2, reference);
            if (inside && Distance(p, grey) > kTolerance && notGrey++ == 0)
                firstNotGrey = Describe(x, y, p);
        }
    }
    EXPECT_EQ(uneven, 0) << "pixels off their column's shade, first " << firstUneven;
    EXPECT_EQ(notGrey, 0) << "pixels inside the picture not grey, first " << firstNotGrey;
    // Beside the picture the page stays white.
    EXPECT_GE(qRed(image.pixel(left - 3, (top + bottom) / 2)), 250);
    EXPECT_GE(qRed(image.pixel(right + 2, (top + bottom) / 2)), 250);
}

const BandCase kCases[] = {
    // Enlarged across and down, band boundaries falling between render pixels.
    {"Enlarged300", 300, RECT{40, 60, 542, 663}, 97, 113, 10, true},
    // Reduced down the page and across, a band of a few device rows.
    {"Reduced300", 300, RECT{42, 61, 400, 333}, 640, 480, 10, true},
    // Coarse printer, each source row several device rows, no clip between bands.
    {"Coarse90", 90, RECT{11, 10, 201, 171}, 160, 120, 10, false},
    // One-to-one rows and columns, the printer's own resolution.
    {"OneToOne360", 360, RECT{20, 20, 420, 330}, 400, 310, 10, true},
};

INSTANTIATE_TEST_SUITE_P(Bands, PrintBandSeam, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BandCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
