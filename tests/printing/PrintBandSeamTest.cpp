// Pictures printed as bands of rows to the file printer must come out of the PDF as one seamless
// picture: a flat grey photo sent band by band, straight to a print job or through a shipped
// layout's print, renders grey inside and evenly along its edge columns, band boundaries
// included.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/UtilImageFileJpeg.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "platform/DrawTarget.h"
#include "platform/DrawTypes.h"
#include "platform/Printer.h"
#include "platform/UserFolders.h"
#include "printing/KvtPrintDocument.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"
#include "support/TempDir.h"

#include "PrintTestSupport.h"

namespace
{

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
        EnsurePrintTestApp();
        folders_.emplace(dir_.Path(), false);
    }

    TempDir dir_;
    std::optional<FilePrinterFolders> folders_;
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

// The page rendered from a PDF at the seam tests' resolution.
QImage RenderPdf(const std::string& pdf, const std::string& prefix)
{
    return RenderPdfPage(pdf, prefix, kRenderDpi);
}

bool NearGrey(QRgb p)
{
    return Distance(p, qRgb(kGrey, kGrey, kGrey)) <= kTolerance;
}

// From a point inside a rendered grey picture: its grey interior, and the pixels on either side
// of it in each row (the partly covered edge columns) must match their column's middle pixel.
void ExpectEvenPictureAround(const QImage& image, int cx, int cy)
{
    ASSERT_TRUE(NearGrey(image.pixel(cx, cy))) << Describe(cx, cy, image.pixel(cx, cy));
    int left = cx, right = cx, top = cy, bottom = cy;
    while (left > 0 && NearGrey(image.pixel(left - 1, cy)))
        --left;
    while (right + 1 < image.width() && NearGrey(image.pixel(right + 1, cy)))
        ++right;
    while (top > 0 && NearGrey(image.pixel(cx, top - 1)))
        --top;
    while (bottom + 1 < image.height() && NearGrey(image.pixel(cx, bottom + 1)))
        ++bottom;
    ASSERT_GT(right - left, 20);
    ASSERT_GT(bottom - top, 20);
    ASSERT_GT(left, 0);
    ASSERT_LT(right + 1, image.width());
    int uneven = 0, notGrey = 0;
    std::string firstUneven, firstNotGrey;
    for (int x = left - 1; x <= right + 1; ++x) {
        const QRgb reference = image.pixel(x, cy);
        for (int y = top; y <= bottom; ++y) {
            const QRgb p = image.pixel(x, y);
            if (x >= left && x <= right && !NearGrey(p) && notGrey++ == 0)
                firstNotGrey = Describe(x, y, p);
            if (Distance(p, reference) > kTolerance && uneven++ == 0)
                firstUneven = Describe(x, y, p) + " against " + Describe(x, cy, reference);
        }
    }
    EXPECT_EQ(notGrey, 0) << "picture " << left << "," << top << " - " << right << "," << bottom
                          << ", first " << firstNotGrey;
    EXPECT_EQ(uneven, 0) << "picture " << left << "," << top << " - " << right << "," << bottom
                         << ", first " << firstUneven;
}

// A shipped layout filled with flat grey photos and printed by the print job's worker to the
// file printer, the way users print: every photo on the rendered page is one even grey block.
TEST(PrintBandSeamLayout, GreyPhotosOfAShippedLayoutPrintWithoutTicksAtTheirEdges)
{
    EnsurePrintTestApp();
    TempDir dir;
    FilePrinterFolders folders(dir.Path(), true);
    ASSERT_TRUE(EnsureUserFolders());
    std::vector<PhotoRecord> photos;
    for (int i = 0; i < 4; ++i) {
        const std::string path = dir.File("grey" + std::to_string(i + 1) + ".jpg");
        const uint8_t grey[3] = {kGrey, kGrey, kGrey};
        ASSERT_TRUE(WriteFlatJpeg(path, 160, 120, grey));
        PhotoRecord r{};
        std::snprintf(r.path, sizeof(r.path), "%s", path.c_str());
        std::snprintf(r.fileName, sizeof(r.fileName), "grey%d.jpg", i + 1);
        r.ordinal = r.photoNumber = i + 1;
        photos.push_back(r);
    }
    PrintSettings settings;
    ASSERT_TRUE(LoadPrinterSettings(&settings, 90,
                                    [](PrinterDevMode& dm) { dm.paperSize = PRINTER_PAPER_A4; }));

    const std::string layout = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT/A4_4.KVF";
    UtilLayoutList list(nullptr, nullptr, "");
    UtilDocument* doc = nullptr;
    ASSERT_EQ(list.CreateDocumentFromFile(&doc, layout.c_str(), 0, 0, photos.data(),
                                          static_cast<int>(photos.size()), nullptr),
              0);
    ASSERT_NE(doc, nullptr);
    std::vector<std::string> files;
    std::vector<FrameRectInfo> frames(64);
    int frameCount = 0;
    {
        JobContext job;
        job.Wire(&settings, GetTempsFolder());
        PrintRequest request;
        request.firstPage = 1;
        request.lastPage = 1;
        PrintLayout print(doc, request, &job.ctx);
        EXPECT_EQ(print.StartDirect(), 0);
        EXPECT_TRUE(job.window.WaitIdle(print));
        EXPECT_EQ(job.result.load(), 0);
        files = print.OutputFiles();
    }
    if (files.size() == 1) {
        const QImage image = RenderPdf(files[0], dir.File("page"));
        ASSERT_FALSE(image.isNull());
        const RECT whole{0, 0, image.width(), image.height()};
        ASSERT_EQ(doc->GetFrameRects(frames.data(), 1, whole, whole), 0);
        UtilObjectPage* page = doc->GetPage(1);
        for (int k = 1; k <= page->CountFrames(); ++k) {
            if (page->GetFrame(k)->IsBlank())
                continue;
            SCOPED_TRACE("frame " + std::to_string(k));
            const RECT& r = frames[k - 1].rect;
            ExpectEvenPictureAround(image, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
            ++frameCount;
        }
    }
    doc->Destroy();
    delete doc;
    FreePrintSettings(&settings);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_GE(frameCount, 1);
}

} // namespace
